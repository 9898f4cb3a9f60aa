// The Date header's value: the time in the fixed form HTTP asks for ("Sun, 06 Nov 1994 08:49:37
// GMT"), made once a second per thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace clutch::scores {

// The fixed form of a time in whole seconds since 1970 (UTC), 29 characters.
std::string httpDate(std::time_t seconds);

// The current second's, kept per thread and made again when the second changes; *second is set to
// the second it shows (so that a reply head made from it can tell when it is out of date).
std::string_view currentHttpDate(std::time_t* second = nullptr);

} // namespace clutch::scores
