#include "Report.h"

#include "stats/Catalogue.h"
#include "stats/Upgrades.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace clutch::sim {

namespace fs = std::filesystem;

namespace {

fs::path csvOf(const Options& o, std::uint64_t seed) {
    return fs::path(o.out) / ("seed-" + std::to_string(seed) + ".csv");
}
fs::path eventsOf(const Options& o, std::uint64_t seed) {
    return fs::path(o.out) / ("events-" + std::to_string(seed) + ".csv");
}

// One seed in a child process: the World keeps nothing shared with the other seeds.
pid_t startSeed(const Options& o, std::uint64_t seed) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    Config c = o.config;
    c.dataDir = fs::path(o.out) / "saves" / ("seed-" + std::to_string(seed));
    fs::remove_all(c.dataDir);
    Result r = runSeed(c, seed);
    if (!r.error.empty()) {
        std::fprintf(stderr, "clutch-sim: seed %llu: %s\n", static_cast<unsigned long long>(seed),
                     r.error.c_str());
        std::fflush(stderr);
        ::_exit(1);
    }
    writeCsv(r, csvOf(o, seed));
    writeEvents(r, eventsOf(o, seed));
    // The rate of this seed, read by the parent from the file's last line.
    std::ofstream(fs::path(o.out) / ("rate-" + std::to_string(seed) + ".txt"))
        << r.seconds << ' ' << r.steps << ' ' << (r.rows.empty() ? 0 : r.rows.back().hours) << '\n';
    std::fflush(nullptr);
    ::_exit(0);
}

std::string fmt(double v) {
    char buf[64];
    if (v != 0 && (std::abs(v) >= 1e6 || std::abs(v) < 0.01))
        std::snprintf(buf, sizeof buf, "%.3g", v);
    else if (std::abs(v) >= 100)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Hours as a reader wants them: minutes below an hour.
std::string duration(double hours) {
    char buf[64];
    if (hours < 1)
        std::snprintf(buf, sizeof buf, "%.0f min", hours * 60);
    else
        std::snprintf(buf, sizeof buf, "%.1f h", hours);
    return buf;
}

std::string spreadText(const Spread& s, std::string (*f)(double)) {
    return f(s.median) + " (from " + f(s.low) + " to " + f(s.high) + " over " + std::to_string(s.count) +
           " seed" + (s.count == 1 ? "" : "s") + ")";
}

std::string upgradeName(int index) {
    const UpgradeCard* c = upgradeCard(index);
    return c ? std::string(c->title).substr(0, c->title.size() - 3) : "upgrade " + std::to_string(index);
}

// ---------------------------------------------------------------- plots

// The row of an upgrade's card in the shop's card table.
int upgradeRow(int index) {
    for (size_t row = 0; row < kUpgradeCards.size(); ++row)
        if (kUpgradeCards[row].index == index) return static_cast<int>(row);
    return -1;
}

void writeData(const fs::path& dir, const std::vector<Result>& runs) {
    size_t rows = 0;
    for (const auto& r : runs) rows = std::max(rows, r.rows.size());
    std::ofstream band(dir / "band.dat");
    band << "# hours gold(median low high) totalpoints(median low high)\n";
    for (size_t i = 0; i < rows; ++i) {
        std::vector<double> gold, points;
        double hours = 0;
        for (const auto& r : runs)
            if (i < r.rows.size()) {
                hours = r.rows[i].hours;
                gold.push_back(r.rows[i].gold);
                points.push_back(r.rows[i].totalpoints);
            }
        const Spread g = spreadOf(gold), p = spreadOf(points);
        band << hours << ' ' << g.median << ' ' << g.low << ' ' << g.high << ' ' << p.median << ' ' << p.low
             << ' ' << p.high << '\n';
    }

    std::map<double, std::vector<double>> eggs;
    std::map<int, std::vector<double>> unlocks;
    std::ofstream prestiges(dir / "prestige.dat"), upgrades(dir / "upgrades.dat");
    prestiges << "# hours seed species\n";
    upgrades << "# hours upgrade-row seed\n";
    for (size_t k = 0; k < runs.size(); ++k) {
        for (const auto& e : runs[k].events) {
            if (e.kind == "eggsize")
                eggs[e.what].push_back(e.hours);
            else if (e.kind == "achievement")
                unlocks[static_cast<int>(e.what)].push_back(e.hours);
            else if (e.kind == "prestige")
                prestiges << e.hours << ' ' << runs[k].seed << ' ' << e.what << '\n';
            else if (e.kind == "upgrade")
                upgrades << e.hours << ' ' << upgradeRow(static_cast<int>(e.what)) << ' ' << runs[k].seed
                         << '\n';
        }
    }
    std::ofstream egg(dir / "eggsize.dat");
    egg << "# clicks median-hours low high seeds\n";
    for (auto& [size, hours] : eggs) {
        const Spread s = spreadOf(hours);
        egg << size << ' ' << s.median << ' ' << s.low << ' ' << s.high << ' ' << s.count << '\n';
    }
    std::ofstream ach(dir / "achievements.dat");
    ach << "# achievement median-hours low high seeds\n";
    for (auto& [index, hours] : unlocks) {
        const Spread s = spreadOf(hours);
        ach << index << ' ' << s.median << ' ' << s.low << ' ' << s.high << ' ' << s.count << '\n';
    }
}

// The y axis labels of the upgrade plot: the shop's names, a row each.
std::string upgradeTics() {
    std::string t = "set ytics (";
    for (size_t row = 0; row < kUpgradeCards.size(); ++row)
        t += (row ? ", \"" : "\"") + upgradeName(kUpgradeCards[row].index) + "\" " + std::to_string(row);
    return t + ")\n";
}

// A plot of points, or a note that there were none.
std::string pointsOrNote(const fs::path& dir, const char* data, const std::string& plot, const char* none) {
    std::ifstream in(dir / data);
    std::string line;
    bool any = false;
    while (!any && std::getline(in, line)) any = !line.empty() && line[0] != '#';
    if (any) return "plot " + plot + "\n";
    return std::string("set label 1 '") + none +
           "' at graph 0.5, graph 0.5 center\nplot NaN notitle\nunset label 1\n";
}

bool drawPlots(const fs::path& dir, const std::string& title, int seeds, double hours) {
    const std::string n = std::to_string(seeds) + " seed" + (seeds == 1 ? "" : "s");
    std::ofstream g(dir / "plots.gp");
    g << "set terminal pngcairo size 1000,600 font 'DejaVu Sans,12'\n"
         "set grid\nset key top left\nset datafile commentschars '#'\n"
      << "set xrange [0:" << hours
      << "]\n"
      // gold and total points
      << "set output 'gold.png'\nset title 'Gold held — " << title << "'\n"
      << "set xlabel 'simulated time (hours)'\nset ylabel 'gold (log scale)'\nset logscale y\n"
      << "plot 'band.dat' using 1:3:4 with filledcurves lc rgb '#f5d77a' title 'lowest to highest of " << n
      << "', '' using 1:2 with lines lw 2 lc rgb '#b8860b' title 'median'\n"
      << "set output 'points.png'\nset title 'Total points — " << title
      << "'\nset ylabel 'total points (log scale)'\n"
      << "plot 'band.dat' using 1:6:7 with filledcurves lc rgb '#b7d7f0' title 'lowest to highest of " << n
      << "', '' using 1:5 with lines lw 2 lc rgb '#1f5f99' title 'median'\n"
      << "unset logscale y\n"
      // egg sizes
      << "set output 'eggsize.png'\nset title 'Time to reach each egg size — " << title << "'\n"
      << "set xlabel 'egg size (clicks, log scale)'\nset ylabel 'simulated time (hours)'\nset logscale x\n"
      << "set xrange [*:*]\nset yrange [0:*]\n"
      << pointsOrNote(
             dir, "eggsize.dat",
             "'eggsize.dat' using 1:2:3:4 with yerrorlines lw 2 pt 7 title 'median, bars: lowest to highest'",
             "no egg reached 100 clicks")
      << "unset logscale x\nset xrange [0:" << hours
      << "]\nset key below\n"
      // prestiges
      << "set output 'prestige.png'\nset title 'Prestiges — " << title << "'\n"
      << "set xlabel 'simulated time (hours)'\nset ylabel 'seed'\nset ytics 1\nset yrange [0.5:" << seeds
      << ".5]\n"
      << pointsOrNote(dir, "prestige.dat",
                      "'prestige.dat' using 1:2 with points pt 9 ps 2 title 'a prestige'",
                      "no prestige in these runs")
      // achievements
      << "set output 'achievements.png'\nset title 'When each achievement unlocks — " << title << "'\n"
      << "set ylabel 'achievement (0-39, five tiers a group)'\nset yrange [-1:40]\nset ytics 5\n"
      << pointsOrNote(dir, "achievements.dat",
                      "'achievements.dat' using 2:1:3:4 with xerrorbars pt 7 title 'median of the seeds that "
                      "unlock it, bars: earliest to latest'",
                      "no achievement unlocked")
      // upgrades
      << "set output 'upgrades.png'\nset title 'Upgrade levels bought — " << title << "'\n"
      << "set ylabel ''\nset yrange [-0.5:" << kUpgradeCards.size() - 0.5 << "]\n"
      << upgradeTics()
      << pointsOrNote(dir, "upgrades.dat",
                      "'upgrades.dat' using 1:2 with points pt 7 ps 0.4 title 'a level bought, any seed'",
                      "no upgrade bought");
    g.close();
    const std::string cmd = "cd '" + dir.string() + "' && gnuplot plots.gp 2> plots.log";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "clutch-sim: gnuplot failed (see %s)\n", (dir / "plots.log").c_str());
        return false;
    }
    return true;
}

void writeHtml(const fs::path& dir, const Options& o, const std::vector<Result>& runs) {
    std::vector<double> gold, points, prestiges, achievements;
    for (const auto& r : runs)
        if (!r.rows.empty()) {
            gold.push_back(r.rows.back().gold);
            points.push_back(r.rows.back().totalpoints);
            prestiges.push_back(r.rows.back().prestiges);
            achievements.push_back(r.rows.back().achievements);
        }
    std::ofstream h(dir / "report.html");
    h << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Clutch economy: " << o.config.policy
      << "</title>\n<style>body{font-family:'DejaVu Sans',sans-serif;max-width:1040px;margin:1em "
         "auto;color:#222}"
         "img{width:49%;border:1px solid #ccc}table{border-collapse:collapse}td,th{padding:2px "
         "10px;text-align:"
         "right;border-bottom:1px solid #ddd}</style></head><body>\n"
      << "<h1>Clutch economy: policy " << o.config.policy << "</h1>\n<p>" << runs.size() << " seeds from "
      << o.firstSeed << ", " << o.config.hours << " simulated hours each"
      << (o.config.policy == "idle" ? "" : ", " + fmt(o.config.tapsPerSecond) + " taps per second")
      << (o.config.rich ? ", from a rich save" : "") << ". At the end (median, lowest to highest):</p>\n"
      << "<table><tr><th></th><th>median</th><th>lowest</th><th>highest</th></tr>\n";
    auto row = [&](const char* name, const std::vector<double>& v) {
        const Spread s = spreadOf(v);
        h << "<tr><th>" << name << "</th><td>" << fmt(s.median) << "</td><td>" << fmt(s.low) << "</td><td>"
          << fmt(s.high) << "</td></tr>\n";
    };
    row("gold", gold);
    row("total points", points);
    row("prestiges", prestiges);
    row("achievements", achievements);
    h << "</table>\n";
    for (const char* png : {"gold", "points", "eggsize", "prestige", "achievements", "upgrades"})
        h << "<a href=\"" << png << ".png\"><img src=\"" << png << ".png\" alt=\"" << png << "\"></a>\n";
    h << "<p>One CSV per seed (seed-S.csv, a row per simulated minute) and the moments of each run "
         "(events-S.csv) lie beside this page.</p>\n</body></html>\n";
}

} // namespace

Spread spreadOf(std::vector<double> v) {
    Spread s;
    s.count = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

std::vector<Result> readBatch(const Options& o) {
    std::vector<Result> out;
    for (int k = 0; k < o.seeds; ++k) {
        Result r;
        r.seed = o.firstSeed + static_cast<std::uint64_t>(k);
        readCsv(csvOf(o, r.seed), r);
        readEvents(eventsOf(o, r.seed), r);
        std::ifstream rate(fs::path(o.out) / ("rate-" + std::to_string(r.seed) + ".txt"));
        double hours = 0;
        rate >> r.seconds >> r.steps >> hours;
        out.push_back(std::move(r));
    }
    return out;
}

int runBatch(const Options& o, bool verbose) {
    fs::create_directories(o.out);
    const auto start = std::chrono::steady_clock::now();
    std::map<pid_t, std::uint64_t> running;
    bool ok = true;
    auto reap = [&]() {
        int status = 0;
        const pid_t pid = ::wait(&status);
        if (pid <= 0) return;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "clutch-sim: seed %llu failed\n",
                         static_cast<unsigned long long>(running[pid]));
            ok = false;
        }
        running.erase(pid);
    };
    for (int k = 0; k < o.seeds; ++k) {
        while (static_cast<int>(running.size()) >= o.jobs) reap();
        const std::uint64_t seed = o.firstSeed + static_cast<std::uint64_t>(k);
        const pid_t pid = startSeed(o, seed);
        if (pid < 0) {
            std::perror("clutch-sim: fork");
            return 1;
        }
        running[pid] = seed;
    }
    while (!running.empty()) reap();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return 1;

    const auto runs = readBatch(o);
    double slowest = 0;
    for (const auto& r : runs) slowest = std::max(slowest, r.seconds);
    const double simulated = o.config.hours * 3600;
    if (verbose) {
        std::printf(
            "%d seed%s x %g h of %s in %.2f s: %.0fx real time per seed (slowest seed %.2f s), %.0fx for the "
            "batch\n",
            o.seeds, o.seeds == 1 ? "" : "s", o.config.hours, o.config.policy.c_str(), wall,
            simulated / std::max(slowest, 1e-9), slowest, simulated * o.seeds / std::max(wall, 1e-9));
    }
    if (o.plots) {
        writeData(o.out, runs);
        std::string title = o.config.policy + ", " + std::to_string(o.seeds) + " seeds";
        if (!drawPlots(o.out, title, o.seeds, o.config.hours)) return 1;
        writeHtml(o.out, o, runs);
        if (verbose) std::printf("report: %s\n", (fs::path(o.out) / "report.html").c_str());
    }
    return 0;
}

// ---------------------------------------------------------------- presets

namespace {

constexpr double kFirstLegendaryHours = 12;
constexpr double kWorthHours = 4;
constexpr int kPresetSeeds = 8;
constexpr int kAutoclickInterval = 2;

std::vector<double> finalPoints(const std::vector<Result>& runs) {
    std::vector<double> v;
    for (const auto& r : runs)
        if (!r.rows.empty()) v.push_back(r.rows.back().totalpoints);
    return v;
}

std::vector<double> finalGold(const std::vector<Result>& runs) {
    std::vector<double> v;
    for (const auto& r : runs)
        if (!r.rows.empty()) v.push_back(r.rows.back().gold);
    return v;
}

// Per seed, what the variant made over what the plain run made.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> v;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (b[i] > 0) v.push_back(a[i] / b[i]);
    return v;
}

std::string times(double x) {
    return fmt(x) + "x";
}
std::string gems(double x) {
    return std::to_string(static_cast<long long>(x));
}

std::vector<Result> batch(Options o, const std::string& sub) {
    o.out = (fs::path(o.out) / sub).string();
    o.plots = false;
    if (runBatch(o, false) != 0) return {};
    return readBatch(o);
}

} // namespace

int runPreset(Options o) {
    if (!o.seedsGiven) o.seeds = kPresetSeeds;
    if (o.preset == "first-legendary") {
        if (o.config.policy == "idle") o.config.policy = "greedy";
        if (!o.hoursGiven) o.config.hours = kFirstLegendaryHours;
        const auto runs = batch(o, "first-legendary");
        if (runs.empty()) return 1;
        std::vector<double> when;
        for (const auto& r : runs)
            for (const auto& e : r.events)
                if (e.kind == "species" && dinoRarity(static_cast<int>(e.what)) == kRarityLegendary) {
                    when.push_back(e.hours);
                    break;
                }
        const int none = static_cast<int>(runs.size() - when.size());
        if (when.empty()) {
            std::printf("No seed found a legendary dinosaur within %s of %s play (%d seeds).\n",
                        duration(o.config.hours).c_str(), o.config.policy.c_str(), o.seeds);
        } else {
            std::printf("Playing %s, the first legendary dinosaur comes after %s%s.\n",
                        o.config.policy.c_str(), spreadText(spreadOf(when), duration).c_str(),
                        none ? (", and " + std::to_string(none) + " seeds had none within " +
                                duration(o.config.hours))
                                   .c_str()
                             : "");
        }
        return 0;
    }
    if (o.preset == "autoclicker-worth" || o.preset == "premium-worth") {
        if (!o.hoursGiven) o.config.hours = kWorthHours;
        const bool autoclicker = o.preset == "autoclicker-worth";
        if (!autoclicker && o.config.policy == "idle") o.config.policy = "greedy"; // the shop needs a buyer
        o.config.buysPremium = false; // each upgrade alone against none
        const auto plain = batch(o, "plain");
        if (plain.empty()) return 1;
        const auto base = autoclicker ? finalGold(plain) : finalPoints(plain);
        std::vector<int> which = autoclicker
                                     ? std::vector<int>{kAutoclickInterval}
                                     : std::vector<int>(kPremiumUpgrades.begin(), kPremiumUpgrades.end());
        for (int index : which) {
            Options v = o;
            v.config.boughtAtStart = {{index, 1}};
            const auto bought = batch(v, "with-" + std::to_string(index));
            if (bought.empty()) return 1;
            const auto gain = ratios(autoclicker ? finalGold(bought) : finalPoints(bought), base);
            std::printf(
                "Buying %s 1 for %s gems at the start gives %s the %s of a game without it after %s of %s "
                "play.\n",
                upgradeName(index).c_str(), gems(upgradePrice(index, 0)).c_str(),
                spreadText(spreadOf(gain), times).c_str(), autoclicker ? "gold" : "total points",
                duration(o.config.hours).c_str(), o.config.policy.c_str());
        }
        return 0;
    }
    std::fprintf(stderr,
                 "clutch-sim: unknown preset %s (first-legendary, autoclicker-worth, premium-worth)\n",
                 o.preset.c_str());
    return 2;
}

} // namespace clutch::sim
