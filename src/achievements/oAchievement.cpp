/*
 * An icon draws from its own `state`, which the wall's controller fills in after creating it. A
 * press selects the icon in the panel whatever its state. On an unseen one it also moves `state`
 * to seen and changes that single cell in a freshly loaded table.
 */
#include "achievements/oAchievement.h"

#include "achievements/Achievements.h"
#include "achievements/oAchievementsMain.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"

#include <cstddef>

namespace clutch {

namespace {
constexpr Color kSilhouette{0, 0, 0, 255};
constexpr std::size_t kStateColumn = 0;
} // namespace

void oAchievement::create() {
    setSprite("spr_achievements");
    xscale = yscale = oAchievementsMain::kIconScale;
}

void oAchievement::press(double, double) {
    Stage& w = world();
    if (auto* main = w.find<oAchievementsMain>()) main->select(index);
    if (state != kUnlockedUnseen) return;
    state = kUnlockedSeen;
    // The stored table, not the screen's copy: progress made since the opening must stay.
    AchievementTable stored = load_achievements(w.store());
    // The loader pads the table to at least 40 rows, so an index of 0-39 needs no bounds check.
    stored[static_cast<std::size_t>(index)][kStateColumn] = kUnlockedSeen;
    save_achievements(w.store(), stored);
}

void oAchievement::draw(Canvas& c) {
    SpriteStyle own{xscale, yscale, 0, {}, alpha};
    SpriteStyle silhouette = own;
    silhouette.tint = kSilhouette;
    const Sprite& frame = world().pictures().get("spr_achievementframe");
    if (state == kLocked) {
        c.sprite(*sprite, subimage, x, y, silhouette);
        c.sprite(frame, kLockedFrame, x, y, own);
    } else if (state == kUnlockedUnseen) {
        // No frame here: the controller lays a separate rainbow entity one layer above.
        c.sprite(*sprite, subimage, x, y, own);
    } else {
        c.sprite(*sprite, subimage, x, y, own);
        c.sprite(frame, kSeenFrame, x, y, own);
    }
}

} // namespace clutch
