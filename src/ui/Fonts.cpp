/*
 * Measures a text to size the backing drawn under it; the style must be centred both ways, since
 * the box is built around (x, y).
 */
#include "ui/Fonts.h"

namespace clutch {

namespace {
constexpr double kBackingPadX = 8;
}

void drawBackedText(Canvas& c, const std::string& text, double x, double y, const TextStyle& style,
                    Color backing, double backingAlpha) {
    const TextSize size = c.measure(text, style);
    c.rect(x - size.width / 2 - kBackingPadX, y - size.height / 2, x + size.width / 2 + kBackingPadX,
           y + size.height / 2, backing, backingAlpha);
    c.text(text, x, y, style);
}

} // namespace clutch
