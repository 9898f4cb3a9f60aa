// The game's fonts: DejaVu Sans Bold for numbers and titles, DejaVu Sans for running text.
// No text is ever smaller than 20 px.
#pragma once

#include "platform/Canvas.h"

namespace clutch {

inline constexpr Font f_egg{Face::Bold, 44};   // clicks left, value popups
inline constexpr Font f_gold{Face::Bold, 32};  // the currency bar
inline constexpr Font f_title{Face::Bold, 28}; // card titles, buttons, headings
inline constexpr Font f_body{Face::Regular, 24};
inline constexpr Font f_small{Face::Regular, 20};

} // namespace clutch
