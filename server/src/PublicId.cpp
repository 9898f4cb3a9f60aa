// The one-way public id of a player id.
#include "clutch_scores/PublicId.h"

#include <openssl/sha.h>

namespace clutch::scores {

namespace {
constexpr std::string_view kIdPrefix = "ID_";
// 16 hex digits (64 bits) are enough to tell the rows of one leaderboard apart and reveal nothing usable.
constexpr size_t kPublicHexDigits = 16;
constexpr char kHex[] = "0123456789abcdef";
} // namespace

std::string publicId(std::string_view playerId) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(playerId.data()), playerId.size(), digest);
    std::string out(kIdPrefix);
    out.reserve(kIdPrefix.size() + kPublicHexDigits);
    for (size_t i = 0; i < kPublicHexDigits / 2; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0xf]);
    }
    return out;
}

} // namespace clutch::scores
