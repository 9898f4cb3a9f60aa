// Carrying out a prestige: the selected species' prestige count rises by one, the standard
// upgrades go back to level 0, and the run ends: `save`, "temporary.ini" deleted, the game
// restarted. What "persistent.ini" holds (account, gems, bones, prestige counts, premium
// upgrades, achievements) survives.
//
// Order matters for a kill at any instant: the raised count and the reset levels reach
// "persistent.ini" in one durable write, and only then is "temporary.ini" deleted. A kill
// before that write leaves the save as it was before the prestige; a kill after it leaves
// the prestige made, with at most the run not yet wiped; nothing kept is ever lost.
#pragma once

namespace clutch {

class Stage;

// Prestiges the species in `selected`; nothing happens while no species is selected.
void prestige(Stage& w);

} // namespace clutch
