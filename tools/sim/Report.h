// Running a batch of seeds side by side, the plots and the report of a batch, and the
// presets that answer a designer's questions in a sentence, with the spread behind it.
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
    bool force = false; // clear a folder that holds an earlier run
    int jobs = 0;
    bool hoursGiven = false, seedsGiven = false; // else a preset picks its own
    std::vector<std::string> command;            // the command line, for the manifest
};

// Runs every seed (a process each, `jobs` at once) into a fresh run folder: DIR/manifest.json,
// DIR/seed-S.csv and DIR/events-S.csv; prints the rate, and draws the plots and the report.
// 0 when every seed ran and every file was written; 1 (with one line on stderr) otherwise.
int runBatch(const Options& o, bool verbose);

// Reads back what runBatch wrote; fails naming the file that is missing or damaged.
clutch::Result<std::vector<Result>> readBatch(const Options& o);

int runPreset(Options o);

// The median and the spread of some values: p10 and p90 (linear between the sorted values),
// the lowest and the highest, and how many values there were.
struct Spread {
    double median = 0, p10 = 0, p90 = 0, low = 0, high = 0;
    int count = 0;
};
Spread spreadOf(std::vector<double> v);

// The median with its 90 % bootstrap interval over the seeds (resampled with a fixed seed,
// so that the same values give the same interval).
struct Interval {
    double median = 0, low = 0, high = 0;
    int count = 0;
};
Interval medianInterval(const std::vector<double>& v);

// The difference of two medians (b - a) with its 90 % bootstrap interval, each side resampled
// on its own.
Interval differenceInterval(const std::vector<double>& a, const std::vector<double>& b);

// The bands' data as the plots read it: a line per minute with the hours, the seeds behind
// the point, then p10, median and p90 of the gold and of the total points. The flags say
// whether any value is above 0 (a log scale has nothing to draw otherwise).
// The report's paragraph on the rules a run played by: the game's own, or the changes.
std::string rulesParagraph(const std::vector<std::string>& changed);

std::string bandText(const std::vector<Result>& runs, bool& anyGold, bool& anyPoints);

// Text for the reports: a number as a reader wants it, hours as minutes or hours, "3 seeds",
// and text made safe for a page.
std::string fmt(double v);
std::string duration(double hours);
std::string seedsText(int n);
std::string html(const std::string& s);

// Below this many seeds an interval is too rough to trust, and the answer says so.
inline constexpr int kStableSeeds = 20;

} // namespace clutch::sim
