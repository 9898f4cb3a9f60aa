/*
 * The page on show is kept in the egg's tindex, not in the buttons, so a new row can be built from
 * it at any time. makeRow() numbers the buttons and marks the matching one; a press writes its
 * number back to the egg and moves the mark.
 */
#include "egg/oSchaltflache.h"

#include "egg/oEgg.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

void oSchaltflache::makeRow(Stage& w, int pageOnShow) {
    // Five buttons have four gaps, so the first stands 256 px left of the middle and the third
    // exactly on it.
    const double first = w.width() / 2 - kSpacing * (kButtons - 1) / 2;
    for (int i = 1; i <= kButtons; ++i) {
        auto& b = w.create<oSchaltflache>(first + kSpacing * (i - 1), kRowY, 1);
        b.number = i;
        b.setMarked(i == pageOnShow);
    }
}

void oSchaltflache::create() {
    setSprite("spr_schaltflache");
}

void oSchaltflache::press(double, double) {
    oEgg* egg = world().find<oEgg>();
    if (!egg) return;
    egg->tindex = number;
    // The loop clears this button too, so its own mark must be set afterwards.
    for (oSchaltflache* b : world().findAll<oSchaltflache>()) b->setMarked(false);
    setMarked(true);
}

void oSchaltflache::draw(Canvas& screen) {
    const Box box = bbox();
    screen.steadyGroup(box.left, box.top, box.right, box.bottom, [this](Canvas& c) {
        drawSelf(c);
        // Light on the plain blue face, dark on the marked gold one.
        const bool marked = subimage == kMarkedFrame;
        TextStyle st = centred(f_title, marked ? palette::kInk : palette::kWhite);
        c.text(numbertext(number), x, y, st);
    });
}

} // namespace clutch
