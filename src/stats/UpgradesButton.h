// A button that switches between the two shop lists: "STANDARD" opens the upgrades bought with
// gold, "PREMIUM" those bought with gems. It draws its picture with its label centred on it and
// opens its list's screen when tapped. The button of the list shown looks selected (pressed
// in, dark, its label light) and does nothing, as the tab of the screen shown does nothing.
// A band of the screen's own colour stands behind the two, so the cards slide under the foot.
//
// The two stand side by side at the foot of the list, above the tab bar, and keep clear of the
// right end of the screen, where a press on a card buys.
#pragma once

#include "platform/Entity.h"

#include <string_view>

namespace clutch {

class Stage;

class UpgradesButton final : public Entity {
    CLUTCH_ENTITY(UpgradesButton)
  public:
    static constexpr int kLayer = 20; // over the cards, under the tab bar
    static constexpr int kUsablePicture = 0, kUnusablePicture = 1, kSelectedPicture = 2;
    static constexpr double kScale = 0.8;
    static constexpr double kFootTop = 1062; // the band behind the buttons, down to the tab bar

    int target = -1; // the screen it opens
    std::string_view label;

    void create() override;
    // Set right after creation; the look follows from the screen shown, which lasts as long
    // as the button.
    void setUp(int screen, std::string_view text);
    void tap(double x, double y) override;
    void draw(Canvas& c) override;

    bool usable() const;
};

// Both buttons, on either shop screen.
void createShopButtons(Stage& w);

} // namespace clutch
