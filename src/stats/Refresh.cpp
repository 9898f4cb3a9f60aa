/*
 * Computes a complete sheet under the stage's own rules, then assigns it over the StatSheet part.
 */
#include "stats/Refresh.h"

#include "platform/Stage.h"
#include "stats/Formulas.h"

namespace clutch {

void updatevalues(Stage& w) {
    w.part<StatSheet>() = computeStatSheet(w.store(), w.state(), formulaRules(w));
}

StatSheet* statSheet(const Stage& w) {
    return w.findPart<StatSheet>();
}

} // namespace clutch
