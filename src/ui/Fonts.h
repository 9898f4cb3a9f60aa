// The game's fonts: DejaVu Sans Bold for numbers and titles, DejaVu Sans for running text.
// No text is ever smaller than 20 px.
#pragma once

#include "platform/Canvas.h"

#include <string>

namespace clutch {

inline constexpr Font f_egg{Face::Bold, 44};   // clicks left, value popups
inline constexpr Font f_gold{Face::Bold, 32};  // the currency bar
inline constexpr Font f_title{Face::Bold, 28}; // card titles, buttons, headings
inline constexpr Font f_body{Face::Regular, 24};
inline constexpr Font f_small{Face::Regular, 20};

// A text style of a font, a colour and an alignment; the rest as TextStyle has it.
constexpr TextStyle textStyle(Font font, Color color, HAlign h = HAlign::Left, VAlign v = VAlign::Top) {
    TextStyle st;
    st.font = font;
    st.color = color;
    st.halign = h;
    st.valign = v;
    return st;
}

// Centred on its point in both directions: labels on buttons, popups, counts.
constexpr TextStyle centred(Font font, Color color) {
    return textStyle(font, color, HAlign::Center, VAlign::Middle);
}

// Text centred on a point over a plain backing, so it reads on any picture.
void drawBackedText(Canvas& c, const std::string& text, double x, double y, const TextStyle& style,
                    Color backing, double backingAlpha);

} // namespace clutch
