// The list serializer reads the lists the game wrote without the JSON parser, and anything
// else through it: either way a text decodes to the very values (sign of zero included) the
// parser gives it. Each text is compared with a reference written here with the parser
// alone, so neither path is compared with itself.
#include "platform/ListSerializer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clutch {
namespace {

// The readers' rules, plainly: a text that is not a JSON array is nothing; an element that is
// not a finite number (a row that is not two of them) reads as 0.
double finiteOrZero(const nlohmann::json& j) {
    const double v = j.is_number() ? j.get<double>() : 0;
    return std::isfinite(v) ? v : 0;
}

std::optional<std::vector<double>> referenceList(const std::string& text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<double> out;
    for (const auto& e : j) out.push_back(finiteOrZero(e));
    return out;
}

std::optional<std::vector<TableRow>> referenceTable(const std::string& text) {
    const auto j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_array()) return std::nullopt;
    std::vector<TableRow> out;
    for (const auto& r : j) {
        const bool pair = r.is_array() && r.size() == 2 && r[0].is_number() && r[1].is_number() &&
                          std::isfinite(r[0].get<double>()) && std::isfinite(r[1].get<double>());
        out.push_back(pair ? TableRow{r[0].get<double>(), r[1].get<double>()} : TableRow{0, 0});
    }
    return out;
}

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
        const auto ours = decodeList(t), reference = referenceList(t);
        ASSERT_EQ(ours.has_value(), reference.has_value());
        if (ours) {
            EXPECT_EQ(bits(*ours), bits(*reference));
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
        const auto ours = decodeTable(t), reference = referenceTable(t);
        ASSERT_EQ(ours.has_value(), reference.has_value());
        if (ours) {
            EXPECT_EQ(bits(*ours), bits(*reference));
        }
    }
}

} // namespace
} // namespace clutch
