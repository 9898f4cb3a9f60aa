// Player id generation.
#include "PlayerId.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace clutch::scores {

namespace {
constexpr int kIdRandomBytes = 16; // 128 bits: far beyond guessing, and collisions never happen in practice
constexpr char kHex[] = "0123456789abcdef";
} // namespace

std::string newPlayerId() {
    unsigned char bytes[kIdRandomBytes];
    if (RAND_bytes(bytes, kIdRandomBytes) != 1) throw std::runtime_error("random source failed");
    std::string id = "ID_";
    for (unsigned char b : bytes) {
        id.push_back(kHex[b >> 4]);
        id.push_back(kHex[b & 0xf]);
    }
    return id;
}

} // namespace clutch::scores
