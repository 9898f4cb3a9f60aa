// The checks on outside input, one table each: form decoding, whole numbers, names; and the ids.
#include <gtest/gtest.h>

#include <set>

#include "Form.h"
#include "PlayerId.h"
#include "clutch_scores/PublicId.h"

namespace clutch::scores {
namespace {

struct DecodeCase {
    std::string body;
    bool ok;
    std::vector<std::pair<std::string, std::string>> fields;
};

TEST(FormDecoding, BodiesAsTheServerSeesThem) {
    const DecodeCase cases[] = {
        {"f=u&pid=ID_7&n=Rex&s=1520", true, {{"f", "u"}, {"pid", "ID_7"}, {"n", "Rex"}, {"s", "1520"}}},
        {"f=lb&p=0", true, {{"f", "lb"}, {"p", "0"}}},
        {"f=l&pid=", true, {{"f", "l"}, {"pid", ""}}},
        {"f=u&pid=&n=Rex&s=0", true, {{"f", "u"}, {"pid", ""}, {"n", "Rex"}, {"s", "0"}}},
        {"n=T%26J+the%20Rex", true, {{"n", "T&J the Rex"}}},
        {"n=a%3Db%26c%3Dd", true, {{"n", "a=b&c=d"}}},
        {"n=%e2%82%AC", true, {{"n", "\xE2\x82\xAC"}}},
        {"n=1=2", true, {{"n", "1=2"}}}, // only the first "=" splits
        {"pid", true, {{"pid", ""}}},
        {"a=1&&b=2&", true, {{"a", "1"}, {"b", "2"}}},
        {"", true, {}},
        {"%66=l", true, {{"f", "l"}}}, // names are decoded too
        {"n=%", false, {}},
        {"n=%4", false, {}},
        {"n=%4g", false, {}},
        {"n=%%41", false, {}},
        {"f=u&f=l", false, {}},
        {"f=u&%66=l", false, {}},
    };
    for (const auto& c : cases) {
        DecodedForm form = decodeForm(c.body);
        EXPECT_EQ(form.ok, c.ok) << c.body;
        ASSERT_EQ(form.fields.size(), c.fields.size()) << c.body;
        for (size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(form.fields[i].name, c.fields[i].first) << c.body;
            EXPECT_EQ(form.fields[i].value, c.fields[i].second) << c.body;
        }
        if (!c.ok) {
            EXPECT_FALSE(form.error.empty());
        }
    }
}

TEST(FormDecoding, TooManyFieldsAreRefused) {
    std::string body;
    for (size_t i = 0; i <= kMaxFormFields; ++i) body += "x" + std::to_string(i) + "=1&";
    EXPECT_FALSE(decodeForm(body).ok);
}

TEST(FormDecoding, EncodingRoundTripsEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    DecodedForm form = decodeForm("v=" + encodeFormValue(all));
    ASSERT_TRUE(form.ok);
    EXPECT_EQ(*form.find("v"), all);
}

TEST(WholeNumbers, OnlyPlainDigitsInRange) {
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"0", 0},
        {"1520", 1520},
        {"007", 7},
        {"9007199254740991", kMaxWholeNumber},
        {"9007199254740992", std::nullopt},
        {"18446744073709551617", std::nullopt},
        {"000000000000000000000000000000001", 1},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"١٢", std::nullopt}, // digits of another script
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseWholeNumber(text), expected) << text;
}

TEST(Names, StoredWithoutSeparatorsControlsOrBrokenUtf8) {
    const std::pair<std::string, std::string> cases[] = {
        {"Rex", "Rex"},
        {"a;b;;", "a b  "},
        {"line\nbreak\r", "line break "},
        {std::string("nul\0x", 5), "nul x"},
        {"\x1b[31mred", " [31mred"},
        {"del\x7f", "del "},
        {"c1\xc2\x85\xc2\x9f", "c1  "},
        {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls ps "},
        {"\xff", "\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                 // overlong "/"
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // a surrogate
        {"\xe2\x82", "\xef\xbf\xbd\xef\xbf\xbd"},                 // cut short
        {"\xf0\x9f\xa6\x96 T-Rex", "\xf0\x9f\xa6\x96 T-Rex"},
        {std::string(30, 'x'), std::string(24, 'x')},
        {std::string(23, 'x') + "\xf0\x9f\xa6\x96\xf0\x9f\xa6\x96",
         std::string(23, 'x') + "\xf0\x9f\xa6\x96"},
    };
    for (const auto& [raw, stored] : cases) {
        EXPECT_EQ(sanitizeName(raw), stored) << raw;
        EXPECT_TRUE(isValidUtf8(sanitizeName(raw)));
    }
}

// One row for each way a name could pass for another or paint outside its row.
TEST(Names, CannotImpersonate) {
    const std::string e = "e", acute = "\xcc\x81", grave = "\xcc\x80", circumflex = "\xcc\x82",
                      tilde = "\xcc\x83", eAcute = "\xc3\xa9";
    const std::pair<std::string, std::string> cases[] = {
        // bidirectional overrides, embeddings, isolates and marks
        {"\xe2\x80\xae"
         "ecilA",
         "ecilA"}, // U+202E RIGHT-TO-LEFT OVERRIDE
        {"a\xe2\x80\xaa"
         "b\xe2\x80\xac"
         "c\xe2\x80\xad",
         "abc"}, // U+202A, U+202C, U+202D
        {"\xe2\x81\xa7"
         "Bob\xe2\x81\xa9",
         "Bob"},                              // U+2067 RLI … U+2069 PDI
        {"\xe2\x81\xa6x\xe2\x81\xa8y", "xy"}, // U+2066 LRI, U+2068 FSI
        {"a\xe2\x80\x8e"
         "b\xe2\x80\x8f"
         "c\xd8\x9c",
         "abc"}, // U+200E LRM, U+200F RLM, U+061C ALM
        // zero-width characters, fillers and other default-ignorable code points
        {"Ali\xe2\x80\x8b"
         "ce",
         "Alice"}, // U+200B ZERO WIDTH SPACE
        {"A\xe2\x80\x8cl\xe2\x80\x8di\xe2\x81\xa0"
         "c\xef\xbb\xbf"
         "e",
         "Alice"},                              // ZWNJ, ZWJ, WJ, BOM
        {"Al\xc2\xadice", "Alice"},             // U+00AD SOFT HYPHEN
        {"\xe3\x85\xa4", std::string(kNoName)}, // U+3164 HANGUL FILLER alone
        {"x\xef\xb8\x8f", "x"},                 // U+FE0F VARIATION SELECTOR-16
        // tag characters (U+E0041 TAG LATIN CAPITAL LETTER A, U+E007F CANCEL TAG)
        {"Rex\xf3\xa0\x81\x81\xf3\xa0\x81\xbf", "Rex"},
        // combining marks: composed first, then at most two on one character
        {e + acute, eAcute},
        {e + acute + grave + circumflex + tilde, eAcute + grave},
        {eAcute + grave + circumflex, eAcute + grave}, // a composed accent counts as one
        {"a" + acute + grave + circumflex + "b", "\xc3\xa1" + grave + "b"},
        {[&] {
             std::string many = "Z";
             for (int i = 0; i < 40; ++i) many += acute;
             return many;
         }(),
         "\xc5\xb9" + acute},
        {acute + acute + acute + "x", acute + acute + "x"}, // marks with no character before them
        {"\xe2\x84\xab", "\xc3\x85"},                       // U+212B ANGSTROM SIGN: NFC is U+00C5
        {"\xef\xac\x81", "\xef\xac\x81"}, // U+FB01 "fi" ligature: NFC keeps it (NFKC would not)
        // nothing left to show
        {"", std::string(kNoName)},
        {"   ", std::string(kNoName)},
        {"\xe2\x80\x8b\xe2\x80\x8b", std::string(kNoName)},
        {" \xc2\xa0\xe3\x80\x80\t;", std::string(kNoName)}, // no-break and ideographic spaces, a tab, a ";"
        {"\xe2\x80\xae \xe2\x80\xac", std::string(kNoName)},
        // the cut counts what is left, not what was sent
        {std::string(30, 'x') + "\xe2\x80\x8b", std::string(24, 'x')},
        {[] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += "y\xe2\x80\x8b";
             return s;
         }(),
         std::string(24, 'y')},
    };
    for (const auto& [raw, stored] : cases) {
        std::string got = sanitizeName(raw);
        EXPECT_EQ(got, stored) << raw;
        EXPECT_TRUE(isValidUtf8(got)) << raw;
        EXPECT_EQ(sanitizeName(got), got) << "a stored name is stored unchanged when sent again: " << raw;
    }
}

TEST(Ids, PublicIdIsTheFirstSixteenHexDigitsOfSha256) {
    // SHA-256("abc") = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad
    EXPECT_EQ(publicId("abc"), "ID_ba7816bf8f01cfea");
    // SHA-256("") = e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855
    EXPECT_EQ(publicId(""), "ID_e3b0c44298fc1c14");
    EXPECT_NE(publicId("ID_7"), "ID_7");
}

TEST(Ids, FreshIdsCarry128RandomBits) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        std::string id = newPlayerId();
        ASSERT_EQ(id.size(), 35u);
        ASSERT_TRUE(id.starts_with("ID_"));
        ASSERT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
} // namespace clutch::scores
