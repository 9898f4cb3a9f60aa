// The prestige screen's button: its label on it, the selected species large below it. A
// press on it carries out the prestige of the selected species, with no further test.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oPrestigeButton final : public Entity {
    CLUTCH_ENTITY(oPrestigeButton)
  public:
    static constexpr const char* kLabel = "PRESTIGE";
    static constexpr double kSpeciesScale = 3;
    static constexpr double kHomeY = 720; // below the warning, with room for the species under it

    void create() override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;
};

} // namespace clutch
