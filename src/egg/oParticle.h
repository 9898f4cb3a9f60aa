// The burst: `deathparticle` breaks an entity's picture into 8 x 8 px fragments (`oParticle`)
// that fly straight out from its centre, each for 20 to 40 steps. It plays when the egg
// hatches and when a bone is pressed, wherever the entity stands (off-screen too). With
// reduced motion the picture fades where it stood instead.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oParticle final : public Entity {
    CLUTCH_ENTITY(oParticle)
  public:
    static constexpr double kPiece = 8; // px square
    double left = 0, top = 0;           // the piece's corner within the picture
    double pieceW = kPiece, pieceH = kPiece;
    int lifetime = 0; // steps left

    void step() override;
    void draw(Canvas& c) override;
};

// Bursts the entity's picture, in the sub-image it shows now. Returns the fragments made.
int deathparticle(Entity& e);

} // namespace clutch
