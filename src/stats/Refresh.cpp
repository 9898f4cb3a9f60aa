#include "stats/Refresh.h"

#include "egg/oEgg.h"
#include "platform/World.h"

namespace clutch {

void updatevalues(oEgg& egg) {
    StatSheet sheet; // the new-game values
    sheet.clickpower = egg.world().state().clickpower;
    egg.stats = sheet;
}

} // namespace clutch
