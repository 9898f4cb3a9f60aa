/*
 * Paints a band in the bottom colour of the screen's backdrop; a screen number outside the table
 * takes entry 0.
 */
#include "ui/ListFoot.h"

#include "platform/Stage.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

namespace clutch {

void ListFoot::draw(Canvas& c) {
    const int s = world().screen();
    const Color band = palette::kBackdrops[s >= 0 && s < screens::kCount ? s : 0].bottom;
    c.rect(0, y, world().width(), kBottom, band, 1);
}

} // namespace clutch
