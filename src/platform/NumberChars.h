// Numbers as text without the library's floating-point to_chars and from_chars, which not
// every standard library has (the web build's does not). The text is the same as theirs: the
// shortest digits that read back to the same double, written plainly or with an exponent,
// whichever is shorter (plainly on a tie), and reading accepts exactly what from_chars does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace clutch {

// The shortest text that reads back to v exactly; v must be finite. The library's to_chars
// where it has one, else portableNumberText.
std::string shortestNumberText(double v);
// The same text, made with printf and strtod alone.
std::string portableNumberText(double v);

// The whole of s as a decimal number ("12", "-0.5", "1e+20", "inf"); nothing else: no leading
// plus, blank or hexadecimal. Out of range is no number.
std::optional<double> readNumberText(std::string_view s);

} // namespace clutch
