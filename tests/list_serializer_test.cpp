// The list serializer reads the lists the game wrote without the JSON parser, and anything
// else through it: either way a text decodes to the very values (sign of zero included) the
// JSON parser gives it, or to nothing.
#include "platform/ListSerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

namespace clutch {
namespace {

// What the JSON parser makes of a text: a list of finite numbers, or nothing.
std::optional<std::vector<double>> parserList(std::string_view text) {
    auto j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<double> out;
    for (const auto& e : j) {
        if (!e.is_number() || !std::isfinite(e.get<double>())) return std::nullopt;
        out.push_back(e.get<double>());
    }
    return out;
}

std::vector<std::uint64_t> bits(const std::vector<double>& v) {
    std::vector<std::uint64_t> out;
    for (double d : v) out.push_back(std::bit_cast<std::uint64_t>(d));
    return out;
}

TEST(ListSerializer, ReadsEveryTextAsTheJsonParserDoes) {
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
        "[18446744073709551615]",
        "[18446744073709551616]",
        "[-9223372036854775809]",
        "[123456789012345678901234567890]",
        "[9007199254740993]",
        "[1, 2]",
        " [1]",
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
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        const auto ours = decodeList(t), theirs = parserList(t);
        ASSERT_EQ(ours.has_value(), theirs.has_value());
        if (ours) EXPECT_EQ(bits(*ours), bits(*theirs));
    }
}

TEST(ListSerializer, ReadsTablesAsTheJsonParserDoes) {
    struct Case {
        const char* text;
        std::optional<std::vector<TableRow>> expected;
    };
    const Case cases[] = {
        {"[]", std::vector<TableRow>{}},
        {"[[1,150],[2,12.7]]", std::vector<TableRow>{{1, 150}, {2, 12.7}}},
        {"[[1, 150], [2,12.7]]", std::vector<TableRow>{{1, 150}, {2, 12.7}}},
        {"[[1,2],]", std::nullopt},
        {"[[1,2][3,4]]", std::nullopt},
        {"[[1,2,3]]", std::nullopt},
        {"[[1,01]]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decodeTable(c.text), c.expected);
    }
    const auto zero = decodeTable("[[-0,-0.0]]");
    ASSERT_TRUE(zero.has_value());
    EXPECT_FALSE(std::signbit((*zero)[0][0])); // a whole number: the parser reads it as 0
    EXPECT_TRUE(std::signbit((*zero)[0][1]));
}

} // namespace
} // namespace clutch
