/*
 * Both entry points run through one helper, which advances the group in the save store. When that
 * call unlocks a tier, it raises the run's unlock count, if the run holds one, and then creates
 * the banner.
 */
#include "achievements/Progress.h"

#include "achievements/Achievements.h"
#include "achievements/Unlocks.h"
#include "achievements/oAchievmentAquired.h"
#include "platform/Stage.h"

namespace clutch {

namespace {
void advance(Stage& w, int firstIndex, double amount, bool set) {
    if (auto unlocked =
            advanceAchievement(w.store(), w.economy<AchievementRules>(), firstIndex, amount, set)) {
        if (auto* count = w.findPart<AchievementUnlocks>()) ++count->count;
        oAchievmentAquired::show(w, *unlocked);
    }
}
} // namespace

void addachievement(Stage& w, int firstIndex, double amount) {
    advance(w, firstIndex, amount, false);
}
void setachievement(Stage& w, int firstIndex, double value) {
    advance(w, firstIndex, value, true);
}

} // namespace clutch
