// The game's own SHA-256 (the browser build derives public ids with it) against the known
// digests and against the score server's, which OpenSSL computes.
#include "platform/Sha256.h"

#include <clutch_scores/PublicId.h>

#include <gtest/gtest.h>

#include <string>

namespace clutch {
namespace {

std::string hex(const std::array<std::uint8_t, 32>& d) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (auto b : d) s += {kHex[b >> 4], kHex[b & 0xf]};
    return s;
}

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string in, digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) EXPECT_EQ(hex(sha256(c.in)), c.digest) << c.in.size();
}

TEST(Sha256, PublicIdsMatchTheServers) {
    // Every length around the block edges (55, 56, 63, 64 bytes) and a few ids as they look.
    for (size_t n = 0; n < 130; ++n) {
        const std::string id(n, static_cast<char>('a' + n % 26));
        const std::string want = scores::publicId(id);
        const auto d = sha256(id);
        EXPECT_EQ("ID_" + hex(d).substr(0, 16), want) << n;
    }
}

} // namespace
} // namespace clutch
