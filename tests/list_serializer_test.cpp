// The list serializer reads the lists the game wrote without the JSON parser, and anything
// else through it: either way a text decodes to the very values (sign of zero included) the
// parser gives it. A leading blank always sends a text to the parser, so each text is
// compared with itself behind one.
#include "platform/ListSerializer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace clutch {
namespace {

std::vector<std::uint64_t> bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (double d : v) out.push_back(std::bit_cast<std::uint64_t>(d));
    return out;
}

std::vector<std::uint64_t> bits(const std::vector<TableRow>& t) {
    std::vector<std::uint64_t> out;
    for (const auto& r : t)
        for (double d : r) out.push_back(std::bit_cast<std::uint64_t>(d));
    return out;
}

TEST(ListSerializer, ReadsEveryListAsTheJsonParserDoes) {
    const char* texts[] = {
        "[]",
        "[0]",
        "[-0]",
        "[-0.0]",
        "[0,3,1]",
        "[1e+20]",
        "[1.5e-07]",
        "[1E5]",
        "[0.1,0.2]",
        "[2.5,1e300]",
        "[18446744073709551615]",
        "[18446744073709551616]",
        "[-9223372036854775809]",
        "[123456789012345678901234567890]",
        "[9007199254740993]",
        "[1, 2]",
        "[1] ",
        "[01]",
        "[1.]",
        "[.5]",
        "[+1]",
        "[1e400]",
        "[-]",
        "[1,]",
        "[,1]",
        "[1e]",
        "[NaN]",
        "[inf]",
        "[0x10]",
        "[1",
        "",
        "7",
        "[true]",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const auto ours = decodeList(t), parsers = decodeList(std::string(" ") + t);
        ASSERT_EQ(ours.has_value(), parsers.has_value());
        if (ours) {
            EXPECT_EQ(bits(*ours), bits(*parsers));
        }
    }
    // A whole number is read as one: "-0" is 0, not -0.
    ASSERT_TRUE(decodeList("[-0]").has_value());
    EXPECT_FALSE(std::signbit(decodeList("[-0]")->at(0)));
    EXPECT_TRUE(std::signbit(decodeList("[-0.0]")->at(0)));
}

TEST(ListSerializer, ReadsEveryTableAsTheJsonParserDoes) {
    const char* texts[] = {
        "[]",       "[[1,150],[2,12.7]]", "[[0,0],[1,37902.5]]", "[[-0,-0.0]]", "[[1, 150], [2,12.7]]",
        "[[1,2],]", "[[1,2][3,4]]",       "[[1,2,3]]",           "[[1]]",       "[[1,01]]",
        "[1,2]",    "[[1,1e400]]",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const auto ours = decodeTable(t), parsers = decodeTable(std::string(" ") + t);
        ASSERT_EQ(ours.has_value(), parsers.has_value());
        if (ours) {
            EXPECT_EQ(bits(*ours), bits(*parsers));
        }
    }
}

} // namespace
} // namespace clutch
