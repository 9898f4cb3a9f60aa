// The Date header's value.
#include "HttpDate.h"

#include <array>
#include <cstdio>

namespace clutch::scores {

// Formats a time from fixed English names, whatever the locale, and keeps the current second's
// text per thread so that calls within one second share it.
std::string httpDate(std::time_t seconds) {
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[40];
    int n = std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[t.tm_wday % 7],
                          t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(text, n > 0 ? static_cast<size_t>(n) : 0);
}

std::string_view currentHttpDate(std::time_t* second) {
    thread_local std::time_t shown = -1;
    thread_local std::string text;
    std::time_t now = std::time(nullptr);
    // A clock set back also makes the text anew.
    if (now != shown) {
        text = httpDate(now);
        shown = now;
    }
    if (second) *second = shown;
    // The view points into this thread's string, so it holds only until a later call here finds
    // another second.
    return text;
}

} // namespace clutch::scores
