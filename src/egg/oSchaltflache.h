// A page button of the egg's stats panel: five of them in a row under the currency bar,
// numbered 1 to 5. A press shows that page and marks the button; the marked button is always
// the page on show, also when the egg screen opens again on a page chosen before.
#pragma once

#include "platform/Entity.h"

namespace clutch {

class oSchaltflache final : public Entity {
    CLUTCH_ENTITY(oSchaltflache)
  public:
    static constexpr int kButtons = 5;
    static constexpr double kSpacing = 128, kRowY = 120;
    static constexpr int kPlainFrame = 0, kMarkedFrame = 1;

    int number = 1;
    bool marked = false;

    // The row of buttons, with the button of the page on show marked.
    static void makeRow(Stage& w, int pageOnShow);

    void create() override;
    void press(double x, double y) override;
    void draw(Canvas& c) override;
    void setMarked(bool m) {
        marked = m;
        subimage = m ? kMarkedFrame : kPlainFrame;
    }
};

} // namespace clutch
