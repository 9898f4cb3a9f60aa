#include "platform/NumberChars.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <version>

namespace clutch {

namespace {
constexpr int kMaxDigits = 17; // enough for every double to read back exactly

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number below 2^53, as most of the game's values are, without the floating-point
// conversion: every whole number there is exact and a unit apart at most from the next, so its
// shortest digits are its own less the trailing zeros. Written plainly, or with the exponent
// when that is shorter ("1e+06"), into out (room for 24 characters); the text's end, or
// nullptr for any other number (and for -0).
char* wholeNumberChars(double v, char* out) {
    constexpr double kExactWhole = 9007199254740992.0; // 2^53
    if (!(std::fabs(v) < kExactWhole) || v != std::trunc(v) || (v == 0 && std::signbit(v))) return nullptr;
    auto u = static_cast<unsigned long long>(std::fabs(v));
    char digits[20]; // the last digit first
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0) *out++ = '-';
    int zeros = 0;
    while (zeros < n - 1 && digits[zeros] == '0') ++zeros;
    const int significant = n - zeros;
    // "d.ddde+XX": below 2^53 the exponent has two digits.
    const int exponentLength = significant + (significant > 1 ? 1 : 0) + 4;
    if (n <= exponentLength) {
        for (int i = n; i-- > 0;) *out++ = digits[i];
        return out;
    }
    *out++ = digits[n - 1];
    if (significant > 1) *out++ = '.';
    for (int i = n - 1; i-- > zeros;) *out++ = digits[i];
    const int exponent = n - 1;
    *out++ = 'e';
    *out++ = '+';
    *out++ = static_cast<char>('0' + exponent / 10);
    *out++ = static_cast<char>('0' + exponent % 10);
    return out;
}
} // namespace

std::string shortestNumberText(double v) {
    char whole[24];
    if (char* end = wholeNumberChars(v, whole)) return std::string(whole, end);
#if defined(__cpp_lib_to_chars)
    // Where the library has it, its to_chars writes the same text at a fraction of the cost
    // (the save files write every number of a table at each change).
    char buf[128];
    if (const auto res = std::to_chars(buf, buf + sizeof buf, v); res.ec == std::errc())
        return std::string(buf, res.ptr);
#endif
    return portableNumberText(v);
}

std::string portableNumberText(double v) {
    const bool negative = std::signbit(v);
    const std::string sign = negative ? "-" : "";
    if (v == 0) return sign + "0";
    // The fewest significant digits that read back to v, in the exponent form "d.ddde+XX".
    char sci[64];
    for (int digits = 1; digits <= kMaxDigits; ++digits) {
        std::snprintf(sci, sizeof sci, "%.*e", digits - 1, std::fabs(v));
        if (std::strtod(sci, nullptr) == std::fabs(v)) break;
    }
    const std::string s = sci;
    const size_t e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (isDigit(s[i])) digits += s[i];
    const int n = static_cast<int>(digits.size());

    std::string plain;
    if (exponent >= n - 1) {
        // A whole number is written with all its digits, as printf's "%.0f" does, not padded
        // with zeros (1e16 + 2 is "10000000000000002", though "1e+16" would read back too).
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", std::fabs(v));
        plain = whole;
    } else if (exponent >= 0) {
        plain = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<size_t>(exponent + 1));
    } else {
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return sign + (plain.size() <= s.size() ? plain : s);
}

std::optional<double> readNumberText(std::string_view s) {
    // from_chars takes an optional minus, then digits with an optional point and exponent,
    // or "inf", "infinity", "nan"; strtod takes more (blanks, a plus, hexadecimal), so those
    // are turned away first.
    size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i >= s.size()) return std::nullopt;
    const char c = s[i];
    const bool word = c == 'i' || c == 'I' || c == 'n' || c == 'N';
    if (!word && !isDigit(c) && c != '.') return std::nullopt;
    if (!word && s.find_first_of("xXpP", i) != std::string_view::npos) return std::nullopt;
    if (c == '.' && (i + 1 >= s.size() || !isDigit(s[i + 1]))) return std::nullopt;
    const std::string text(s);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return std::nullopt; // out of range, as from_chars says
    return v;
}

} // namespace clutch
