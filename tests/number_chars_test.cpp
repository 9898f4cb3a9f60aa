// The store's number text against the standard library's to_chars and from_chars, which this
// build has and the web build lacks: the same text for every double, the same reading of
// every input.
#include "platform/NumberChars.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace clutch {
namespace {

// The expected text for the writing test. Without a precision, to_chars gives the shortest digits
// that read back to the same double, 24 characters at most, so the buffer has room to spare. It
// writes no terminating zero, hence the string built from the end pointer.
std::string libraryText(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// The expected reading. from_chars stops at the first character it can't use and still reports
// success, so "12abc" would pass as 12; requiring the end pointer to reach the end of the text
// turns such input into no value. Out-of-range numbers such as "1e400" are refused through the
// error code.
std::optional<double> libraryRead(std::string_view s) {
    double v = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Where plain and exponent forms compete, the shorter wins and a tie goes to plain digits, so the
// cases sit around those switches as well as at the limits of double.
TEST(NumberChars, WritesWhatToCharsWrites) {
    const double cases[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            0.1,
                            0.5,
                            100,
                            1000,
                            1e6,
                            1234567,
                            123456789012.0,
                            1e15,
                            1e16,
                            1e21,
                            1e22,
                            1e23,
                            1.5e300,
                            0.001,
                            0.0001,
                            1e-5,
                            1.25e-7,
                            3.14159,
                            2.0 / 3,
                            1e308,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            9007199254740993.0,
                            120,
                            1200,
                            12000,
                            0.3,
                            5e-324,
                            4.35e12,
                            17.25};
    for (double v : cases) {
        EXPECT_EQ(portableNumberText(v), libraryText(v)) << v;
        EXPECT_EQ(shortestNumberText(v), libraryText(v)) << v;
    }

    // Doubles from every part of the range: random bit patterns.
    std::mt19937_64 rng(7);
    // The seed is fixed, and a failure prints the bit pattern, which names the double exactly.
    // Patterns with all exponent bits set are infinities or NaNs and are skipped.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        ASSERT_EQ(portableNumberText(v), libraryText(v)) << bits;
    }
    // Whole numbers and short decimals, as the game's values mostly are.
    for (int i = 0; i < 5000; ++i) {
        // A whole number below 100000 is scaled by a power of two from -20 to 59 and then divided
        // by ten: 12345 with power 0 gives 1234.5.
        const double v =
            std::ldexp(static_cast<double>(rng() % 100000), static_cast<int>(rng() % 80) - 20) / 10;
        ASSERT_EQ(portableNumberText(v), libraryText(v)) << v;
        ASSERT_EQ(shortestNumberText(v), libraryText(v)) << v;
    }
    // Whole numbers of every length up to 2^53 and just past it, with and without trailing
    // zeros (where the exponent form may be the shorter), of both signs.
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        // A fraction below 1 times a power of ten, floored, gives a whole number of at most the
        // drawn number of digits.
        double v = std::floor(static_cast<double>(rng() % 1000000007) / 1000000007 * std::pow(10.0, digits));
        // The two powers of ten are drawn separately: the first rounds digits away, the second
        // appends zeros. 1234567 with powers 3 and 5 becomes 1235, then 123500000.
        v = std::round(v / std::pow(10.0, static_cast<double>(rng() % 8))) *
            std::pow(10.0, static_cast<double>(rng() % 8));
        if (rng() % 2) v = -v;
        ASSERT_EQ(shortestNumberText(v), libraryText(v)) << v;
    }
    // Neighbours on both sides of a change of form: 99999 stays plain, 100000 becomes the shorter
    // "1e+05", and 110000 stays plain because "1.1e+05" is longer.
    for (double v : {9007199254740991.0, 9007199254740992.0, -9007199254740991.0, 1e15, 2e15, 1234e12,
                     99999.0, 100000.0, 110000.0, 1000000.0, 1230000.0, 1e10, 25.0, 7.0, 0.0})
        EXPECT_EQ(shortestNumberText(v), libraryText(v)) << v;
}

TEST(NumberChars, ReadsWhatFromCharsReads) {
    const char* cases[] = {"0",        "-0",
                           "12",       "-12.5",
                           "1e+20",    "1E5",
                           "1e-5",     ".5",
                           "5.",       "-.5",
                           "0.000001", "1e400",
                           "1e-400",   "4.9e-324",
                           "inf",      "-inf",
                           "nan",      "infinity",
                           "",         "-",
                           "+1",       " 1",
                           "1 ",       "0x10",
                           "1e",       "1e+",
                           ".",        "-.",
                           "1.2.3",    "abc",
                           "12abc",    "1p3",
                           "00012",    "1.7976931348623157e308",
                           "1.8e308",  "2.2250738585072014e-308"};
    for (const char* c : cases) {
        const auto ours = readNumberText(c), theirs = libraryRead(c);
        // Both must agree on whether there is a value before the values are compared, so the
        // reference is never dereferenced empty.
        ASSERT_EQ(ours.has_value(), theirs.has_value()) << '"' << c << '"';
        // NaN is unequal even to itself, so for "nan" only the presence of a value is compared.
        if (ours && !std::isnan(*ours)) {
            EXPECT_EQ(*ours, *theirs) << c;
        }
    }
    std::mt19937_64 rng(11);
    for (int i = 0; i < 5000; ++i) {
        const std::uint64_t bits = rng();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        // The text comes from the library, not from the store's own writer, so a mismatch here
        // points at the reader. Shortest text reads back exactly, which makes v itself the
        // expected result.
        const std::string text = libraryText(v);
        ASSERT_EQ(readNumberText(text), std::optional<double>(v)) << text;
    }
}

} // namespace
} // namespace clutch
