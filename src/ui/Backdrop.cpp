/*
 * Fills the view with the current screen's gradient and calls for the save notice on every step.
 */
#include "ui/Backdrop.h"

#include "platform/Stage.h"
#include "ui/Palette.h"
#include "ui/SaveNotice.h"
#include "ui/Screens.h"

#include <iterator>

namespace clutch {

static_assert(std::size(palette::kBackdrops) == screens::kCount, "one backdrop per screen");

void Backdrop::step() {
    showSaveNotice(world());
}

void Backdrop::draw(Canvas& c) {
    const int s = world().screen();
    // A screen number outside the table, such as -1, falls back to the first backdrop.
    const auto& b = palette::kBackdrops[s >= 0 && s < screens::kCount ? s : 0];
    c.gradient(0, 0, world().width(), world().height(), b.top, b.bottom);
}

} // namespace clutch
