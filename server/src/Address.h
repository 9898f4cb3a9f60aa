// Client addresses: parsing, CIDR ranges (the trusted proxies), and the network prefix a
// registration limit counts (IPv4 /24, IPv6 /64).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch::scores {

// An address as 16 bytes; IPv4 (and IPv4-mapped IPv6) as ::ffff:a.b.c.d.
struct IpAddress {
    std::array<uint8_t, 16> bytes{};
    bool v4 = false;
};

std::optional<IpAddress> parseAddress(std::string_view text);

struct Cidr {
    IpAddress base;
    int bits = 0; // of the 128, for IPv4 ranges 96 + the IPv4 prefix length
    bool contains(const IpAddress& a) const;
};

// "10.0.0.0/8", "2001:db8::/32", or one address ("127.0.0.1": a /32, a /128).
std::optional<Cidr> parseCidr(std::string_view text);
// A comma-separated list of ranges; nullopt when one does not parse.
std::optional<std::vector<Cidr>> parseCidrList(std::string_view text);

// The network a registration limit counts the address in: "a.b.c.0/24" or "x:x:x:x::/64"; the
// text itself when it is not an address.
std::string networkOf(std::string_view address);

// The client behind trusted proxies: when the peer is one of them, the right-most address of the
// X-Forwarded-For values (in order, as one list) that is not a trusted proxy; else the peer.
std::string clientBehindProxies(const std::string& peer, const std::vector<std::string_view>& forwardedFor,
                                const std::vector<Cidr>& trusted);

} // namespace clutch::scores
