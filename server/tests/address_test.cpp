// Client addresses behind proxies, the networks a registration limit counts, and the limits.
#include <gtest/gtest.h>

#include "Address.h"
#include "RateLimiter.h"

namespace clutch::scores::test {
namespace {

struct ProxyCase {
    const char* peer;
    std::vector<std::string_view> forwardedFor;
    const char* client;
};

TEST(Addresses, TheClientIsTheRightMostAddressThatIsNotATrustedProxy) {
    auto trusted = *parseCidrList("10.0.0.0/8, 192.168.1.7,fd00::/8");
    const ProxyCase cases[] = {
        {"203.0.113.9", {"1.2.3.4"}, "203.0.113.9"}, // not a proxy of ours: the header is ignored
        {"10.1.2.3", {}, "10.1.2.3"},                // a proxy that sent none
        {"10.1.2.3", {"1.2.3.4"}, "1.2.3.4"},
        {"10.1.2.3", {"6.6.6.6, 1.2.3.4"}, "1.2.3.4"},           // what the client wrote itself is left of it
        {"10.1.2.3", {"6.6.6.6, 1.2.3.4, 10.9.9.9"}, "1.2.3.4"}, // two proxies of ours in a row
        {"10.1.2.3", {"6.6.6.6", "1.2.3.4, 192.168.1.7"}, "1.2.3.4"}, // two headers read as one list
        {"10.1.2.3", {"10.2.2.2, 10.3.3.3"}, "10.2.2.2"},             // all trusted: the left-most
        {"10.1.2.3", {"1.2.3.4, garbage"}, "10.1.2.3"},               // no proxy of ours wrote that
        {"fd00::1", {"2001:db8::5"}, "2001:db8::5"},
        {"::ffff:10.0.0.1", {"1.2.3.4"}, "1.2.3.4"}, // IPv4 as an IPv6 peer
        {"192.168.1.8", {"1.2.3.4"}, "192.168.1.8"}, // one address trusted, its neighbour not
    };
    for (const auto& c : cases)
        EXPECT_EQ(clientBehindProxies(c.peer, c.forwardedFor, trusted), c.client) << c.peer;
    EXPECT_FALSE(parseCidrList("10.0.0.0/33"));
    EXPECT_FALSE(parseCidrList("10.0.0.0/8,nonsense"));
    EXPECT_FALSE(parseCidr("::/129"));
}

TEST(Addresses, NetworksAreV4Slash24AndV6Slash64) {
    EXPECT_EQ(networkOf("198.51.100.77"), "198.51.100.0/24");
    EXPECT_EQ(networkOf("::ffff:198.51.100.77"), "198.51.100.0/24");
    EXPECT_EQ(networkOf("2001:db8:1:2:aaaa:bbbb:cccc:dddd"), "2001:db8:1:2::/64");
    EXPECT_EQ(networkOf("2001:db8:1:2::1"), networkOf("2001:db8:1:2:ffff::9"));
    EXPECT_NE(networkOf("2001:db8:1:2::1"), networkOf("2001:db8:1:3::1"));
}

TEST(RegistrationLimits, EachAddressEachNetworkAndTheWholeServerHaveTheirOwn) {
    RateLimiter limiter(RegistrationLimits{2, 5, 8});
    // One address: its own two.
    EXPECT_TRUE(limiter.allow("198.51.100.1"));
    EXPECT_TRUE(limiter.allow("198.51.100.1"));
    EXPECT_FALSE(limiter.allow("198.51.100.1"));
    // Its neighbours share the network's five.
    EXPECT_TRUE(limiter.allow("198.51.100.2"));
    EXPECT_TRUE(limiter.allow("198.51.100.3"));
    EXPECT_TRUE(limiter.allow("198.51.100.4"));
    EXPECT_FALSE(limiter.allow("198.51.100.5"));
    // An IPv6 /64 is one network however many addresses it has.
    EXPECT_TRUE(limiter.allow("2001:db8::1"));
    EXPECT_TRUE(limiter.allow("2001:db8::2"));
    EXPECT_TRUE(limiter.allow("2001:db8::3"));
    // The whole server's eight are spent: a fresh network is refused too.
    EXPECT_FALSE(limiter.allow("203.0.113.1"));
    // A refusal takes nothing from the limits that allowed it.
    RateLimiter small(RegistrationLimits{1, 0, 0});
    EXPECT_TRUE(small.allow("203.0.113.1"));
    EXPECT_TRUE(small.allow("203.0.113.2"));
}

} // namespace
} // namespace clutch::scores::test
