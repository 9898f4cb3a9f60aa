/*
 * Runs the seeds of a simulation as separate worker processes and turns what they leave on disk
 * into gnuplot plots, an HTML page and printed answers. A batch goes through fixed stages:
 * startRun prepares the folder and a manifest marked running, each worker writes its seed's files,
 * the parent reads them back with readBatch, and the manifest gets its final status last. The
 * plots and the page both reduce values across seeds with spreadOf, whose NaN for an empty list is
 * shown as a dash by the formatters. Presets run several such batches in subfolders and compare
 * their final rows, using bootstrap intervals to say how firm a median is.
 */
#include "Report.h"

#include "Moments.h"
#include "Output.h"
#include "Rules.h"
#include "stats/Catalogue.h"
#include "stats/Upgrades.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace clutch::sim {

namespace fs = std::filesystem;

namespace {

// A seed's results reach the parent only through files, since a forked worker's memory is its own.
// The worker writes and readBatch reads through these three functions, so a changed name changes
// for both; the page's closing text also names seed-S.csv and events-S.csv.
fs::path csvOf(const Options& o, std::uint64_t seed) {
    return fs::path(o.out) / ("seed-" + std::to_string(seed) + ".csv");
}
fs::path eventsOf(const Options& o, std::uint64_t seed) {
    return fs::path(o.out) / ("events-" + std::to_string(seed) + ".csv");
}
fs::path rateOf(const Options& o, std::uint64_t seed) {
    return fs::path(o.out) / ("rate-" + std::to_string(seed) + ".txt");
}

// One seed, in a worker process: the World keeps nothing shared with the other seeds.
int seedWork(const Options& o, std::uint64_t seed) {
    Config c = o.config;
    // Each seed saves into its own folder, so workers running at the same time do not write over
    // each other's saves.
    c.dataDir = fs::path(o.out) / "saves" / ("seed-" + std::to_string(seed));
    Result r = runSeed(c, seed);
    // From here each step runs only while the status is good, so the first failure is the one
    // reported and no later file is written after it.
    Status s = r.error.empty() ? Status{} : Status{Failure{r.error}};
    if (s) s = writeCsv(r, csvOf(o, seed));
    if (s) s = writeEvents(r, eventsOf(o, seed));
    // The rate of this seed, read back by the parent.
    if (s) s = writeFile(rateOf(o, seed), std::to_string(r.seconds) + ' ' + std::to_string(r.steps) + '\n');
    // The parent learns only that the worker's exit code was not 0, so the reason has to be
    // printed here, in the child.
    if (!s) {
        std::fprintf(stderr, "clutch-sim: seed %llu: %s\n", static_cast<unsigned long long>(seed),
                     s.message().c_str());
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- plots

// The row of an upgrade's card in the shop's card table.
int upgradeRow(int index) {
    // The row is the position in the table, not the upgrade's index: upgradeTics labels the axis
    // by the same rows, so points and labels line up. An index without a card gives -1, which lies
    // below the plot's range starting at -0.5.
    for (size_t row = 0; row < kUpgradeCards.size(); ++row)
        if (kUpgradeCards[row].index == index) return static_cast<int>(row);
    return -1;
}

// Filled by writeData and read by drawPlots, which draws a note in place of each plot whose flag
// is still false.
struct PlotData {
    bool anyGold = false, anyPoints = false; // a value above 0 to draw on a log scale
    bool anyEggs = false, anyPrestiges = false, anyAchievements = false, anyUpgrades = false;
};

} // namespace

// Makes the text of band.dat, a line per row index across all runs. The flags are only ever raised
// here, never cleared, so the caller must pass them in as false.
std::string bandText(const std::vector<Result>& runs, bool& anyGold, bool& anyPoints) {
    // The longest run sets the number of lines. A shorter run drops out of the later ones, and the
    // seeds column then shows the smaller count.
    size_t rows = 0;
    for (const auto& r : runs) rows = std::max(rows, r.rows.size());
    std::ostringstream band;
    band << "# hours seeds gold(p10 median p90) totalpoints(p10 median p90)\n";
    for (size_t i = 0; i < rows; ++i) {
        std::vector<double> gold, points;
        double hours = 0;
        for (const auto& r : runs)
            if (i < r.rows.size()) {
                // Rows are matched by index, not by time, so the runs must record at the same
                // moments; the hours printed are those of the last run that has this row.
                hours = r.rows[i].hours;
                gold.push_back(r.rows[i].gold);
                points.push_back(r.rows[i].totalpoints);
            }
        const Spread g = spreadOf(gold), p = spreadOf(points);
        // p90 is the largest of the three values plotted, so when it is not above 0 the line has
        // nothing a log scale can show.
        anyGold = anyGold || g.p90 > 0;
        anyPoints = anyPoints || p.p90 > 0;
        // drawPlots picks these columns by number: 3 to 5 are gold's p10, median and p90, and 6 to
        // 8 those of total points. A column added before them shifts the plots' references.
        band << hours << ' ' << g.count << ' ' << g.p10 << ' ' << g.median << ' ' << g.p90 << ' ' << p.p10
             << ' ' << p.median << ' ' << p.p90 << '\n';
    }
    return band.str();
}

namespace {

Status writeData(const fs::path& dir, const std::vector<Result>& runs, PlotData& d) {
    std::ostringstream band;
    band << bandText(runs, d.anyGold, d.anyPoints);
    // Ordered maps, so the lines come out by rising egg size and achievement index; the egg plot
    // joins its points in file order and needs that. Only seeds that had the event add a time, so
    // the medians are over those seeds alone.
    std::map<double, std::vector<double>> eggs;
    std::map<int, std::vector<double>> unlocks;
    std::ostringstream prestiges, upgrades;
    prestiges << "# hours seed species\n";
    upgrades << "# hours upgrade-row seed\n";
    for (size_t k = 0; k < runs.size(); ++k) {
        for (const auto& e : runs[k].events) {
            if (e.kind == "eggsize")
                eggs[e.what].push_back(e.hours);
            else if (e.kind == "achievement")
                unlocks[static_cast<int>(e.what)].push_back(e.hours);
            else if (e.kind == "prestige")
                prestiges << e.hours << ' ' << k + 1 << ' ' << e.what << '\n', d.anyPrestiges = true;
            else if (e.kind == "upgrade")
                upgrades << e.hours << ' ' << upgradeRow(static_cast<int>(e.what)) << ' ' << runs[k].seed
                         << '\n',
                    d.anyUpgrades = true;
        }
    }
    std::ostringstream egg, ach;
    egg << "# clicks median-hours p10 p90 seeds\n";
    for (auto& [size, hours] : eggs) {
        const Spread s = spreadOf(hours);
        egg << size << ' ' << s.median << ' ' << s.p10 << ' ' << s.p90 << ' ' << s.count << '\n';
        d.anyEggs = true;
    }
    ach << "# achievement median-hours p10 p90 seeds\n";
    for (auto& [index, hours] : unlocks) {
        const Spread s = spreadOf(hours);
        ach << index << ' ' << s.median << ' ' << s.p10 << ' ' << s.p90 << ' ' << s.count << '\n';
        d.anyAchievements = true;
    }
    // All five files are written even when some hold just their heading line; the flags, not the
    // files, decide what is drawn. The first failed write ends the loop and is returned.
    for (auto [name, text] : {std::pair{"band.dat", band.str()}, std::pair{"prestige.dat", prestiges.str()},
                              std::pair{"upgrades.dat", upgrades.str()}, std::pair{"eggsize.dat", egg.str()},
                              std::pair{"achievements.dat", ach.str()}})
        if (Status s = writeFile(dir / name, text); !s) return s;
    return {};
}

// The y axis labels of the upgrade plot: the shop's names, a row each.
std::string upgradeTics() {
    // Builds gnuplot's list of label and position pairs, such as set ytics ("A" 0, "B" 1), with
    // the comma put before each row but the first.
    std::string t = "set ytics (";
    for (size_t row = 0; row < kUpgradeCards.size(); ++row)
        t += (row ? ", \"" : "\"") + upgradeName(kUpgradeCards[row].index) + "\" " + std::to_string(row);
    return t + ")\n";
}

// A plot, or a note in its place when there is nothing to draw (gnuplot refuses an empty plot).
// The note is drawn on plain axes, whatever scale the plot has: `scale` sets it back after.
std::string plotOrNote(bool any, const std::string& plot, const char* none, const char* scale = "") {
    // The plot's text goes out as it is; only the note touches the axes, and it removes its label
    // again so that later plots do not carry it. NaN draws no point but still makes gnuplot write
    // the image.
    if (any) return "plot " + plot + "\n";
    return std::string("set label 1 '") + none +
           "' at graph 0.5, graph 0.5 center\nunset logscale\nplot [0:1] [0:1] NaN notitle\nunset label 1\n" +
           scale;
}

// Writes one script that draws six images in a row. Settings carry over from one plot to the next:
// the points plot relies on the log y axis and the x label set for gold, and the egg plot frees
// the x range and then puts it back. Moving or adding a section means checking what it inherits
// and what it leaves behind.
Status drawPlots(const fs::path& dir, const std::string& title, int seeds, double hours, const PlotData& d) {
    const std::string n = seedsText(seeds);
    std::ostringstream g;
    // The ranges leave half a unit around whole-number rows so that points at the edge are not
    // cut: 8 seeds give a prestige range of 0.5 to 8.5, made by writing ".5" after the count.
    g << "set terminal pngcairo size 1000,600 font 'DejaVu Sans,12'\n"
         "set grid\nset key top left\nset datafile commentschars '#'\n"
      << "set xrange [0:" << hours
      << "]\n"
      // gold and total points
      << "set output 'gold.png'\nset title 'Gold held — " << title << "'\n"
      << "set xlabel 'simulated time (hours)'\nset ylabel 'gold (log scale)'\nset logscale y\n"
      << plotOrNote(d.anyGold,
                    "'band.dat' using 1:" + positiveColumn(3) + ":" + positiveColumn(5) +
                        " with filledcurves lc rgb '#f5d77a' title 'p10 to p90 of " + n + "', '' using 1:" +
                        positiveColumn(4) + " with lines lw 2 lc rgb '#b8860b' title 'median'",
                    "no gold held in these runs", "set logscale y\n")
      << "set output 'points.png'\nset title 'Total points — " << title
      << "'\nset ylabel 'total points (log scale)'\n"
      << plotOrNote(d.anyPoints,
                    "'band.dat' using 1:" + positiveColumn(6) + ":" + positiveColumn(8) +
                        " with filledcurves lc rgb '#b7d7f0' title 'p10 to p90 of " + n + "', '' using 1:" +
                        positiveColumn(7) + " with lines lw 2 lc rgb '#1f5f99' title 'median'",
                    "no points in these runs", "set logscale y\n")
      << "unset logscale y\n"
      // egg sizes
      << "set output 'eggsize.png'\nset title 'Time to reach each egg size — " << title << "'\n"
      << "set xlabel 'egg size (clicks, log scale)'\nset ylabel 'simulated time (hours)'\nset logscale x\n"
      << "set xrange [*:*]\nset yrange [0:*]\n"
      << plotOrNote(
             d.anyEggs,
             "'eggsize.dat' using 1:2:3:4 with yerrorlines lw 2 pt 7 title 'median, bars: p10 to p90', "
             "'' using 1:2:(sprintf('%d', $5)) with labels offset 0,1 notitle",
             "no egg reached 100 clicks", "set logscale x\n")
      << "unset logscale x\nset xrange [0:" << hours
      << "]\nset key below\n"
      // prestiges
      << "set output 'prestige.png'\nset title 'Prestiges — " << title << "'\n"
      << "set xlabel 'simulated time (hours)'\nset ylabel 'seed (1 is the first)'\nset ytics 1\nset yrange "
         "[0.5:"
      << seeds << ".5]\n"
      << plotOrNote(d.anyPrestiges, "'prestige.dat' using 1:2 with points pt 9 ps 2 title 'a prestige'",
                    "no prestige in these runs")
      // achievements
      << "set output 'achievements.png'\nset title 'When each achievement unlocks — " << title << "'\n"
      << "set ylabel 'achievement (0-39, five tiers a group)'\nset yrange [-1:40]\nset ytics 5\n"
      << plotOrNote(d.anyAchievements,
                    "'achievements.dat' using 2:1:3:4 with xerrorbars pt 7 title 'median of the seeds that "
                    "unlock it, bars: p10 to p90; the number: seeds', '' using 2:1:(sprintf('%d', $5)) with "
                    "labels offset 1.5,0 notitle",
                    "no achievement unlocked")
      // upgrades
      << "set output 'upgrades.png'\nset title 'Upgrade levels bought — " << title << "'\n"
      << "set ylabel ''\nset yrange [-0.5:" << kUpgradeCards.size() - 0.5 << "]\n"
      << upgradeTics()
      << plotOrNote(d.anyUpgrades,
                    "'upgrades.dat' using 1:2 with points pt 7 ps 0.4 title 'a level bought, any seed'",
                    "no upgrade bought");
    // The script is kept in the run folder, and gnuplot runs in that folder, so the data files and
    // images are named without a path.
    if (Status s = writeFile(dir / "plots.gp", g.str()); !s) return s;
    return runGnuplot(dir, "plots.gp", "plots.log");
}

// ---------------------------------------------------------------- the page

std::string spreadCells(const Spread& s, std::string (*f)(double)) {
    // The order of the cells must match kSpreadHead. The formatter `f` is applied to the five
    // values but not to the count, which stays a whole number.
    return "<td>" + f(s.median) + "</td><td>" + f(s.p10) + "</td><td>" + f(s.p90) + "</td><td>" + f(s.low) +
           "</td><td>" + f(s.high) + "</td><td>" + std::to_string(s.count) + "</td>";
}

const char* kSpreadHead =
    "<th>median</th><th>p10</th><th>p90</th><th>lowest</th><th>highest</th><th>seeds</th>";

std::string reportPage(const Options& o, const std::vector<Result>& runs) {
    std::ostringstream h;
    // Spreads one column of the last row over the seeds. A run without rows is left out, which
    // lowers the count shown beside the figures.
    auto last = [&](double Row::*field) {
        std::vector<double> v;
        for (const auto& r : runs)
            if (!r.rows.empty()) v.push_back(r.rows.back().*field);
        return spreadOf(v);
    };
    h << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Clutch economy: "
      << html(o.config.policy)
      << "</title>\n<style>body{font-family:'DejaVu Sans',sans-serif;max-width:1040px;margin:1em "
         "auto;color:#222}"
         "img{width:49%;border:1px solid #ccc}table{border-collapse:collapse;margin:.5em 0}td,th{padding:2px "
         "10px;text-align:right;border-bottom:1px solid #ddd}th:first-child{text-align:left}</style></head>"
         "<body>\n"
      << "<h1>Clutch economy: policy " << html(o.config.policy) << "</h1>\n<p>" << seedsText(o.seeds)
      << " from " << o.firstSeed << ", " << o.config.hours << " simulated hours each"
      << (o.config.policy == "idle" ? "" : ", " + fmt(o.config.tapsPerSecond) + " taps per second")
      << (o.config.rich ? ", from a rich save" : "")
      << ". Every figure is over the seeds: the median, p10 and p90, the lowest and highest, and how "
         "many seeds it is over.</p>\n";
    h << rulesParagraph(o.config.rules ? rulesChanged(RuleBook{}, *o.config.rules)
                                       : std::vector<std::string>{});

    h << "<h2>At the end</h2>\n<table><tr><th></th>" << kSpreadHead << "</tr>\n";
    for (auto [name, field] :
         {std::pair{"gold held", &Row::gold}, std::pair{"total points", &Row::totalpoints},
          std::pair{"prestiges", &Row::prestiges}, std::pair{"achievements", &Row::achievements},
          std::pair{"upgrade levels", &Row::upgrades}})
        h << "<tr><th>" << name << "</th>" << spreadCells(last(field), fmt) << "</tr>\n";
    h << "</table>\n";

    h << "<h2>Key moments</h2>\n<p>The time from the start, over the seeds that got there (the others did "
         "not within the run).</p>\n<table><tr><th></th>"
      << kSpreadHead << "</tr>\n";
    for (const Moment& m : keyMoments(runs)) {
        // A time that is not finite stands for a seed that never got there. It has to go before
        // spreadOf, which sorts its values, and NaN has no place in a sort.
        std::vector<double> reached;
        for (double t : m.hours)
            if (std::isfinite(t)) reached.push_back(t);
        h << "<tr><th>" << html(m.name) << "</th>" << spreadCells(spreadOf(reached), duration) << "</tr>\n";
    }
    h << "</table>\n";

    // Gold earned by where it came from, by the end of the run.
    h << "<h2>Gold earned by source</h2>\n<p>By the end of the run. The piggybank's ticks and the offline "
         "income count as they go into the bank; a tap on it empties the bank into the gold. The chest "
         "gives a dinosaur, no gold: its column counts the times it was opened.</p>\n<table><tr><th></th>"
      << kSpreadHead << "</tr>\n";
    for (auto [name, field] :
         {std::pair{"eggs", &Row::earnedEggs}, std::pair{"criticals", &Row::earnedCriticals},
          std::pair{"piggybank", &Row::earnedPiggybank}, std::pair{"offline", &Row::earnedOffline}})
        h << "<tr><th>" << name << "</th>" << spreadCells(last(field), fmt) << "</tr>\n";
    // Unlike the key moments, a run without a chest event counts here as 0 and stays in the
    // median.
    std::vector<double> chests;
    for (const auto& r : runs)
        chests.push_back(static_cast<double>(std::count_if(
            r.events.begin(), r.events.end(), [](const Event& e) { return e.kind == "chest"; })));
    h << "<tr><th>chest (opened)</th>" << spreadCells(spreadOf(chests), fmt) << "</tr>\n</table>\n";

    // Levels bought per upgrade, per hour (or per span of hours in a long run).
    const int spans = std::min(12, std::max(1, static_cast<int>(std::ceil(o.config.hours))));
    // The run is cut into one to twelve equal spans, about an hour each in a short run: 4 hours
    // give 4 spans of 1 hour, 24 hours give 12 of 2 hours, and 2.5 hours give 3 of 50 minutes.
    const double width = o.config.hours / spans;
    std::map<int, std::vector<std::vector<double>>> bought; // upgrade -> seed -> span
    for (size_t k = 0; k < runs.size(); ++k)
        for (const auto& e : runs[k].events)
            if (e.kind == "upgrade") {
                auto& seeds = bought[static_cast<int>(e.what)];
                // Takes effect the first time an upgrade is met and makes a row of zeros for every
                // seed. Seeds that never bought it therefore count as 0 in the medians instead of
                // being missing.
                seeds.resize(runs.size(), std::vector<double>(static_cast<size_t>(spans), 0.0));
                // An event at the very end of the run would fall one past the last span, as 4 h /
                // 1 h = 4 with spans 0 to 3, so it is put into the last one.
                const int span = std::min(spans - 1, static_cast<int>(e.hours / width));
                seeds[k][static_cast<size_t>(span)] += 1;
            }
    if (!bought.empty()) {
        h << "<h2>Levels bought per upgrade</h2>\n<p>The median over the seeds of the levels bought in each "
             "span of "
          << duration(width) << ".</p>\n<table><tr><th></th>";
        for (int i = 0; i < spans; ++i)
            h << "<th>" << fmt(i * width) << "–" << fmt((i + 1) * width) << " h</th>";
        h << "<th>in all</th></tr>\n";
        // Goes through the card table rather than the map, so the rows follow the shop's order; an
        // upgrade nobody bought gets no row.
        for (const auto& card : kUpgradeCards) {
            auto it = bought.find(card.index);
            if (it == bought.end()) continue;
            h << "<tr><th>" << html(upgradeName(card.index)) << "</th>";
            // The last column is the median of each seed's own total, not the sum of the medians
            // beside it. With two spans and seeds buying (1,0), (0,1) and (0,0), both spans show 0
            // while the total shows 1.
            std::vector<double> total(runs.size(), 0.0);
            for (int i = 0; i < spans; ++i) {
                std::vector<double> v;
                for (size_t k = 0; k < runs.size(); ++k) {
                    v.push_back(it->second[k][static_cast<size_t>(i)]);
                    total[k] += v.back();
                }
                h << "<td>" << fmt(spreadOf(v).median) << "</td>";
            }
            h << "<td>" << fmt(spreadOf(total).median) << "</td></tr>\n";
        }
        h << "</table>\n";
    }

    // These names must match the output files set in drawPlots. The links are relative, so the
    // page works wherever the whole folder is moved.
    for (const char* png : {"gold", "points", "eggsize", "prestige", "achievements", "upgrades"})
        h << "<a href=\"" << png << ".png\"><img src=\"" << png << ".png\" alt=\"" << png << "\"></a>\n";
    h << "<p>One CSV per seed (seed-S.csv, a row per simulated minute) and the moments of each run "
         "(events-S.csv, to the step) lie beside this page; manifest.json says how the run was made.</p>\n"
         "</body></html>\n";
    return h.str();
}

} // namespace

std::string rulesParagraph(const std::vector<std::string>& changed) {
    // An empty list means no difference from the default rules. The lines are escaped because they
    // go into the page as markup.
    if (changed.empty()) return "<p>Rules: the game's own.</p>\n";
    std::string p = "<p>Rules: the game's own but for (rules.json holds them all):</p>\n<ul>\n";
    for (const auto& line : changed) p += "<li><code>" + html(line) + "</code></li>\n";
    return p + "</ul>\n";
}

std::string fmt(double v) {
    char buf[64];
    // NaN and infinity become a dash, which is how a spread over no seeds shows in a table.
    // Otherwise the size picks the form: 1234567 gives 1.23e+06, 150.4 gives 150, 12.5 gives
    // 12.50. Zero is kept out of the exponent form and gives 0.00.
    if (!std::isfinite(v))
        return "–";
    else if (v != 0 && (std::abs(v) >= 1e6 || std::abs(v) < 0.01))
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
    if (!std::isfinite(hours)) return "–";
    // The choice is made before rounding: 0.25 gives 15 min and 1.5 gives 1.5 h, but 0.999 gives
    // 60 min.
    if (hours < 1)
        std::snprintf(buf, sizeof buf, "%.0f min", hours * 60);
    else
        std::snprintf(buf, sizeof buf, "%.1f h", hours);
    return buf;
}

std::string seedsText(int n) {
    return std::to_string(n) + " seed" + (n == 1 ? "" : "s");
}

std::string html(const std::string& s) {
    // Each character is looked at once, so the & of an entity just written is not escaped again.
    // Single quotes pass unchanged, so the result suits text and attributes in double quotes.
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// Takes the list by value because it sorts it; the caller's order, often one value per seed, stays
// as it was.
Spread spreadOf(std::vector<double> v) {
    Spread s;
    s.count = static_cast<int>(v.size());
    // No values give NaN for every figure and a count of 0. Returning here also keeps size() - 1
    // below from wrapping around and front() from reading an empty list.
    if (v.empty()) {
        s.median = s.p10 = s.p90 = s.low = s.high = std::nan("");
        return s;
    }
    std::sort(v.begin(), v.end());
    // Interpolates between the two nearest sorted values. For 10, 20, 30, 40 the median sits at
    // position 1.5 and gives 25, p10 at 0.3 gives 13, and p90 at 2.7 gives 37. The last value has
    // no neighbour above and is returned as it is.
    const auto at = [&](double q) {
        const double pos = q * static_cast<double>(v.size() - 1);
        const auto i = static_cast<size_t>(std::floor(pos));
        const double frac = pos - static_cast<double>(i);
        return i + 1 < v.size() ? v[i] + (v[i + 1] - v[i]) * frac : v[i];
    };
    s.median = at(0.5);
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    s.low = v.front();
    s.high = v.back();
    return s;
}

namespace {

// The 5th and 95th percentiles of a statistic over resamples of the seeds.
template <class Statistic>
Interval bootstrap(std::uint64_t seed, double value, int count, Statistic&& resampled) {
    // The caller's fixed seed makes the generator repeat its draws, so the same runs report the
    // same interval each time.
    constexpr int kResamples = 2000;
    std::mt19937_64 random(seed);
    std::vector<double> values;
    values.reserve(kResamples);
    for (int i = 0; i < kResamples; ++i) values.push_back(resampled(random));
    std::sort(values.begin(), values.end());
    // With 2000 sorted values these are indexes 100 and 1899, which leaves 100 values outside on
    // each side: the middle 90 %. The centre is the statistic of the real seeds, not of the
    // resamples.
    return {value, values[static_cast<size_t>(kResamples * 0.05)],
            values[static_cast<size_t>(kResamples * 0.95) - 1], count};
}

// A resample of the values, drawn with replacement, into `out`.
void resample(const std::vector<double>& v, std::vector<double>& out, std::mt19937_64& random) {
    // `v` must not be empty, or size() - 1 wraps to a huge bound; both callers return early in
    // that case. The resample has the size of the original, as the bootstrap needs for its spread
    // to reflect this many seeds.
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    out.resize(v.size());
    for (double& x : out) x = v[pick(random)];
}

} // namespace

Interval medianInterval(const std::vector<double>& v) {
    if (v.empty()) return {std::nan(""), std::nan(""), std::nan(""), 0};
    // Kept outside the lambda so that its memory is reused by all the resamples. A single value
    // can only be drawn as itself, so its interval has no width: that shows too few seeds, not
    // certainty.
    std::vector<double> sample;
    return bootstrap(1, spreadOf(v).median, static_cast<int>(v.size()), [&](std::mt19937_64& random) {
        resample(v, sample, random);
        return spreadOf(sample).median;
    });
}

// The difference is b minus a, so a positive result means b's median is higher. The count given is
// that of the smaller side.
Interval differenceInterval(const std::vector<double>& a, const std::vector<double>& b) {
    const int count = static_cast<int>(std::min(a.size(), b.size()));
    if (count == 0) return {std::nan(""), std::nan(""), std::nan(""), 0};
    std::vector<double> sa, sb;
    // The sides are drawn independently, not seed by seed, so the two lists may differ in length
    // and order.
    return bootstrap(2, spreadOf(b).median - spreadOf(a).median, count, [&](std::mt19937_64& random) {
        resample(a, sa, random);
        resample(b, sb, random);
        return spreadOf(sb).median - spreadOf(sa).median;
    });
}

// Needs the same out, firstSeed and seeds the batch was run with, as the file names are made from
// them. The results come back in seed order, and one unreadable file fails the whole read.
clutch::Result<std::vector<Result>> readBatch(const Options& o) {
    std::vector<Result> out;
    for (int k = 0; k < o.seeds; ++k) {
        Result r;
        r.seed = o.firstSeed + static_cast<std::uint64_t>(k);
        if (!readCsv(csvOf(o, r.seed), r)) return Failure{"cannot read " + csvOf(o, r.seed).string()};
        if (!readEvents(eventsOf(o, r.seed), r))
            return Failure{"cannot read " + eventsOf(o, r.seed).string()};
        std::ifstream rate(rateOf(o, r.seed));
        // The two numbers must be read in the order seedWork writes them: seconds, then steps. A
        // missing file and a malformed one both end up here.
        if (!(rate >> r.seconds >> r.steps)) return Failure{"cannot read " + rateOf(o, r.seed).string()};
        out.push_back(std::move(r));
    }
    return out;
}

namespace {
// A fresh run folder for the options and its manifest, marked running.
clutch::Result<Manifest> startRun(const Options& o) {
    // Comes before any write: it refuses a folder that is not free, and with force it clears what
    // an earlier run left.
    if (Status s = prepareRunFolder(o.out, o.force); !s) return Failure{s.message()};
    Manifest m;
    m.command = o.command;
    // Without rules of its own the run is hashed with the defaults, so the manifest carries a hash
    // either way and its list of changes is empty.
    const RuleBook rules = o.config.rules ? *o.config.rules : RuleBook{};
    m.rulesSha256 = rulesSha256(rules);
    m.rulesChanged = rulesChanged(RuleBook{}, rules);
    // Rules given on the command line are kept beside the run; the game's own are what
    // --print-rules prints (the manifest's hash names them).
    if (o.config.rules)
        if (Status s = writeFile(fs::path(o.out) / kRulesFile, rulesText(rules)); !s)
            return Failure{s.message()};
    m.policy = o.config.policy;
    m.hours = o.config.hours;
    m.firstSeed = o.firstSeed;
    m.seeds = o.seeds;
    // The status is still the struct's default, "running", which also puts the folder under watch
    // for signals.
    if (Status s = writeManifest(o.out, m); !s) return Failure{s.message()};
    return m;
}
} // namespace

int runBatch(const Options& o, bool verbose) {
    // Prints the reason and gives the exit code 1. Once the manifest exists, failures must also go
    // through `finished`, or it would stay marked running.
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "clutch-sim: %s\n", why.c_str());
        return 1;
    };
    auto started = startRun(o);
    if (!started) return fail(started.message());
    Manifest m = *started;
    // From here to the end a SIGINT or SIGTERM stops the workers and marks the run interrupted.
    Workers workers;
    auto finished = [&](bool ok) {
        // Has to come before the final status is written, or an interrupted run could be recorded
        // as complete.
        workers.finish(); // a signal that came meanwhile ends the run here
        m.status = ok ? "complete" : "failed";
        if (Status s = writeManifest(o.out, m); !s) return fail(s.message());
        return ok ? 0 : 1;
    };

    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    {
        // Workers end in any order, and wait() gives only a pid; this finds the seed to name in
        // the message.
        std::map<int, std::uint64_t> seedOf;
        auto reap = [&]() {
            const auto e = workers.wait();
            if (!e.ok) {
                if (!e.why.empty())
                    std::fprintf(stderr, "clutch-sim: seed %llu: %s\n",
                                 static_cast<unsigned long long>(seedOf[e.pid]), e.why.c_str());
                ok = false;
            }
        };
        // One failed seed fails the batch: no new seeds start once the loop sees it, but workers
        // already running are still waited for below. The number of jobs must be at least 1, since
        // reap() may only wait when a worker runs.
        for (int k = 0; k < o.seeds && ok; ++k) {
            while (workers.running() >= o.jobs) reap();
            const std::uint64_t seed = o.firstSeed + static_cast<std::uint64_t>(k);
            // The fork gives the child its own copy of the options, so holding them by reference
            // is enough.
            const int pid = workers.start([&o, seed] { return seedWork(o, seed); });
            if (pid < 0) {
                fail(std::string("cannot start a worker: ") + std::strerror(errno));
                ok = false;
                break;
            }
            seedOf[pid] = seed;
        }
        while (workers.running() > 0) reap();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) return finished(false);

    auto runs = readBatch(o);
    if (!runs) {
        fail(runs.message());
        return finished(false);
    }
    // The slowest seed stands for the speed of a single seed, and the wall time for the batch with
    // its parallel workers. For 8 seeds of 4 h (14400 s each), a slowest seed of 2 s gives 7200x,
    // and a wall time of 5 s gives 23040x. The 1e-9 below avoids dividing by zero.
    double slowest = 0;
    for (const auto& r : *runs) slowest = std::max(slowest, r.seconds);
    const double simulated = o.config.hours * 3600;
    if (verbose) {
        std::printf(
            "%d seed%s x %g h of %s in %.2f s: %.0fx real time per seed (slowest seed %.2f s), %.0fx for the "
            "batch\n",
            o.seeds, o.seeds == 1 ? "" : "s", o.config.hours, o.config.policy.c_str(), wall,
            simulated / std::max(slowest, 1e-9), slowest, simulated * o.seeds / std::max(wall, 1e-9));
    }
    if (o.plots) {
        PlotData d;
        Status s = writeData(o.out, *runs, d);
        if (s) s = drawPlots(o.out, o.config.policy + ", " + seedsText(o.seeds), o.seeds, o.config.hours, d);
        if (s) s = writeFile(fs::path(o.out) / "report.html", reportPage(o, *runs));
        // A failed plot or page marks the run failed although every seed's data is already on
        // disk.
        if (!s) {
            fail(s.message());
            return finished(false);
        }
        if (verbose) std::printf("report: %s\n", (fs::path(o.out) / "report.html").c_str());
    }
    return finished(true);
}

// ---------------------------------------------------------------- presets

namespace {

// Used only where the command line gave no hours or seeds of its own. The last one is an upgrade
// index, not a time or a count.
constexpr double kFirstLegendaryHours = 12;
constexpr double kWorthHours = 4;
constexpr int kPresetSeeds = 8;
constexpr int kAutoclickInterval = 2;

std::vector<double> finalOf(const std::vector<Result>& runs, double Row::*field) {
    std::vector<double> v;
    for (const auto& r : runs)
        if (!r.rows.empty()) v.push_back(r.rows.back().*field);
    return v;
}

// Per seed, what the variant made over what the plain run made.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    // Pairs by position, so both lists must cover the same seeds in the same order. A pair whose
    // base is not above 0 has no ratio and is dropped, which lowers the count in the answer. A
    // variant of 30 against a base of 20 gives 1.5.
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

// "0.85x (median over 32 seeds; 90 % interval of the median 0.62x to 1.10x; single seeds
// 0.07x to 15.55x)", and a warning when the seeds are too few for a stable answer.
std::string answer(const std::vector<double>& v, std::string (*f)(double)) {
    // The two ranges answer different questions: the interval tells how well the median is known
    // and tends to narrow with more seeds, while the range of single seeds tells how much one game
    // can differ from another.
    const Interval i = medianInterval(v);
    const Spread s = spreadOf(v);
    std::string t = f(i.median) + " (median over " + seedsText(i.count) + "; 90 % interval of the median " +
                    f(i.low) + " to " + f(i.high) + "; single seeds " + f(s.low) + " to " + f(s.high) + ")";
    if (i.count < kStableSeeds)
        t += " [only " + seedsText(i.count) + ": too few for a stable answer; --seeds " +
             std::to_string(kStableSeeds) + " or more]";
    return t;
}

clutch::Result<std::vector<Result>> batch(Options o, const std::string& sub) {
    // The options are a copy, so the subfolder and the switched-off plots do not reach the
    // caller's next batch.
    o.out = (fs::path(o.out) / sub).string();
    o.plots = false;
    if (runBatch(o, false) != 0) return Failure{""}; // runBatch said why
    return readBatch(o);
}

} // namespace

int runPreset(Options o) {
    if (!o.seedsGiven) o.seeds = kPresetSeeds;
    const bool legendary = o.preset == "first-legendary";
    const bool autoclicker = o.preset == "autoclicker-worth";
    // An unknown name is turned down before startRun, so a typing mistake neither makes nor clears
    // a folder.
    if (!legendary && !autoclicker && o.preset != "premium-worth") {
        std::fprintf(stderr,
                     "clutch-sim: unknown preset %s (first-legendary, autoclicker-worth, premium-worth)\n",
                     o.preset.c_str());
        return 2;
    }
    // The idle policy is replaced even when it was asked for by name. Only autoclicker-worth keeps
    // it.
    if (legendary && o.config.policy == "idle") o.config.policy = "greedy";
    if (!autoclicker && !legendary && o.config.policy == "idle") o.config.policy = "greedy"; // a buyer
    if (!o.hoursGiven) o.config.hours = legendary ? kFirstLegendaryHours : kWorthHours;
    // The preset's folder is a run folder of its own: its manifest covers the batches under it.
    auto started = startRun(o);
    if (!started) {
        std::fprintf(stderr, "clutch-sim: %s\n", started.message().c_str());
        return 1;
    }
    Manifest m = *started;
    // Closes the preset's own manifest; each batch has already closed the one in its subfolder.
    // Every return from here on must go through it, and a failed write turns success into 1.
    auto done = [&](int code) {
        m.status = code == 0 ? "complete" : "failed";
        if (Status s = writeManifest(o.out, m); !s) {
            std::fprintf(stderr, "clutch-sim: %s\n", s.message().c_str());
            return 1;
        }
        return code;
    };
    o.force = false; // the batches below go into new folders

    if (legendary) {
        const auto runs = batch(o, "first-legendary");
        if (!runs) return done(1);
        std::vector<double> when;
        for (const auto& r : *runs)
            for (const auto& e : r.events)
                if (e.kind == "species" && dinoRarity(static_cast<int>(e.what)) == kRarityLegendary) {
                    // Only the first legendary of each seed counts, which relies on the events
                    // being in order of time.
                    when.push_back(e.hours);
                    break;
                }
        // The median covers only the seeds that found one, so it reads too early when many did
        // not; this count is printed beside it for that reason.
        const int none = static_cast<int>(runs->size() - when.size());
        if (when.empty()) {
            std::printf("No seed found a legendary dinosaur within %s of %s play (%s).\n",
                        duration(o.config.hours).c_str(), o.config.policy.c_str(),
                        seedsText(o.seeds).c_str());
        } else {
            std::printf(
                "Playing %s, the first legendary dinosaur comes after %s%s.\n", o.config.policy.c_str(),
                answer(when, duration).c_str(),
                none ? (", and " + seedsText(none) + " had none within " + duration(o.config.hours)).c_str()
                     : "");
        }
        return done(0);
    }
    o.config.buysPremium = false; // each upgrade alone against none
    const auto plain = batch(o, "plain");
    if (!plain) return done(1);
    // The autoclicker is judged by the gold held at the end of the run, the premium upgrades by
    // the total points.
    auto measure = autoclicker ? &Row::gold : &Row::totalpoints;
    const auto base = finalOf(*plain, measure);
    std::vector<int> which = autoclicker ? std::vector<int>{kAutoclickInterval}
                                         : std::vector<int>(kPremiumUpgrades.begin(), kPremiumUpgrades.end());
    for (int index : which) {
        Options v = o;
        // The variant differs from the plain batch only in owning level 1 of this upgrade from the
        // start; seeds, hours and policy are the same, so the ratio can be taken seed by seed.
        v.config.boughtAtStart = {{index, 1}};
        const auto bought = batch(v, "with-" + std::to_string(index));
        if (!bought) return done(1);
        const auto gain = ratios(finalOf(*bought, measure), base);
        // The price is asked for at level 0, which is the cost of going from none to the first
        // level, under the run's own rules when it has them.
        std::printf(
            "Buying %s 1 for %s gems at the start gives %s the %s of a game without it after %s of %s "
            "play.\n",
            upgradeName(index).c_str(),
            gems(upgradePrice(o.config.rules ? o.config.rules->stats : kGameStatRules, index, 0)).c_str(),
            answer(gain, times).c_str(), autoclicker ? "gold" : "total points",
            duration(o.config.hours).c_str(), o.config.policy.c_str());
    }
    return done(0);
}

} // namespace clutch::sim
