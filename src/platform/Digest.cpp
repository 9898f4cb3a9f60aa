/*
 * Wraps nettle's SHA-256 and base64 for texts held whole in memory, with the hex form built from
 * the raw digest and white space dropped before decoding.
 */
#include "platform/Digest.h"

#include <nettle/base64.h>
#include <nettle/sha2.h>

namespace clutch {

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
    std::array<std::uint8_t, 32> out{};
    sha256_digest(&ctx, out.size(), out.data());
    return out;
}

std::string sha256Hex(std::string_view data) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // High half first: byte 0xA7 gives "a7".
    for (auto b : sha256(data)) out += {kHex[b >> 4], kHex[b & 0xf]};
    return out;
}

std::string base64(std::string_view data) {
    std::string out(BASE64_ENCODE_RAW_LENGTH(data.size()), '\0');
    base64_encode_raw(out.data(), data.size(), reinterpret_cast<const std::uint8_t*>(data.data()));
    return out;
}

std::optional<std::string> unbase64(std::string_view text) {
    std::string in;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') in += c;
    // Padded base64 comes in groups of four, so a cut text such as "TWF" is refused before
    // decoding.
    if (in.empty() || in.size() % 4 != 0) return std::nullopt;
    base64_decode_ctx ctx;
    base64_decode_init(&ctx);
    std::string out(BASE64_DECODE_LENGTH(in.size()), '\0');
    size_t n = out.size();
    if (!base64_decode_update(&ctx, &n, reinterpret_cast<std::uint8_t*>(out.data()), in.size(), in.data()) ||
        !base64_decode_final(&ctx))
        return std::nullopt;
    // The buffer is sized for the longest result; padding leaves fewer bytes, as "TQ==" fills one
    // of three.
    out.resize(n);
    return out;
}

} // namespace clutch
