// Outside input, checked: the form decoder, whole numbers, and player names as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch::scores {

// A request body larger than this is refused before it is read (8 KiB: a message is a few dozen bytes).
constexpr size_t kMaxBodyBytes = 8 * 1024;
// Larger than any message has fields; stops a body of thousands of empty fields from costing work.
constexpr size_t kMaxFormFields = 32;
// Whole numbers above 2^53 - 1 could not be ranked exactly: a Redis sorted set keeps scores as doubles.
constexpr int64_t kMaxWholeNumber = (int64_t{1} << 53) - 1;
// Enough for any real name, short enough for one leaderboard row.
constexpr size_t kMaxNameChars = 24;
// Combining marks kept on one character: enough for any script's accents.
constexpr size_t kMaxMarksPerBase = 2;
// A name with nothing to show: what the leaderboard screen shows in a row no page has filled.
constexpr std::string_view kNoName = "0";

struct FormField {
    std::string name;
    std::string value;
};

struct DecodedForm {
    bool ok = false;
    std::string error; // why the body was refused, fit to show the client (never echoes input)
    std::vector<FormField> fields;

    // The decoded value of the field, or nullptr when absent.
    const std::string* find(std::string_view name) const;
};

// Decodes an application/x-www-form-urlencoded body: fields split on "&", name and value on the
// first "=", "+" as a space, "%XX" as a byte. Refuses a malformed escape, a repeated field name
// (which of two values would count is a guess) and more than kMaxFormFields fields.
DecodedForm decodeForm(std::string_view body);

// Percent-encodes a value for a form body (the inverse of decoding one value).
std::string encodeFormValue(std::string_view value);

// %XX and (when plusIsSpace) '+' decoded into out; false for a malformed escape.
bool percentDecode(std::string_view in, std::string& out, bool plusIsSpace);

// Plain decimal digits only, 0 ..= kMaxWholeNumber; no sign, space or exponent.
std::optional<int64_t> parseWholeNumber(std::string_view text);

// The name as it is stored and served: every ";", line break and control character becomes a
// space (a ";" would split a leaderboard row for every client), bytes that are not UTF-8 become
// U+FFFD, default-ignorable code points (zero-width characters, tags, fillers) and bidirectional
// controls are dropped, the rest is composed (NFC) and each character keeps at most
// kMaxMarksPerBase combining marks; the result is cut to kMaxNameChars characters (code points,
// never mid-character), and a name that is empty or only spaces becomes kNoName.
std::string sanitizeName(std::string_view raw);

// True when text is valid UTF-8 (used by the tests and the fuzz target to check sanitizeName).
bool isValidUtf8(std::string_view text);

} // namespace clutch::scores
