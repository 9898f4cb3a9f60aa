// The egg room's rule numbers as a World plays them (World::economy): how the egg grows at
// each hatch, how often it is rare and what a rare egg asks and pays. The defaults are the
// game's own; only a tool (the simulator) gives a World a changed copy.
#pragma once

namespace clutch {

struct EggRules {
    // At every hatch the base size grows by the larger of minGrowth clicks and growthShare of
    // itself, times growth.
    double growth = 1;
    double minGrowth = 10;
    double growthShare = 0.002;
    // The rare roll draws 0 to rareRollTop; a draw below the rare egg chance makes the next
    // egg rare, rareSizeFactor times the size.
    int rareRollTop = 100;
    double rareSizeFactor = 10;
    // A rare egg pays 0 to rareGoldTop times rareGoldFactor times the normal gold.
    int rareGoldTop = 5;
    double rareGoldFactor = 10;
};

} // namespace clutch
