// Random draws as the game's rules word them: a real draw in [a, b) is uniform over that
// half-open range, and a whole draw from 0 to n takes one of the n + 1 whole numbers with
// equal odds. The World keeps two engines of this kind, seeded apart: one for the rules
// (presses, hatches, drops), one for looks only (wobble, popup offsets, fragment flight),
// so that a change to an effect never changes the outcome of a seeded run.
#pragma once

#include <cstdint>

namespace clutch {

class Random {
  public:
    explicit Random(std::uint64_t seed = 1) { reseed(seed); }

    void reseed(std::uint64_t seed);

    // Uniform real in [a, b). An empty or reversed range gives a.
    double real(double a, double b);

    // Uniform whole number from 0 to n inclusive; n below 0 gives 0.
    std::int64_t whole(std::int64_t n);

    std::uint64_t next();

  private:
    std::uint64_t s_[4];
};

} // namespace clutch
