/*
 * Lays out the heading and the warning lines from the same constants that size the area catching
 * presses, so the text and its shield move together.
 */
#include "prestige/oPrestigeWarning.h"

#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kHeadingY = 150;
constexpr double kHeadingScale = 1.6;
constexpr double kTextLeft = 40;
constexpr double kTextTop = 230;
constexpr double kLineHeight = 40;
} // namespace

// With the eight entries of kLines the box runs from y 150 - 40 = 110 down to 230 + 40 * 8 = 550,
// and it grows with the list.
Box oPrestigeWarning::shieldArea() const {
    // From the top of the heading to the bottom of the last line.
    return {kTextLeft, kHeadingY - kLineHeight, world().width() - kTextLeft,
            kTextTop + kLineHeight * static_cast<double>(kLines.size())};
}

void oPrestigeWarning::draw(Canvas& c) {
    TextStyle heading;
    heading.font = f_title;
    heading.scale = kHeadingScale;
    heading.color = palette::kWhite;
    heading.halign = HAlign::Center;
    heading.valign = VAlign::Middle;
    c.text(kHeading, world().width() / 2, kHeadingY, heading);

    TextStyle line;
    line.font = f_body;
    line.color = palette::kWhite;
    line.wrapWidth = world().width() - 2 * kTextLeft;
    for (std::size_t i = 0; i < kLines.size(); ++i)
        c.text(kLines[i], kTextLeft, kTextTop + kLineHeight * static_cast<double>(i), line);
}

} // namespace clutch
