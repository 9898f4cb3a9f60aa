// SHA-256 and base64 as the saves and the browser's public ids use them: the known digests,
// the score server's ids (which OpenSSL derives), and base64 both ways.
#include "platform/Digest.h"

#include <clutch_scores/PublicId.h>

#include <gtest/gtest.h>

#include <string>

namespace clutch {
namespace {

TEST(Digest, KnownDigests) {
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
    for (const auto& c : cases) EXPECT_EQ(sha256Hex(c.in), c.digest) << c.in.size();
}

TEST(Digest, PublicIdsMatchTheServers) {
    // Every length around the block edges (55, 56, 63, 64 bytes).
    for (size_t n = 0; n < 130; ++n) {
        const std::string id(n, static_cast<char>('a' + n % 26));
        EXPECT_EQ("ID_" + sha256Hex(id).substr(0, 16), scores::publicId(id)) << n;
    }
}

TEST(Digest, Base64BothWays) {
    struct Case {
        std::string bytes, text;
    };
    const Case cases[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64(c.bytes), c.text);
        EXPECT_EQ(unbase64(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(base64(""), "");
    EXPECT_EQ(unbase64("Zm9v\nYmFy \r\n"), "foobar"); // wrapped as a mail program would
}

TEST(Digest, Base64Refusals) {
    for (const char* text : {"", "Zm9", "Zm9v!mFy", "Zg==Zm9v", "Z===", "    "})
        EXPECT_EQ(unbase64(text), std::nullopt) << text;
}

} // namespace
} // namespace clutch
