// SHA-256 in plain C++, for builds without OpenSSL (the browser's): the public id of a player
// is derived from it while a screen is drawn, so it cannot wait for the browser's own digest,
// which only answers later.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace clutch {

std::array<std::uint8_t, 32> sha256(std::string_view data);

} // namespace clutch
