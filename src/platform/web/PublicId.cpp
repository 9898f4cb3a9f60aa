// The public id in the browser, where the score server's OpenSSL is not linked: the same
// derivation over nettle's SHA-256.
#include "platform/Digest.h"

#include <clutch_scores/PublicId.h>

namespace clutch::scores {

namespace {
constexpr std::string_view kIdPrefix = "ID_";
constexpr size_t kPublicHexDigits = 16;
} // namespace

std::string publicId(std::string_view playerId) {
    return std::string(kIdPrefix) + clutch::sha256Hex(playerId).substr(0, kPublicHexDigits);
}

} // namespace clutch::scores
