// Addresses and ranges.
#include "Address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <cstring>

namespace clutch::scores {

namespace {
constexpr int kV4MappedBits = 96;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
} // namespace

std::optional<IpAddress> parseAddress(std::string_view text) {
    std::string s(trim(text));
    IpAddress a;
    in_addr v4;
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        a.bytes[10] = a.bytes[11] = 0xff;
        std::memcpy(a.bytes.data() + 12, &v4, 4);
        a.v4 = true;
        return a;
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        std::memcpy(a.bytes.data(), &v6, 16);
        static constexpr uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        a.v4 = std::memcmp(a.bytes.data(), kMapped, 12) == 0;
        return a;
    }
    return std::nullopt;
}

bool Cidr::contains(const IpAddress& a) const {
    int full = bits / 8, rest = bits % 8;
    if (std::memcmp(a.bytes.data(), base.bytes.data(), static_cast<size_t>(full)) != 0) return false;
    if (rest == 0) return true;
    auto mask = static_cast<uint8_t>(0xff << (8 - rest));
    return (a.bytes[static_cast<size_t>(full)] & mask) == (base.bytes[static_cast<size_t>(full)] & mask);
}

std::optional<Cidr> parseCidr(std::string_view text) {
    text = trim(text);
    auto slash = text.find('/');
    auto a = parseAddress(text.substr(0, slash));
    if (!a) return std::nullopt;
    Cidr c{*a, 128};
    if (slash != std::string_view::npos) {
        std::string_view len = text.substr(slash + 1);
        int n = -1;
        auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), n);
        int max = a->v4 ? 32 : 128;
        if (ec != std::errc() || p != len.data() + len.size() || n < 0 || n > max) return std::nullopt;
        c.bits = a->v4 ? kV4MappedBits + n : n;
    }
    return c;
}

std::optional<std::vector<Cidr>> parseCidrList(std::string_view text) {
    std::vector<Cidr> out;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto one = parseCidr(text.substr(0, comma));
        if (!one) return std::nullopt;
        out.push_back(*one);
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string networkOf(std::string_view address) {
    auto a = parseAddress(address);
    if (!a) return std::string(address);
    char buf[64];
    const auto& b = a->bytes;
    if (a->v4) {
        std::snprintf(buf, sizeof buf, "%u.%u.%u.0/24", b[12], b[13], b[14]);
    } else {
        std::snprintf(buf, sizeof buf, "%x:%x:%x:%x::/64", (b[0] << 8) | b[1], (b[2] << 8) | b[3],
                      (b[4] << 8) | b[5], (b[6] << 8) | b[7]);
    }
    return buf;
}

std::string clientBehindProxies(const std::string& peer, const std::vector<std::string_view>& forwardedFor,
                                const std::vector<Cidr>& trusted) {
    auto isTrusted = [&](const IpAddress& a) {
        for (const auto& c : trusted)
            if (c.contains(a)) return true;
        return false;
    };
    auto p = parseAddress(peer);
    if (!p || !isTrusted(*p)) return peer;
    std::vector<std::string_view> hops;
    for (std::string_view v : forwardedFor) {
        while (!v.empty()) {
            auto comma = v.find(',');
            hops.push_back(trim(v.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            v.remove_prefix(comma + 1);
        }
    }
    std::string client = peer;
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        auto a = parseAddress(*it);
        // What does not parse was not written by a proxy of ours: the walk ends at the last good hop.
        if (!a) break;
        client = std::string(trim(*it));
        if (!isTrusted(*a)) break;
    }
    return client;
}

} // namespace clutch::scores
