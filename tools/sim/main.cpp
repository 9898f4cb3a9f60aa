// clutch-sim: plays the real game headless for many simulated hours on several seeds side
// by side (a process per seed, as many at once as there are cores), and writes a CSV per seed
// with a row per simulated minute, the moments of each run, the plots and a report.
#include "Compare.h"
#include "Report.h"
#include "Rules.h"
#include "Sim.h"
#include "app/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace clutch::sim;

namespace {

// The bounds and defaults in this text are typed by hand. The bounds must agree with kNumberFlags
// below. The defaults are what Options and Config hold when no flag overwrites them, except for
// --jobs, which main works out. Changing one side needs the same change on the other.
const char* kUsage =
    "usage: clutch-sim [options]\n"
    "       clutch-sim compare DIR_A DIR_B --out DIR [--force]\n"
    "\n"
    "Plays Clutch headless with a player policy and writes what happened, a row per\n"
    "simulated minute, to DIR/seed-S.csv; then the plots and DIR/report.html. DIR must be new\n"
    "or empty; DIR/manifest.json says how the run was made and whether it finished.\n"
    "\n"
    "  --hours H              simulated hours per seed, above 0, at most 10000 (default 1)\n"
    "  --seeds N              how many seeds, 1 to 100000 (default 1)\n"
    "  --first-seed S         the first seed, 0 or more; the others follow it (default 1)\n"
    "  --out DIR              where the files go (default sim-out)\n"
    "  --force                clear DIR first when it holds an earlier run\n"
    "  --policy NAME          idle (the autoclicker alone), tapper, greedy, sessions\n"
    "                         (default idle)\n"
    "  --taps-per-second R    how fast tapper, greedy and sessions tap, 0 to 1000 (default 5)\n"
    "  --prestige-gain G      greedy prestiges when the points a prestige adds for good\n"
    "                         reach G times the points of the dinosaurs it gives up, 0 or\n"
    "                         more (default 0.2)\n"
    "  --preset NAME          first-legendary, autoclicker-worth or premium-worth: runs\n"
    "                         what the question needs and prints the answer with its\n"
    "                         interval (8 seeds; 12 h of greedy play for the legendary, 4 h\n"
    "                         for the others, idle for the autoclicker, greedy for the\n"
    "                         premium shop; --hours, --seeds and --policy change them)\n"
    "  --rich                 start from a rich save (31 species x 1000, every achievement)\n"
    "  --no-fast              save to the folder at every change and make every look\n"
    "                         (as the game does), instead of in memory and without looks\n"
    "  --no-plots             CSV files only\n"
    "  --jobs J               seeds run at once, 1 to 1024 (default: the number of cores)\n"
    "  --start-time DAYS      the clock at the start, days since 1970 (default 20000.5)\n"
    "  --assets DIR           the game's pictures (default: as the game finds them)\n"
    "  --rules FILE           play by the rules in FILE (a changed copy of what\n"
    "                         --print-rules prints)\n"
    "  --set PATH=VALUE       change one rule, after --rules (egg.growth=2,\n"
    "                         upgrade_cards.0.base_cost=20: a list's entries by their\n"
    "                         place from 0); may be given again\n"
    "  --print-rules          print the rules the run would play by (the game's own, or\n"
    "                         those of --rules and --set) as JSON, and exit\n"
    "  --help                 this text\n"
    "\n"
    "compare reads two finished runs (any policies) and writes DIR/report.html: both\n"
    "runs' curves with their bands, and the key moments and the end side by side with\n"
    "the difference of the medians and its 90 % interval.\n";

// A number flag: its bounds and whether it must be whole.
struct NumberFlag {
    const char* name;
    // The high bound is inside the range for every flag, while the low one is inside it when
    // lowIncluded is set.
    double low, high;
    // False for --hours, where 0 would simulate nothing: 0 is refused and 0.01 passes.
    bool lowIncluded;
    bool whole;
};

// A seed passes through a double in parseNumber before main casts it to 64 bits. Far beyond this
// bound neighbouring whole numbers share one double, so two different seeds on the command line
// would play the same game.
constexpr double kLargestSeed = 9007199254740992.0; // 2^53: every whole number below is exact

// clang-format off
constexpr NumberFlag kNumberFlags[] = {
    {"--hours",           0, 10000,        false, false},
    {"--seeds",           1, 100000,       true,  true},
    {"--first-seed",      0, kLargestSeed, true,  true},
    {"--taps-per-second", 0, 1000,         true,  false},
    {"--prestige-gain",   0, 1e6,          true,  false},
    {"--jobs",            1, 1024,         true,  true},
    {"--start-time",      0, 1e6,          true,  false},
};
// clang-format on

[[noreturn]] void refuse(const std::string& why) {
    // Exit code 2 stands for a command line that cannot be used, apart from the 1 of a run that
    // starts and fails. Because this does not return, callers use it as a guard and go on with
    // checked values.
    std::fprintf(stderr, "clutch-sim: %s\n", why.c_str());
    std::exit(2);
}

// Returns a finite value inside the flag's bounds, and a whole one where the flag asks for it, so
// main can cast the result to int without losing anything. A null text means that the flag was the
// last argument.
double parseNumber(const NumberFlag& f, const char* text) {
    char* end = nullptr;
    // strtod reads as far as it can and leaves end at the first character it did not use: "1h"
    // stops at the h, and "fast" does not move at all. It also accepts "nan" and "inf", which is
    // why isfinite is checked too.
    const double v = text ? std::strtod(text, &end) : 0;
    if (!text || end == text || *end != 0 || !std::isfinite(v))
        refuse(std::string(f.name) + " needs a finite number" + (text ? std::string(", not ") + text : ""));
    // With --hours, 0 fails because v > 0 is asked; with --seeds, 1 passes because v >= 1 is
    // asked. A value like 1e300 is finite and is caught here by the high bound.
    const bool inRange = (f.lowIncluded ? v >= f.low : v > f.low) && v <= f.high;
    if (!inRange || (f.whole && v != std::floor(v))) {
        char range[128];
        // For --hours 0 the whole line reads "--hours needs a number from 0 (not included) to
        // 10000, not 0". %g keeps six digits, so 1e6 shows as 1e+06.
        std::snprintf(range, sizeof range, "%s%s from %g%s to %g", f.whole ? "a whole number" : "a number",
                      "", f.low, f.lowIncluded ? "" : " (not included)", f.high);
        refuse(std::string(f.name) + " needs " + range + ", not " + text);
    }
    return v;
}

// The rules of --rules FILE (or the game's own) with every --set on them; every fault is a
// line of its own, and the run does not start.
std::shared_ptr<const RuleBook> readRules(const std::string& file, const std::vector<std::string>& sets) {
    // Starting from the complete document lets --set name any rule without a file. A file replaces
    // this document as a whole and is not merged into it, so it has to hold every entry.
    nlohmann::ordered_json doc = rulesDocument();
    if (!file.empty()) {
        auto read = readRulesFile(file);
        if (!read) refuse(read.message());
        doc = std::move(*read);
    }
    // Applied in the order given, each on the result of the one before. The first that setRule
    // turns down ends the program with its message alone, whereas the check of the whole document
    // below can report several faults.
    for (const auto& s : sets)
        if (clutch::Status set = setRule(doc, s); !set) refuse(set.message());
    auto rules = rulesFromDocument(doc);
    if (!rules) {
        // Only names the source in the messages; when a file and --set are both given, the file is
        // named.
        const std::string from = file.empty() ? std::string("--set") : file;
        std::istringstream lines(rules.message());
        // The message holds a fault per line, and each gets the program's prefix, so five faults
        // in a file give five complete lines on stderr.
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "clutch-sim: rules (%s): %s\n", from.c_str(), line.c_str());
        std::exit(2);
    }
    return std::make_shared<const RuleBook>(std::move(*rules));
}

} // namespace

// Arguments are read from left to right into o, and the checks that concern the run as a whole
// wait until the loop has ended, so the order of the flags hardly matters. A repeated flag
// overwrites its earlier value, except --set, which adds up. The exit code is 2 for unusable
// arguments, otherwise that of the chosen command.
int main(int argc, char** argv) {
    Options o;
    // Kept whole, with the program's own path first, because the manifest records how the run was
    // made.
    o.command.assign(argv, argv + argc);
    std::string rulesFile;
    std::vector<std::string> sets;
    bool printRules = false;
    // Recognised as the first argument only; anywhere else the word is an unknown option.
    if (argc >= 2 && std::string(argv[1]) == "compare")
        return runCompare(std::vector<std::string>(argv + 2, argv + argc), o.command);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value, so the loop does not read it as an option. Whatever follows is
        // taken, even with a leading dash: "--first-seed -1" therefore fails on its range and not
        // as an unknown option.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto text = [&]() -> std::string {
            const char* v = next();
            if (!v) refuse(a + " needs a value");
            return v;
        };
        // A flag found in the table does not reach the unknown-option answer, so a new entry in
        // kNumberFlags also needs its own branch below, or its value is read and dropped.
        const auto flag = std::find_if(std::begin(kNumberFlags), std::end(kNumberFlags),
                                       [&](const NumberFlag& f) { return a == f.name; });
        if (flag != std::end(kNumberFlags)) {
            const double v = parseNumber(*flag, next());
            // hoursGiven and seedsGiven keep apart a value the user typed and a default, since a
            // preset brings its own hours and seeds and lets these flags change them.
            if (a == "--hours")
                o.config.hours = v, o.hoursGiven = true;
            else if (a == "--seeds")
                o.seeds = static_cast<int>(v), o.seedsGiven = true;
            else if (a == "--first-seed")
                o.firstSeed = static_cast<std::uint64_t>(v);
            else if (a == "--taps-per-second")
                o.config.tapsPerSecond = v;
            else if (a == "--prestige-gain")
                o.config.prestigeGain = v;
            else if (a == "--jobs")
                o.jobs = static_cast<int>(v);
            else if (a == "--start-time")
                o.config.startTime = v;
        } else if (a == "--out")
            o.out = text();
        else if (a == "--policy")
            o.config.policy = text();
        else if (a == "--preset")
            o.preset = text();
        else if (a == "--assets")
            o.config.assetDir = text();
        else if (a == "--force")
            o.force = true;
        else if (a == "--rich")
            o.config.rich = true;
        else if (a == "--no-fast")
            o.config.fast = false;
        else if (a == "--no-plots")
            o.plots = false;
        else if (a == "--rules")
            rulesFile = text();
        else if (a == "--set")
            sets.push_back(text());
        else if (a == "--print-rules")
            printRules = true;
        else if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "clutch-sim: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    // Rules stay null when neither option is given, and null means the game's own. A file with the
    // same contents still sets them, and such a run keeps a copy of its rules in its folder.
    if (!rulesFile.empty() || !sets.empty()) o.config.rules = readRules(rulesFile, sets);
    // Comes before the checks of policy, folder and pictures, because printing needs none of them.
    if (printRules) {
        std::fputs(rulesText(o.config.rules ? *o.config.rules : RuleBook{}).c_str(), stdout);
        // Output is buffered, so a full disk may show only at the flush. Without this check a
        // rules file cut short could come with exit code 0.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    // This and the next checks run before any output folder is made, so a refused command leaves
    // nothing behind.
    if (!knownPolicy(o.config.policy)) refuse("unknown policy " + o.config.policy);
    if (o.out.empty()) refuse("--out needs a folder");
    if (!o.config.assetDir.empty())
        if (const auto found = clutch::checkPictureFolder(o.config.assetDir); !found) refuse(found.message());
    // parseNumber refuses a --jobs below 1, so a smaller value here means the flag was not given.
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
    if (o.jobs < 1) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // The preset's name is not checked here: runPreset gets all options and its answer is the exit
    // code, also for an unknown name.
    if (!o.preset.empty()) return runPreset(o);
    return runBatch(o, true);
}
