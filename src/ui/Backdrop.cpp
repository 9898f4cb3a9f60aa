#include "ui/Backdrop.h"

#include "platform/World.h"
#include "ui/Palette.h"

#include <iterator>

namespace clutch {

static_assert(std::size(palette::kBackdrops) == kScreenCount, "one backdrop per screen");

void Backdrop::draw(Canvas& c) {
    const int s = world().screen();
    const auto& b = palette::kBackdrops[s >= 0 && s < kScreenCount ? s : 0];
    c.gradient(0, 0, world().width(), world().height(), b.top, b.bottom);
}

} // namespace clutch
