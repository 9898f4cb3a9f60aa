#include "stats/Refresh.h"

#include "egg/oEgg.h"
#include "platform/World.h"
#include "stats/Formulas.h"

namespace clutch {

void updatevalues(oEgg& egg) { egg.stats = computeStatSheet(egg.world().store(), egg.world().state()); }

} // namespace clutch
