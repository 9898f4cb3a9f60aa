// One icon of the achievements wall: a black silhouette in a plain frame while locked, in its
// own colours once unlocked (under a rainbow frame until the player has looked at it), in the
// seen frame afterwards. Pressing it shows it in the panel; the first press on an unseen one
// marks it seen in the save file at once.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oAchievement final : public Entity {
    CLUTCH_ENTITY(oAchievement)
  public:
    static constexpr int kLockedFrame = 0; // spr_achievementframe sub-images
    static constexpr int kSeenFrame = 2;

    int index = 0;
    double state = 0; // as the controller's table had it when the icon was made, then seen

    void create() override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;
};

} // namespace clutch
