#include "stats/Refresh.h"

#include "platform/World.h"
#include "stats/Formulas.h"

namespace clutch {

void updatevalues(World& w) {
    w.part<StatSheet>() = computeStatSheet(w.store(), w.state(), formulaRules(w));
}

StatSheet* statSheet(const World& w) {
    return w.findPart<StatSheet>();
}

} // namespace clutch
