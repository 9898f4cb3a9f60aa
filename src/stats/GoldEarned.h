// Gold earned, by where it came from, for a tool that watches the economy (the simulator).
// The game itself never makes one: each place that pays gold adds to it only when the run
// holds one (`world.findPart<GoldEarned>()`), so play costs one look-up per payment.
// A restart discards it with the other parts of the run.
#pragma once

namespace clutch {

struct GoldEarned {
    double eggs = 0;      // a hatched egg's gold, without the critical's extra
    double criticals = 0; // what a gold critical adds above the egg's gold
    double piggybank = 0; // the piggybank's own ticks, as they go into the bank
    double offline = 0;   // offline income, as it goes into the bank on the return
};

} // namespace clutch
