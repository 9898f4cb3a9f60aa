// The rewarded-video controller: it sets up the advertising service, keeps a rewarded video
// loaded (retrying a failed load after 120 steps, loading the next one after a video is
// watched or closed before its end), shows the chest's look of a failed load, and turns a
// watched video into the chest's reward.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oRewardedad final : public Entity {
    CLUTCH_ENTITY(oRewardedad)
  public:
    static constexpr int kRetryTimer = 0;
    static constexpr int kRetrySteps = 120;

    int rewarded_loaded = 0;
    int rewarded_viewed = 0;

    void create() override;
    void step() override;
    void adEvent(const AdEvent& e) override;
    void timer(int n) override;

  private:
    void chestLook(int look);
};

} // namespace clutch
