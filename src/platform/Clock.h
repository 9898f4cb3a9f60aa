// The clock: time stamps are real numbers of days since 1970-01-01 UTC, the time of day
// being the fraction. The system clock serves the game; a manual clock serves tests and
// the headless driver, which advances it by one step's worth of time every step.
#pragma once

namespace clutch {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kMinutesPerDay = 1440.0;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual double now() const = 0; // days
};

class SystemClock final : public Clock {
  public:
    double now() const override;
};

class ManualClock final : public Clock {
  public:
    explicit ManualClock(double days = 20000.0) : now_(days) {}
    double now() const override { return now_; }
    void set(double days) { now_ = days; }
    void advanceSeconds(double seconds) { now_ += seconds / kSecondsPerDay; }

  private:
    double now_;
};

inline double minutesBetween(double from, double to) {
    return (to - from) * kMinutesPerDay;
}
inline double secondsBetween(double from, double to) {
    return (to - from) * kSecondsPerDay;
}

} // namespace clutch
