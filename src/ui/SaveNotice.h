// What the save files have to tell the player: that a damaged save was repaired from a backup,
// that the game cannot save (and why), that it saved again. A dark band with the text under
// the currency bar, on whatever screen is shown, for a few seconds (and as long as the game
// cannot save); then it fades and goes.
// The save store holds the text until a band takes it; a newer text replaces the one on show.
#pragma once

#include "platform/Entity.h"

#include <string>

namespace clutch {

class Stage;

class SaveNotice final : public Entity {
    CLUTCH_ENTITY(SaveNotice)
  public:
    static constexpr int kLayer = 90;      // in front of the lists, the bars and the panels
    static constexpr int kShowSteps = 300; // five seconds
    static constexpr int kFadeSteps = 30;  // the last half second of them
    static constexpr double kTop = 96;     // under the currency bar
    static constexpr double kHeight = 64;

    std::string text;
    int left = kShowSteps;

    void create() override;
    void step() override;
    void draw(Canvas& c) override;
};

// Puts the store's waiting notice on show, if there is one.
void showSaveNotice(Stage& w);

} // namespace clutch
