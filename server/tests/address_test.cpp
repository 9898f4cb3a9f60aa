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
    // The whole server's 100 are far from spent here: no sharing yet.
    RateLimiter limiter(RegistrationLimits{2, 5, 100});
    struct Case {
        const char* address;
        Limit hit;
    };
    const Case cases[] = {
        // One address: its own two.
        {"198.51.100.1", Limit::None},
        {"198.51.100.1", Limit::None},
        {"198.51.100.1", Limit::Address},
        // Its neighbours share the network's five.
        {"198.51.100.2", Limit::None},
        {"198.51.100.3", Limit::None},
        {"198.51.100.4", Limit::None},
        {"198.51.100.5", Limit::Network},
        // An IPv6 /64 is one network however many addresses it has.
        {"2001:db8::1", Limit::None},
        {"2001:db8::2", Limit::None},
        {"2001:db8::3", Limit::None},
        {"2001:db8::4", Limit::None},
        {"2001:db8::5", Limit::None},
        {"2001:db8::6", Limit::Network},
    };
    for (const auto& c : cases) EXPECT_EQ(limiter.take(c.address), c.hit) << c.address;

    // The whole server's are spent: a fresh network is refused too, and told so.
    RateLimiter overall(RegistrationLimits{0, 0, 2});
    EXPECT_EQ(overall.take("198.51.100.1"), Limit::None);
    EXPECT_EQ(overall.take("203.0.113.1"), Limit::None);
    EXPECT_EQ(overall.take("192.0.2.1"), Limit::Overall);
    for (Limit hit : {Limit::Address, Limit::Network, Limit::Overall, Limit::FairShare})
        EXPECT_NE(std::string(refusalText(hit)).find("try again later"), std::string::npos);
    EXPECT_NE(std::string(refusalText(Limit::Address)), refusalText(Limit::Network));

    // A refusal takes nothing from the limits that allowed it.
    RateLimiter small(RegistrationLimits{1, 0, 0});
    EXPECT_EQ(small.take("203.0.113.1"), Limit::None);
    EXPECT_EQ(small.take("203.0.113.2"), Limit::None);
}

// Twenty /24s flood as fast as they can, far past what the whole server takes in a minute; the
// thirty players who then register, each from a network of their own, all get in.
TEST(RegistrationLimits, AFloodFromManyNetworksLeavesRoomForTheOthers) {
    RateLimiter limiter(RegistrationLimits{20, 100, 2000});
    constexpr int kFlooding = 20, kAttemptsEach = 1000, kPlayers = 30;
    int flooded = 0;
    for (int round = 0; round < kAttemptsEach; ++round)
        for (int n = 0; n < kFlooding; ++n) {
            std::string address = "198.18." + std::to_string(n) + "." + std::to_string(1 + round % 250);
            Limit hit = limiter.take(address);
            if (hit == Limit::None) ++flooded;
            EXPECT_NE(hit, Limit::Overall) << "the flood spent what the others need";
        }
    EXPECT_GT(flooded, 900) << "the flood's networks still get their share";
    for (int p = 0; p < kPlayers; ++p) {
        std::string address = "203.0." + std::to_string(p) + ".7";
        EXPECT_EQ(limiter.take(address), Limit::None) << address;
    }
}

} // namespace
} // namespace clutch::scores::test
