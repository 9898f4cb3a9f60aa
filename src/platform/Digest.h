// SHA-256 and base64, from nettle on the desktop and in the browser alike: the save text's
// checksum and encoding, and the public id where the score server's OpenSSL is not linked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace clutch {

std::array<std::uint8_t, 32> sha256(std::string_view data);
// The digest as 64 lower-case hex digits.
std::string sha256Hex(std::string_view data);

// Standard base64 with padding, in one line.
std::string base64(std::string_view data);
// The bytes of a base64 text; spaces and line breaks in it (a pasted text may be wrapped) are
// skipped. Nothing when the text is empty, has a character outside the alphabet, or ends early.
std::optional<std::string> unbase64(std::string_view text);

} // namespace clutch
