// The stat refresh: `updatevalues` recomputes the egg's whole stat sheet from scratch. It runs
// when the egg is created, at every start of the egg screen and at the end of every dinosaur
// grant, and at no other moment.
#pragma once

namespace clutch {

class oEgg;

void updatevalues(oEgg& egg);

} // namespace clutch
