// A rewarded-video advertising service for desktops that play the Android way (--os android):
// loads take a moment and may be told to fail; showing plays a full-screen stand-in video with
// a countdown and a close control, and the service sends its events in the order a real one
// does: opened, started, watched when the countdown ends, closed when the player closes it.
#pragma once

#include "platform/Pictures.h"
#include "platform/Services.h"

#include <vector>

namespace clutch {

class SimulatedAdService final : public AdService, public Overlay {
  public:
    static constexpr int kLoadSteps = 30;
    static constexpr int kVideoSteps = 300; // five seconds
    static constexpr int kNoFillError = 3;
    static constexpr double kCloseX = 660, kCloseY = 60, kCloseSize = 80;

    SimulatedAdService(bool loadsFail, const Pictures* pictures)
        : loadsFail_(loadsFail), pictures_(pictures) {}

    void setTestDevice(const std::string& deviceId) override { testDevice_ = deviceId; }
    void initialise(const std::string& applicationId) override { application_ = applicationId; }
    void loadRewarded(const std::string& unitId) override;
    bool rewardedReady() const override { return ready_; }
    void showRewarded() override;
    std::vector<AdEvent> poll() override;

    bool active() const override { return playing_; }
    bool input(const InputEvent& e) override;
    void step() override;
    void draw(Canvas& c) override;

    bool playing() const { return playing_; }

  private:
    bool loadsFail_;
    const Pictures* pictures_;
    std::string testDevice_, application_, unit_;
    int loadLeft_ = 0;
    bool ready_ = false;
    bool playing_ = false;
    int videoLeft_ = 0;
    bool watched_ = false;
    std::vector<AdEvent> events_;
};

} // namespace clutch
