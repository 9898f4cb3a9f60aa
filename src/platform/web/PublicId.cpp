// The public id in the browser, where the score server's OpenSSL is not linked: the same
// derivation over the game's own SHA-256.
#include "platform/Sha256.h"

#include <clutch_scores/PublicId.h>

namespace clutch::scores {

namespace {
constexpr std::string_view kIdPrefix = "ID_";
constexpr size_t kPublicHexDigits = 16;
constexpr char kHex[] = "0123456789abcdef";
} // namespace

std::string publicId(std::string_view playerId) {
    const auto digest = sha256(playerId);
    std::string out(kIdPrefix);
    for (size_t i = 0; i < kPublicHexDigits / 2; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

} // namespace clutch::scores
