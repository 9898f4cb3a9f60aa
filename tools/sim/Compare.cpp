/*
 * Compares two finished run folders and writes a folder of its own with band data, two plots and
 * an HTML report. runCompare loads each input through readSide, prepares the output folder, then
 * writes the band files, has plots draw them and has page build the tables. The band files must
 * come before the plots, since the gnuplot script reads them by name from the output folder. After
 * the folder is prepared, a Status carries the first failure to the end, where the manifest
 * records how it went.
 */
#include "Compare.h"

#include "Moments.h"
#include "Output.h"
#include "Report.h"
#include "Rules.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

namespace clutch::sim {

namespace fs = std::filesystem;

namespace {

// What one input folder gives to the report. When rules is empty the report can still say that the
// rules differ, by their hashes, but cannot list the changes.
struct Side {
    fs::path dir;
    Manifest manifest;
    std::vector<Result> runs;
    std::string label;             // "A: greedy, 8 seeds from 1, 4 h"
    std::optional<RuleBook> rules; // as its rules.json has them, when it has one that reads
};

// Loads one folder, or tells why it cannot be compared. A run that is not complete is refused, so
// that a median is not taken over half-finished seeds.
clutch::Result<Side> readSide(const fs::path& dir, const char* letter) {
    auto m = readManifest(dir);
    if (!m) return Failure{m.message()};
    if (m->status != "complete")
        return Failure{"the run in " + dir.string() + " is " + m->status + ", not complete"};
    // readBatch takes its folder and seed range from Options, so the manifest's values are copied
    // into a fresh one.
    Options o;
    o.out = dir.string();
    o.firstSeed = m->firstSeed;
    o.seeds = m->seeds;
    auto runs = readBatch(o);
    if (!runs) return Failure{runs.message()};
    Side s{dir, *m, std::move(*runs), "", std::nullopt};
    // Without a rules file, a hash equal to this program's own means the default RuleBook was
    // played. Otherwise the file is tried, and if it does not read, rules stays empty without
    // failing the comparison.
    if (!fs::exists(dir / kRulesFile) && m->rulesSha256 == rulesSha256())
        s.rules = RuleBook{}; // the game's own
    else if (auto doc = readRulesFile((dir / kRulesFile).string()))
        if (auto rules = rulesFromDocument(*doc)) s.rules = *rules;
    std::ostringstream label;
    label << letter << ": " << m->policy << ", " << seedsText(m->seeds) << " from " << m->firstSeed << ", "
          << duration(m->hours);
    s.label = label.str();
    return s;
}

// The chosen column in each seed's last row. Runs without rows are skipped, so the result can be
// shorter than the number of runs, and the table then shows, say, 7 of 8.
std::vector<double> finals(const Side& s, double Row::*field) {
    std::vector<double> v;
    for (const auto& r : s.runs)
        if (!r.rows.empty()) v.push_back(r.rows.back().*field);
    return v;
}

// Drops the NaN that marks a seed where the moment did not come.
std::vector<double> reached(const std::vector<double>& hours) {
    std::vector<double> v;
    for (double h : hours)
        if (std::isfinite(h)) v.push_back(h);
    return v;
}

// A row of the side-by-side table: each side's median with how many seeds it is over, and the
// difference B - A with its interval.
std::string row(const std::string& name, const std::vector<double>& a, int ofA, const std::vector<double>& b,
                int ofB, std::string (*f)(double)) {
    const Interval d = differenceInterval(a, b);
    const auto side = [&](const std::vector<double>& v, int of) {
        return "<td>" + f(spreadOf(v).median) + "</td><td>" + std::to_string(v.size()) + " of " +
               std::to_string(of) + "</td>";
    };
    // These dashes stay when the difference is not a finite number.
    std::string diff = "–", interval = "–";
    if (std::isfinite(d.median)) {
        // The sign is put on here and the formatter gets the size alone, so -90 is written as a
        // minus sign and then f(90).
        diff = (d.median < 0 ? "−" + f(-d.median) : "+" + f(d.median));
        auto signedText = [&](double x) { return x < 0 ? "−" + f(-x) : f(x); };
        interval = signedText(d.low) + " to " + signedText(d.high);
        // Starred when both ends lie on the same side of 0: 2 to 5 gets the star, -1 to 5 does
        // not.
        if (d.low > 0 || d.high < 0) interval += " *";
    }
    return "<tr><th>" + html(name) + "</th>" + side(a, ofA) + side(b, ofB) + "<td>" + diff + "</td><td>" +
           interval + "</td></tr>\n";
}

// The seven headings must stay in step with the cells that row() writes.
const char* kHead = "<tr><th></th><th>A median</th><th>A seeds</th><th>B median</th><th>B seeds</th>"
                    "<th>B − A</th><th>90 % interval</th></tr>\n";

std::string page(const Side& a, const Side& b) {
    std::ostringstream h;
    // All the runs on each side, used as the "of" number in the seed columns.
    const int na = static_cast<int>(a.runs.size()), nb = static_cast<int>(b.runs.size());
    h << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>Clutch economy: A against B</title>\n"
         "<style>body{font-family:'DejaVu Sans',sans-serif;max-width:1040px;margin:1em auto;color:#222}"
         "img{width:49%;border:1px solid #ccc}table{border-collapse:collapse;margin:.5em 0}td,th{padding:2px "
         "10px;text-align:right;border-bottom:1px solid #ddd}th:first-child{text-align:left}</style></head>"
         "<body>\n<h1>Clutch economy: A against B</h1>\n<ul>\n";
    for (const Side* s : {&a, &b})
        h << "<li>" << html(s->label) << " (" << html(s->dir.string()) << "; rules "
          << html(s->manifest.rulesSha256.substr(0, 12)) << ")</li>\n";
    h << "</ul>\n";
    if (a.manifest.rulesSha256 != b.manifest.rulesSha256) {
        if (a.rules && b.rules) {
            h << "<p>The two runs played by different rules; B's against A's:</p>\n<ul>\n";
            for (const auto& line : rulesChanged(*a.rules, *b.rules))
                h << "<li><code>" << html(line) << "</code></li>\n";
            h << "</ul>\n";
        } else {
            h << "<p>The two runs played by different rules.</p>\n";
        }
    }
    h << "<p>Each side's median over its seeds (and how many of its seeds reached the moment); B − A is the "
         "difference of the medians, with its 90 % bootstrap interval over the seeds (* when the interval "
         "leaves out 0).";
    // The smaller side decides, as many seeds on one side do not make up for few on the other.
    if (std::min(na, nb) < kStableSeeds)
        h << " <b>Only " << std::min(na, nb) << " seeds on a side: too few for a stable answer; run "
          << kStableSeeds << " or more.</b>";
    h << "</p>\n<h2>At the end</h2>\n<table>" << kHead;
    // Pairs a label with a member of Row; a further line in the table needs only another pair
    // here.
    for (auto [name, field] :
         {std::pair{"gold held", &Row::gold}, std::pair{"total points", &Row::totalpoints},
          std::pair{"prestiges", &Row::prestiges}, std::pair{"achievements", &Row::achievements},
          std::pair{"upgrade levels", &Row::upgrades}, std::pair{"gold from eggs", &Row::earnedEggs},
          std::pair{"gold from criticals", &Row::earnedCriticals},
          std::pair{"gold from the piggybank", &Row::earnedPiggybank},
          std::pair{"offline income", &Row::earnedOffline}})
        h << row(name, finals(a, field), na, finals(b, field), nb, fmt);
    h << "</table>\n<h2>Key moments</h2>\n<p>The time from the start; a seed that did not get there within "
         "its "
         "run is left out of its side.</p>\n<table>"
      << kHead;
    // Collects the names of both sides without repeats: first A's in their own order, then those
    // that only B has. A moment seen only in B therefore comes after all of A's, whatever its
    // kind.
    const auto ma = keyMoments(a.runs), mb = keyMoments(b.runs);
    std::vector<std::string> names;
    for (const auto* list : {&ma, &mb})
        for (const Moment& m : *list)
            if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
    // A name missing from one side gives an empty list, so the row still appears and shows 0 seeds
    // there.
    auto find = [](const std::vector<Moment>& list, const std::string& name) {
        for (const Moment& m : list)
            if (m.name == name) return reached(m.hours);
        return std::vector<double>{};
    };
    for (const auto& name : names) h << row(name, find(ma, name), na, find(mb, name), nb, duration);
    h << "</table>\n";
    // These names must match the output files set in plots(). They are relative, so the folder can
    // be moved as a whole.
    for (const char* png : {"gold", "points"})
        h << "<a href=\"" << png << ".png\"><img src=\"" << png << ".png\" alt=\"" << png << "\"></a>\n";
    h << "</body></html>\n";
    return h.str();
}

// Writes one gnuplot script for both pictures and runs it inside the output folder, where
// band-a.dat and band-b.dat must already be.
Status plots(const fs::path& out, bool anyGold, bool anyPoints) {
    std::ostringstream g;
    g << "set terminal pngcairo size 1000,600 font 'DejaVu Sans,12'\nset grid\nset key top left\n"
         "set xlabel 'simulated time (hours)'\nset logscale y\n";
    // The numbers are columns of the band files: 3 to 5 for gold and 6 to 8 for points, in the
    // order p10, median, p90. They have to follow the layout that bandText writes.
    const struct {
        const char *png, *title, *none;
        int p10, median, p90;
        bool any;
    } curves[] = {{"gold.png", "Gold held", "no gold held in these runs", 3, 4, 5, anyGold},
                  {"points.png", "Total points", "no points in these runs", 6, 7, 8, anyPoints}};
    for (const auto& c : curves) {
        g << "set output '" << c.png << "'\nset title '" << c.title << ", A against B'\nset ylabel '"
          << c.title << " (log scale)'\n";
        // A log axis cannot be drawn without a positive value, so an empty linear plot carries a
        // message instead. The label and the scale are put back afterwards, because the next
        // picture is drawn by the same script.
        if (!c.any) {
            g << "unset logscale\nset label 1 '" << c.none
              << "' at graph 0.5, graph 0.5 center\nplot [0:1] [0:1] NaN notitle\nunset label 1\nset "
                 "logscale y\n";
            continue;
        }
        // In gnuplot an empty file name means the file named just before, so each median comes
        // from the same data as its band.
        g << "plot 'band-a.dat' using 1:" << positiveColumn(c.p10) << ":" << positiveColumn(c.p90)
          << " with filledcurves fs transparent solid 0.3 lc rgb '#1f5f99' title 'A p10 to p90', '' using 1:"
          << positiveColumn(c.median)
          << " with lines lw 2 lc rgb '#1f5f99' title 'A median', 'band-b.dat' using 1:"
          << positiveColumn(c.p10) << ":" << positiveColumn(c.p90)
          << " with filledcurves fs transparent solid 0.3 lc rgb '#c0392b' title 'B p10 to p90', '' using 1:"
          << positiveColumn(c.median) << " with lines lw 2 lc rgb '#c0392b' title 'B median'\n";
    }
    if (Status s = writeFile(out / "compare.gp", g.str()); !s) return s;
    return runGnuplot(out, "compare.gp", "compare.log");
}

} // namespace

// Returns 2 for a wrong command line and 1 for a failure in reading or writing.
int runCompare(const std::vector<std::string>& args, const std::vector<std::string>& command) {
    auto refuse = [](const std::string& why, int code) {
        std::fprintf(stderr, "clutch-sim: %s\n", why.c_str());
        return code;
    };
    std::vector<std::string> dirs;
    std::string out;
    bool force = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out") {
            if (i + 1 >= args.size()) return refuse("--out needs a folder", 2);
            out = args[++i];
        } else if (args[i] == "--force") {
            force = true;
        } else if (args[i].rfind("--", 0) == 0) {
            return refuse("compare: unknown option " + args[i], 2);
        } else {
            dirs.push_back(args[i]);
        }
    }
    if (dirs.size() != 2 || out.empty()) return refuse("usage: clutch-sim compare DIR_A DIR_B --out DIR", 2);
    // Both inputs are read before the output folder is prepared, so a bad input does not cause
    // --force to clear an earlier report.
    auto a = readSide(dirs[0], "A");
    if (!a) return refuse(a.message(), 1);
    auto b = readSide(dirs[1], "B");
    if (!b) return refuse(b.message(), 1);
    if (Status s = prepareRunFolder(out, force); !s) return refuse(s.message(), 1);
    Manifest m;
    m.command = command;
    m.rulesSha256 = rulesSha256();
    m.policy = "compare";
    // The two runs may differ in length and seed count; the manifest notes the longer time and the
    // smaller count.
    m.hours = std::max(a->manifest.hours, b->manifest.hours);
    m.seeds = static_cast<int>(std::min(a->runs.size(), b->runs.size()));
    // Written ahead of the results, so that prepareRunFolder recognises the folder as the
    // simulator's even if a later step fails.
    if (Status s = writeManifest(out, m); !s) return refuse(s.message(), 1);
    bool anyGold = false, anyPoints = false;
    // Each step runs only while s is good, so the first failure stops the rest and keeps its
    // message.
    Status s = writeFile(fs::path(out) / "band-a.dat", bandText(a->runs, anyGold, anyPoints));
    if (s) s = writeFile(fs::path(out) / "band-b.dat", bandText(b->runs, anyGold, anyPoints));
    if (s) s = plots(out, anyGold, anyPoints);
    if (s) s = writeFile(fs::path(out) / "report.html", page(*a, *b));
    m.status = s ? "complete" : "failed";
    // A failure to write the manifest is reported only if nothing failed before it, so it does not
    // hide the first cause.
    if (Status w = writeManifest(out, m); !w && s) s = w;
    if (!s) return refuse(s.message(), 1);
    std::printf("report: %s\n", (fs::path(out) / "report.html").c_str());
    return 0;
}

} // namespace clutch::sim
