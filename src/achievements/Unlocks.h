// Achievement tiers unlocked, for a tool that watches the economy (the simulator): it looks at
// the achievement table only when the count moved. The game itself never makes one: an unlock
// adds to it only when the run holds one (`world.findPart<AchievementUnlocks>()`), so play
// costs one look-up per unlock. A restart discards it with the other parts of the run.
#pragma once

#include <cstdint>

namespace clutch {

struct AchievementUnlocks {
    std::uint64_t count = 0;
};

} // namespace clutch
