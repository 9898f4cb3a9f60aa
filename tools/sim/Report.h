// Running a batch of seeds side by side, the plots and the report of a batch, and the
// presets that answer a designer's questions in a sentence.
#pragma once

#include "Sim.h"

#include <cstdint>
#include <string>
#include <vector>

namespace clutch::sim {

struct Options {
    Config config;
    int seeds = 1;
    std::uint64_t firstSeed = 1;
    std::string out = "sim-out";
    std::string preset;
    bool plots = true;
    int jobs = 0;
    bool hoursGiven = false, seedsGiven = false; // else a preset picks its own
};

// Runs every seed (a process each, `jobs` at once), writes DIR/seed-S.csv and
// DIR/events-S.csv, prints the rate, and draws the plots. 0 when every seed ran.
int runBatch(const Options& o, bool verbose);

// Reads back what runBatch wrote.
std::vector<Result> readBatch(const Options& o);

int runPreset(Options o);

// The median and the spread (lowest, highest) of some values.
struct Spread {
    double median = 0, low = 0, high = 0;
    int count = 0;
};
Spread spreadOf(std::vector<double> v);

} // namespace clutch::sim
