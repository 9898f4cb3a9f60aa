// clutch-sim: plays the real game headless for many simulated hours on several seeds side
// by side (a process per seed, as many at once as there are cores), and writes a CSV per seed
// with a row per simulated minute, the moments of each run, the plots and a report.
#include "Report.h"
#include "Sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace clutch::sim;

namespace {

const char* kUsage =
    "usage: clutch-sim [options]\n"
    "\n"
    "Plays Clutch headless with a player policy and writes what happened, a row per\n"
    "simulated minute, to DIR/seed-S.csv; then the plots and DIR/report.html.\n"
    "\n"
    "  --hours H              simulated hours per seed (default 1)\n"
    "  --seeds N              how many seeds (default 1)\n"
    "  --first-seed S         the first seed; the others follow it (default 1)\n"
    "  --out DIR              where the files go (default sim-out)\n"
    "  --policy NAME          idle (the autoclicker alone), tapper, greedy, sessions\n"
    "                         (default idle)\n"
    "  --taps-per-second R    how fast tapper, greedy and sessions tap (default 5)\n"
    "  --prestige-gain G      greedy prestiges when the points a prestige adds for good\n"
    "                         reach G times the points of the dinosaurs it gives up\n"
    "                         (default 0.2)\n"
    "  --preset NAME          first-legendary, autoclicker-worth or premium-worth: runs\n"
    "                         what the question needs and prints the answer (8 seeds;\n"
    "                         12 h of greedy play for the legendary, 4 h for the others,\n"
    "                         idle for the autoclicker, greedy for the premium shop;\n"
    "                         --hours, --seeds and --policy change them)\n"
    "  --rich                 start from a rich save (31 species x 1000, every achievement)\n"
    "  --no-fast              save to the folder at every change and make every look\n"
    "                         (as the game does), instead of in memory and without looks\n"
    "  --no-plots             CSV files only\n"
    "  --jobs J               seeds run at once (default: the number of cores)\n"
    "  --start-time DAYS      the clock at the start, days since 1970 (default 20000.5)\n"
    "  --help                 this text\n";

bool number(const char* s, double& out) {
    char* end = nullptr;
    out = std::strtod(s, &end);
    return end && *end == 0 && end != s;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](double& out) {
            if (i + 1 >= argc || !number(argv[i + 1], out)) {
                std::fprintf(stderr, "clutch-sim: %s needs a number\n", a.c_str());
                std::exit(2);
            }
            ++i;
        };
        auto text = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "clutch-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        double v = 0;
        if (a == "--hours")
            value(o.config.hours), o.hoursGiven = true;
        else if (a == "--seeds")
            value(v), o.seeds = static_cast<int>(v), o.seedsGiven = true;
        else if (a == "--first-seed")
            value(v), o.firstSeed = static_cast<std::uint64_t>(v);
        else if (a == "--out")
            o.out = text();
        else if (a == "--policy")
            o.config.policy = text();
        else if (a == "--taps-per-second")
            value(o.config.tapsPerSecond);
        else if (a == "--prestige-gain")
            value(o.config.prestigeGain);
        else if (a == "--preset")
            o.preset = text();
        else if (a == "--rich")
            o.config.rich = true;
        else if (a == "--no-fast")
            o.config.fast = false;
        else if (a == "--no-plots")
            o.plots = false;
        else if (a == "--jobs")
            value(v), o.jobs = static_cast<int>(v);
        else if (a == "--start-time")
            value(o.config.startTime);
        else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "clutch-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (!knownPolicy(o.config.policy)) {
        std::fprintf(stderr, "clutch-sim: unknown policy %s\n", o.config.policy.c_str());
        return 2;
    }
    if (o.seeds < 1 || o.config.hours <= 0) {
        std::fprintf(stderr, "clutch-sim: --seeds and --hours must be above 0\n");
        return 2;
    }
    if (o.jobs < 1) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (!o.preset.empty()) return runPreset(o);
    return runBatch(o, true);
}
