// A colour with its opacity, 8 bits a channel.
#pragma once

#include <cstdint>

namespace clutch {

struct Color {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace clutch
