#include "platform/Random.h"

namespace clutch {

namespace {
std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
} // namespace

void Random::reseed(std::uint64_t seed) {
    for (auto& s : s_) s = splitmix(seed);
}

// xoshiro256**: small, fast, and the same sequence on every platform and standard library.
std::uint64_t Random::next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double Random::real(double a, double b) {
    if (!(b > a)) return a;
    constexpr double kUnit = 1.0 / 9007199254740992.0; // 2^-53
    const double u = static_cast<double>(next() >> 11) * kUnit;
    const double v = a + (b - a) * u;
    return v < b ? v : a; // guards the rounding of a + (b - a) * u up to b
}

std::int64_t Random::whole(std::int64_t n) {
    if (n <= 0) return 0;
    const std::uint64_t range = static_cast<std::uint64_t>(n) + 1;
    // Rejection keeps every value equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % range);
    std::uint64_t r;
    do r = next();
    while (r >= limit);
    return static_cast<std::int64_t>(r % range);
}

} // namespace clutch
