// What a hatch pays (`eggreward`): gold (a normal egg may pay a gold critical), sometimes gems,
// the fossil and mystic rolls, and the dinosaur roll, which a rare egg always wins with the
// boosted odds. It runs on the egg, with the base size of the egg that has just hatched.
#pragma once

namespace clutch {

class oEgg;

void eggreward(oEgg& egg);

} // namespace clutch
