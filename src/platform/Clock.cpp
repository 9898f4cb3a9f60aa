/*
 * Turns the system clock's microseconds since the epoch into days, so 43200 seconds give 0.5.
 */
#include "platform/Clock.h"

#include <chrono>

namespace clutch {

double SystemClock::now() const {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(us) / 1e6 / kSecondsPerDay;
}

} // namespace clutch
