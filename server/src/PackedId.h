// A player id in the form the server issues ("ID_" and 32 lowercase hex digits) packed into its
// 16 bytes; any other id has no packed form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace clutch::scores {

constexpr std::string_view kIdPrefix = "ID_";
constexpr size_t kIdBytes = 16;
using PackedId = std::array<uint8_t, kIdBytes>;

inline std::optional<PackedId> packedId(std::string_view id) {
    if (id.size() != kIdPrefix.size() + 2 * kIdBytes || id.substr(0, kIdPrefix.size()) != kIdPrefix)
        return std::nullopt;
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    PackedId out{};
    for (size_t i = 0; i < kIdBytes; ++i) {
        int hi = hex(id[kIdPrefix.size() + 2 * i]), lo = hex(id[kIdPrefix.size() + 2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

} // namespace clutch::scores
