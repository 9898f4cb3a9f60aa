// Comparing protocol words (header names, transfer codings) without case, in ASCII only: no
// locale is asked, as HTTP's names are ASCII and this runs for every header of every request.
#pragma once

#include <cstddef>
#include <string_view>

namespace clutch::scores {

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

} // namespace clutch::scores
