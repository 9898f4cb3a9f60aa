// The two progress operations as the game calls them: each advances one group's counter,
// unlocks at most one tier, shows an unlock banner for it on the current screen, and writes
// the table back.
#pragma once

namespace clutch {

class Stage;

void addachievement(Stage& w, int firstIndex, double amount);
void setachievement(Stage& w, int firstIndex, double value);

} // namespace clutch
