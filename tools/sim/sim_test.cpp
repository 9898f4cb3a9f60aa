// The simulator plays the game itself: its idle run matches the game's own headless run row
// by row, and fast-forwarding (saves in memory, no looks) changes no result.
#include "Output.h"
#include "Report.h"
#include "Rules.h"
#include "Sim.h"
#include "state/Backups.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clutch::sim {
namespace {

namespace fs = std::filesystem;

// Sixty steps a second for sixty seconds. Minute 12 of the comparison is step 43200.
constexpr std::int64_t kStepsPerMinute = 3600;

// A fresh folder for the length of a scope. The process id in its name keeps test processes
// running side by side apart, and the destructor also clears it when a failed ASSERT leaves the
// test early.
struct Folder {
    fs::path path;
    explicit Folder(const std::string& name) {
        path = fs::temp_directory_path() / ("clutch-sim-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

// Reads in binary, so comparisons are byte for byte. A file that cannot be opened gives an empty
// string and no error, so a comparison of two files proves something only if they are known to
// exist.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Turns the game's per-entry lists into the single totals a Row holds; an entry that is not a
// number throws and fails the test.
double sum(const nlohmann::json& list) {
    double s = 0;
    for (const auto& v : list) s += v.get<double>();
    return s;
}

// Plays the same seed twice, once inside this process through runSeed and once with the game's own
// binary driven by a script, then holds each minute's row against the state the game dumped at
// that minute. Amounts are compared exactly, so a single extra random draw or a different order of
// sums shows up.
TEST(IdleRun, MatchesTheGamesHeadlessRunRowByRow) {
    constexpr std::uint64_t kSeed = 7;
    constexpr int kMinutes = 12;
    Folder f("idle");
    Config c;
    c.hours = kMinutes / 60.0;
    c.policy = "idle";
    // The two runs save to sibling folders, so neither can load what the other wrote.
    c.dataDir = f.path / "sim";
    const Result r = runSeed(c, kSeed);
    ASSERT_EQ(r.error, "");
    // There is a row for minute 0 and one at the end of each minute, so 12 minutes give 13 rows.
    // The loop below indexes by minute and relies on this.
    ASSERT_EQ(r.rows.size(), static_cast<size_t>(kMinutes + 1));

    // The game, as a new player who types the name at step 5, dumping its state every minute.
    const fs::path game = f.path / "game";
    fs::create_directories(game);
    // Each script line starts with the step at which it acts, and the lines are written in rising
    // order: 0, the name step, then 3600, 7200 and so on.
    std::ofstream script(f.path / "script.txt");
    script << "0 dump " << (f.path / "minute-0.json").string() << '\n'
           << kNameStep << " text " << kPlayerName << '\n';
    for (int m = 1; m <= kMinutes; ++m)
        script << m * kStepsPerMinute << " dump "
               << (f.path / ("minute-" + std::to_string(m) + ".json")).string() << '\n';
    // Closed before the game starts, or its last lines could still sit in this process's buffer.
    script.close();
    // Seed and start time must equal those of the simulated run, or the two drift apart at once.
    // to_string writes six decimals, which is exact for a start such as 20000.5. The step count
    // ends on the last dump, 12 x 3600 = 43200.
    const std::string cmd = std::string(CLUTCH_TEST_BINARY) + " --headless --score-server off --seed " +
                            std::to_string(kSeed) + " --start-time " + std::to_string(kDefaultStartTime) +
                            " --data-dir " + game.string() + " --script " + (f.path / "script.txt").string() +
                            " --steps " + std::to_string(kMinutes * kStepsPerMinute) + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    for (int m = 0; m <= kMinutes; ++m) {
        SCOPED_TRACE("minute " + std::to_string(m));
        const auto j = nlohmann::json::parse(slurp(f.path / ("minute-" + std::to_string(m) + ".json")));
        const auto& g = j["globals"];
        const Row& row = r.rows[static_cast<size_t>(m)];
        // The one field compared with a small tolerance: the fraction may be computed in another
        // way and differ in its last bits.
        EXPECT_DOUBLE_EQ(row.hours, m / 60.0);
        EXPECT_EQ(row.gold, g["gold"].get<double>());
        EXPECT_EQ(row.gems, g["gems"].get<double>());
        EXPECT_EQ(row.bones, g["bones"].get<double>());
        EXPECT_EQ(row.eggclicks, g["eggclicks"].get<double>());
        EXPECT_EQ(row.dinos, sum(g["dinolist"]));
        EXPECT_EQ(row.prestiges, sum(g["dinoprestige"]));
        // In the dump each achievement is a list whose first value is 1 or more once it is
        // unlocked, while the row has just their number.
        int unlocked = 0;
        for (const auto& a : j["achievements"]) unlocked += a[0].get<double>() >= 1;
        EXPECT_EQ(row.achievements, unlocked);
        EXPECT_EQ(row.upgrades, sum(j["upgrades"]));
    }
    // The autoclicker alone hatched eggs in those minutes: the comparison saw play, not a still screen.
    EXPECT_GT(r.rows.back().eggclicks, r.rows.front().eggclicks);
    // Both played on with the typed name and no id.
    const std::string persistent = slurp(game / "persistent.ini");
    EXPECT_NE(persistent.find("username=\"Sim\""), std::string::npos) << persistent;
    EXPECT_NE(persistent.find("pid=\"\""), std::string::npos) << persistent;
    // The saves hold more than a row does, so equal bytes also cover state that no row shows.
    EXPECT_EQ(slurp(c.dataDir / "temporary.ini"), slurp(game / "temporary.ini"));
    EXPECT_EQ(slurp(c.dataDir / "persistent.ini"), slurp(game / "persistent.ini"));
}

// One parameter set of the fast-forward test: how to play, for how long, and from which save.
struct FastCase {
    // Becomes part of the test's name, where GoogleTest takes letters, digits and underscores, and
    // also names the folder.
    const char* name;
    const char* policy;
    double hours;
    bool rich;
};

// GoogleTest finds this by the namespace of FastCase and uses it in its messages; without it a
// failing case would be shown as raw bytes.
void PrintTo(const FastCase& c, std::ostream* os) {
    *os << c.name;
}

class FastForward : public ::testing::TestWithParam<FastCase> {};

// Runs seed 11 twice with the same Config, changing only fast and the folder between the runs, so
// a difference in the result can come from nothing but fast-forwarding.
TEST_P(FastForward, EndsInTheSameStateAsAPlainRun) {
    const FastCase& fc = GetParam();
    Folder f(fc.name);
    Config c;
    c.hours = fc.hours;
    c.policy = fc.policy;
    c.tapsPerSecond = 8;
    c.rich = fc.rich;
    // The plain run saves to the folder at every change and makes every look, which is slow; the
    // cases are short for that reason.
    c.fast = false;
    c.dataDir = f.path / "plain";
    const Result plain = runSeed(c, 11);
    c.fast = true;
    c.dataDir = f.path / "fast";
    const Result fast = runSeed(c, 11);
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(fast.error, "");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(plain.rows.size(), fast.rows.size());
    for (size_t i = 0; i < plain.rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const Row &a = plain.rows[i], &b = fast.rows[i];
        EXPECT_EQ(a.gold, b.gold);
        EXPECT_EQ(a.gems, b.gems);
        EXPECT_EQ(a.dinos, b.dinos);
        EXPECT_EQ(a.totalpoints, b.totalpoints);
        EXPECT_EQ(a.eggclicks, b.eggclicks);
        EXPECT_EQ(a.prestiges, b.prestiges);
        EXPECT_EQ(a.achievements, b.achievements);
        EXPECT_EQ(a.upgrades, b.upgrades);
    }
    // Compares how many events there were, not their contents; the rows and saves carry the
    // detail.
    EXPECT_EQ(plain.events.size(), fast.events.size());
    // In fast mode the saves live in memory during play, so this also checks that they reach the
    // folder by the end.
    for (const char* file : {"persistent.ini", "temporary.ini"})
        EXPECT_EQ(slurp(f.path / "plain" / file), slurp(f.path / "fast" / file)) << file;
    // Something happened to compare.
    EXPECT_GT(fast.rows.back().eggclicks, fast.rows.front().eggclicks);
}

// 0.1 h is 6 minutes and 0.02 h is 72 seconds. The rich case starts with every species owned, so
// it reaches states that six minutes from a new game do not.
INSTANTIATE_TEST_SUITE_P(Policies, FastForward,
                         ::testing::Values(FastCase{"tapper", "tapper", 0.1, false},
                                           FastCase{"greedy", "greedy", 0.1, false},
                                           FastCase{"rich_greedy", "greedy", 0.02, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace clutch::sim

namespace clutch::sim {
namespace {

// The sessions policy plays 10 minutes, stays away until hour 3, and plays again. The step limit
// shows that the time away was skipped: two sessions take 72000 steps, the limit is 79200, and
// stepping through all 3.5 hours would take 756000.
TEST(SessionsRun, IsAwayThroughTheClockAndIsPaidForIt) {
    Config c;
    c.hours = 3.5;
    c.policy = "sessions";
    const Result r = runSeed(c, 5);
    ASSERT_EQ(r.error, "");
    // 3.5 h is 210 minutes, and the row for minute 0 makes it 211, which keeps the indexes up to
    // 190 below in range.
    ASSERT_EQ(r.rows.size(), static_cast<size_t>(3.5 * 60 + 1));
    // Ten minutes of play, then closed: from the 11th minute to the 180th nothing changes.
    const Row& closed = r.rows[11];
    // Row 180 is still part of the closed stretch: the game reopens at hour 3, and what the return
    // pays shows up after that row.
    for (size_t m = 12; m <= 180; ++m) {
        SCOPED_TRACE("minute " + std::to_string(m));
        EXPECT_DOUBLE_EQ(r.rows[m].hours, m / 60.0);
        EXPECT_EQ(r.rows[m].gold, closed.gold);
        EXPECT_EQ(r.rows[m].eggclicks, closed.eggclicks);
    }
    // Minute 190 is the end of the second session.
    EXPECT_GT(r.rows[190].eggclicks, closed.eggclicks); // playing again
    // Only the ten minutes of each session were stepped.
    EXPECT_LT(r.steps, 2 * 11 * 60 * 60);
    // The return pays the offline income, and the chest is ready at once.
    double income = 0, chestAt = -1;
    // Keeps the last offline income and the first chest after hour 3. For an income event, what
    // holds the amount. chestAt starts at -1 so that a run without a chest fails the check below.
    for (const auto& e : r.events) {
        if (e.kind == "offlineincome" && e.hours > 3) income = e.what;
        if (e.kind == "chest" && e.hours > 3 && chestAt < 0) chestAt = e.hours;
    }
    EXPECT_GT(income, 0);
    // 0.01 h is 36 seconds, the longest the chest may take after the return.
    EXPECT_NEAR(chestAt, 3.0, 0.01);
}

// The simulator as a designer runs it: an argument vector (no shell), in a folder, with its
// output and messages kept.
struct Ran {
    int status = -1; // the exit code, or 128 + the signal
    std::string out, err;
};

// What to start. The first entry of args is the path of the program, since execv does not search
// PATH; an empty cwd keeps the folder of the test process.
struct Spawn {
    std::vector<std::string> args;
    fs::path cwd;
    rlim_t fileLimit = RLIM_INFINITY; // the largest file the run may write
    // Lets the tests write a run as a short braced list, with no file limit unless they name one.
    Spawn(std::vector<std::string> a, fs::path c, rlim_t limit = RLIM_INFINITY)
        : args(std::move(a)), cwd(std::move(c)), fileLimit(limit) {}
};

// Returns the child's id without waiting, so the signal test can watch the run while it works;
// run() below adds the wait. In the child each failure ends in _exit, so it does not flush buffers
// or run exit handlers copied from the test process. 126 means the folder could not be entered,
// 127 that the program could not be started.
pid_t spawn(const Spawn& s, const fs::path& out, const fs::path& err) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!s.cwd.empty() && ::chdir(s.cwd.c_str()) != 0) ::_exit(126);
    // Opened after the change of folder, so a relative log path would land in cwd. Truncation
    // gives each run clean logs even when several share a folder.
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, STDOUT_FILENO);
    ::dup2(e, STDERR_FILENO);
    // Both settings survive execv: an ignored signal stays ignored and limits are inherited, also
    // by the workers the run forks. Soft and hard limit are equal, so the run cannot raise it
    // without privileges.
    if (s.fileLimit != RLIM_INFINITY) {
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of stopping the run
        const rlimit r{s.fileLimit, s.fileLimit};
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    // These pointers point into the strings of s.args, which must stay unchanged until execv. It
    // takes non-const pointers but does not write through them.
    std::vector<char*> argv;
    for (const auto& a : s.args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the list by this null.
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Follows the shell's convention: a run ended by SIGTERM, signal 15, gives 143, so it cannot be
// taken for a plain 1 or 2.
int exitOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The logs are read after waitpid, when the program has ended and its output is complete. They are
// written into the given folder, so a test that cares what that folder holds passes another one.
Ran run(const Spawn& s, const fs::path& logs) {
    const fs::path out = logs / "stdout.txt", err = logs / "stderr.txt";
    const pid_t pid = spawn(s, out, err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {exitOf(status), slurp(out), slurp(err)};
}

// Puts the simulator's path in front, leaving the tests to list just the arguments.
std::vector<std::string> sim(std::vector<std::string> args) {
    args.insert(args.begin(), CLUTCH_SIM_BINARY);
    return args;
}

// Counts line ends, so a last line without one does not count: "a\nb" gives 1. The one-line checks
// thus also ask for the closing newline.
int lines(const std::string& s) {
    return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Two seeds from 4 give the files of seeds 4 and 5, and 0.05 h is 3 minutes, so each has 4 rows.
TEST(Command, WritesACsvPerSeedThePlotsTheReportAndTheManifest) {
    Folder f("command");
    const fs::path out = f.path / "run";
    const Ran r = run({sim({"--hours", "0.05", "--seeds", "2", "--first-seed", "4", "--policy", "tapper",
                            "--taps-per-second", "3", "--out", out.string()}),
                       f.path},
                      f.path);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* seed : {"seed-4.csv", "seed-5.csv"}) {
        Result res;
        ASSERT_TRUE(readCsv(out / seed, res)) << seed;
        EXPECT_EQ(res.rows.size(), 4u) << seed; // minutes 0 to 3
        // rfind with position 0 asks whether the text starts with the header, without searching
        // further.
        EXPECT_EQ(slurp(out / seed).rfind(std::string(kCsvHeader) + "\n", 0), 0u);
        EXPECT_GT(res.rows.back().earnedEggs, 0) << seed; // the taps hatched eggs, and they paid
    }
    // The size is a rough sign that something was drawn; a missing file makes file_size throw,
    // which fails the test as well.
    for (const char* png :
         {"gold.png", "points.png", "eggsize.png", "prestige.png", "achievements.png", "upgrades.png"})
        EXPECT_GT(fs::file_size(out / png), 1000u) << png;
    const std::string page = slurp(out / "report.html");
    for (const char* part : {"<img src=\"gold.png\"", "Key moments", "Gold earned by source", "p10", "p90",
                             "Rules: the game's own."})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_NE(r.out.find("real time per seed"), std::string::npos);
    // Every point of the bands says how many seeds it is over.
    std::ifstream band(out / "band.dat");
    // The first line read is the heading and the second the first data row, whose second column is
    // the number of seeds.
    std::string line;
    std::getline(band, line);
    std::getline(band, line);
    // seeds starts at 0, so a row that cannot be read fails the check instead of passing by
    // chance.
    double hours = -1, seeds = 0;
    std::istringstream(line) >> hours >> seeds;
    EXPECT_EQ(seeds, 2) << line;
    auto m = readManifest(out);
    ASSERT_TRUE(m) << m.message();
    EXPECT_EQ(m->status, "complete");
    EXPECT_EQ(m->firstSeed, 4u);
    EXPECT_EQ(m->seeds, 2);
    EXPECT_EQ(m->command.at(0), CLUTCH_SIM_BINARY);
    // The run had no rule options, so its hash must be the one this process computes for the
    // game's own rules: 64 hex digits for 256 bits.
    EXPECT_EQ(m->rulesSha256, rulesSha256());
    EXPECT_EQ(m->rulesSha256.size(), 64u);
}

// --hours and --seeds replace the presets' own sizes, which would take hours of play. 0.2 h is the
// "12 min" in the last expected sentence.
TEST(Command, PresetsAnswerWithTheMedianItsIntervalAndTheSpread) {
    struct Case {
        const char* preset;
        // The number of answers. Each is a line with its own interval, so the same number is
        // expected of lines, intervals and warnings.
        int sentences;
        const char* says;
    };
    const Case cases[] = {
        {"first-legendary", 1, "legendary dinosaur"},
        {"autoclicker-worth", 1, "Buying Autoclicker Interval 1 for 50 gems"},
        {"premium-worth", 3, "the total points of a game without it after 12 min of greedy play."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        Folder f(c.preset);
        const Ran r = run({sim({"--preset", c.preset, "--hours", "0.2", "--seeds", "2", "--out",
                                (f.path / "run").string()}),
                           f.path},
                          f.path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // A preset prints nothing but its answers on stdout; a plain run also reports the real
        // time per seed there.
        EXPECT_EQ(lines(r.out), c.sentences) << r.out;
        // Moves on by one character after each hit, so every occurrence is found and the loop
        // ends.
        auto count = [&](const std::string& what) {
            int n = 0;
            for (size_t at = 0; (at = r.out.find(what, at)) != std::string::npos; ++at) ++n;
            return n;
        };
        // A legendary may not come in so short a run; then the sentence says so.
        if (std::string(c.preset) == "first-legendary" && r.out.find("No seed") != std::string::npos)
            continue;
        EXPECT_EQ(count("(median over 2 seeds; 90 % interval of the median "), c.sentences) << r.out;
        // Two seeds are few enough for each answer to carry the warning.
        EXPECT_EQ(count("too few for a stable answer"), c.sentences) << r.out;
        EXPECT_EQ(readManifest(f.path / "run")->status, "complete");
    }
}

// Each case must end with code 2 and a prefixed message before anything is written. The list
// covers text that is no number, values outside the bounds, fractions where a whole number is
// needed, and unknown names.
TEST(Command, RefusesFlagsItCannotUse) {
    Folder f("flags");
    const std::vector<std::vector<std::string>> cases = {
        {"--hours", "nan"},
        {"--hours", "inf"},
        {"--hours", "1e300"},
        {"--hours", "0"},
        {"--hours", "-1"},
        {"--hours"},
        {"--hours", "1h"},
        {"--seeds", "2.5"},
        {"--seeds", "0"},
        {"--first-seed", "-1"},
        {"--first-seed", "1.5"},
        {"--taps-per-second", "-1"},
        {"--taps-per-second", "nan"},
        {"--prestige-gain", "-0.5"},
        {"--jobs", "0"},
        {"--jobs", "1.5"},
        {"--start-time", "-inf"},
        {"--policy", "sleepy"},
        {"--preset", "nothing"},
        {"--frobnicate"},
        {"--assets", "/nonexistent"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> a = args;
        // The folder is named in every case, so a run that went ahead would show by making it. For
        // the lone "--hours" this also supplies the next argument: "--out" is taken as its value
        // and refused as no number.
        a.insert(a.end(), {"--out", (f.path / "never").string()});
        const Ran r = run({sim(a), f.path}, f.path);
        // A case with a value has four arguments by now and a lone flag has three, so a[1] is
        // shown only where it is the flag's value.
        SCOPED_TRACE(a[0] + (a.size() > 3 ? " " + a[1] : ""));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err.rfind("clutch-sim: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(f.path / "never"));
    }
}

// Each fault of the outputs: how the folder is before, the run, what it must answer, and what
// must (not) be there after.
TEST(Command, OutputsAreFreshCompleteOrRefusedInOneLine) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> before; // in the test's folder
        std::vector<std::string> args;               // the run; "@" is the test's folder
        int status;
        const char* says; // on stderr, one line; empty: nothing
        std::function<void(const fs::path&)> after;
        rlim_t fileLimit = RLIM_INFINITY;
    };
    // The manifest is what marks a folder as an earlier run, and here even an empty object does.
    // seed-9.csv is a marker: these runs play seed 1 by default, so its presence or absence tells
    // whether the folder was cleared.
    auto earlierRun = [](const fs::path& d) {
        fs::create_directories(d / "out");
        EXPECT_TRUE(writeFile(d / "out" / kManifest, "{}").ok());
        EXPECT_TRUE(writeFile(d / "out" / "seed-9.csv", "old").ok());
    };
    // The first two cases block the folder by means that hold for root too: a plain file as its
    // parent, and /proc, where no folder can be made. Removing permissions would not stop root.
    const Case cases[] = {
        {"out is under a file",
         [](const fs::path& d) { EXPECT_TRUE(writeFile(d / "file", "x").ok()); },
         {"--hours", "0.01", "--out", "@/file/out"},
         1,
         "cannot make the folder",
         nullptr},
        {"out cannot be made",
         nullptr,
         {"--hours", "0.01", "--out", "/proc/clutch-sim-out"},
         1,
         "cannot make the folder",
         nullptr},
        {"out holds another run",
         earlierRun,
         {"--hours", "0.01", "--out", "@/out"},
         1,
         "holds another run",
         [](const fs::path& d) { EXPECT_EQ(slurp(d / "out" / "seed-9.csv"), "old"); }},
        {"--force clears the earlier run",
         earlierRun,
         {"--hours", "0.01", "--out", "@/out", "--force"},
         0,
         "",
         [](const fs::path& d) {
             EXPECT_FALSE(fs::exists(d / "out" / "seed-9.csv"));
             // Without --seeds or --first-seed a run plays seed 1 alone.
             EXPECT_TRUE(fs::exists(d / "out" / "seed-1.csv"));
         }},
        {"out holds other files",
         [](const fs::path& d) { EXPECT_TRUE(writeFile(d / "mine.txt", "keep").ok()); },
         {"--hours", "0.01", "--out", "@", "--force"},
         1,
         "not a simulator run",
         [](const fs::path& d) { EXPECT_EQ(slurp(d / "mine.txt"), "keep"); }},
        {"a quote in out runs no command",
         nullptr,
         {"--hours", "0.01", "--out", "x';touch injected;'"},
         0,
         "",
         [](const fs::path& d) {
             // Were the folder's name pasted into a shell command, its quote would end the string
             // and touch would make this file in the run's working folder.
             EXPECT_FALSE(fs::exists(d / "injected"));
             // The odd name must also be used literally, character for character, up to the last
             // file of the run.
             EXPECT_TRUE(fs::exists(d / "x';touch injected;'" / "report.html"));
         }},
        {"a median seed without points still plots",
         nullptr,
         {"--first-seed", "2", "--out", "@/out"},
         0,
         "",
         [](const fs::path& d) {
             EXPECT_GT(fs::file_size(d / "out" / "points.png"), 1000u);
             EXPECT_NE(slurp(d / "out" / "report.html").find("total points"), std::string::npos);
         }},
        {"a write that fails fails the run",
         nullptr,
         {"--hours", "0.05", "--out", "@/out"},
         1,
         "cannot write",
         [](const fs::path& d) {
             // The limit is 2000 bytes per file. The manifest has to fit below it, since the run
             // must still be able to record there that it failed, while a larger output does not
             // fit and stops the run before the report.
             EXPECT_FALSE(fs::exists(d / "out" / "report.html"));
             EXPECT_EQ(readManifest(d / "out")->status, "failed");
         },
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so no case sees what an earlier one left.
        Folder f("out");
        // Beside the folder and not in it, because one case uses the test's folder itself as --out
        // and what lies there decides the answer. Folder does not know of it, so it is removed by
        // hand at the end of the loop.
        const fs::path logs = f.path.string() + "-logs";
        fs::create_directories(logs);
        if (c.before) c.before(f.path);
        std::vector<std::string> args;
        for (std::string a : c.args) {
            // Only a leading "@" is replaced: "@/out" becomes the folder's path followed by
            // "/out", and "@" alone the folder itself.
            if (a.rfind("@", 0) == 0) a = f.path.string() + a.substr(1);
            args.push_back(a);
        }
        Spawn s{sim(args), f.path, c.fileLimit};
        const Ran r = run(s, logs);
        EXPECT_EQ(r.status, c.status) << r.err;
        // An expected text means exactly one line on stderr; an empty one means that stderr must
        // stay empty, so a stray warning fails a good run.
        if (*c.says) {
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(lines(r.err), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        if (c.after) c.after(f.path);
        fs::remove_all(logs);
    }
}

// Linux lists the children of a thread in /proc, and the main thread's id equals the process id,
// so this finds what the main thread forked. A process that is gone gives an empty list.
std::vector<pid_t> childrenOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    for (pid_t c; in >> c;) out.push_back(c);
    return out;
}

bool alive(pid_t pid) {
    // A worker that is gone: no process, or one that has ended and waits for its parent.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    // The line looks like "123 (clutch-sim) S 1 ...", with the state two characters after the
    // bracket. The name may itself contain brackets, hence the search for the last one. Z is a
    // process that has ended but was not yet waited for.
    return in && close != std::string::npos && stat.size() > close + 2 && stat[close + 2] != 'Z';
}

// Starts a run of 1000 hours with two workers, signals the parent alone, and checks that the
// workers went with it and that the manifest says so.
TEST(Command, WorkersStopWithTheParentAndTheRunIsMarkedInterrupted) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        Folder f("signal");
        const fs::path out = f.path / "run", logs = f.path / "logs";
        fs::create_directories(logs);
        const pid_t parent =
            spawn({sim({"--hours", "1000", "--seeds", "2", "--jobs", "2", "--out", out.string()}), f.path},
                  logs / "stdout.txt", logs / "stderr.txt");
        // Waits for both workers to be under way (the run takes hours: it is stopped long before).
        std::vector<pid_t> workers;
        // Tries for about 30 seconds, 3000 times 10 ms, and stops as soon as both workers are
        // listed.
        for (int tries = 0; tries < 3000 && workers.size() < 2; ++tries) {
            workers = childrenOf(parent);
            if (workers.size() < 2) ::usleep(10000);
        }
        ASSERT_EQ(workers.size(), 2u);
        ::kill(parent, sig);
        int status = 0;
        ::waitpid(parent, &status, 0);
        // The parent must end by the signal itself and not with an exit code, so that whoever
        // started it can see it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        // Checked as soon as the parent is gone and without a pause, so it has to stop its workers
        // before it ends.
        for (pid_t w : workers) EXPECT_FALSE(alive(w)) << w;
        auto m = readManifest(out);
        ASSERT_TRUE(m) << m.message();
        EXPECT_EQ(m->status, "interrupted");
        EXPECT_NE(slurp(logs / "stderr.txt").find("interrupted"), std::string::npos);
    }
}

// Runs a copy of the program from a bin folder three times: without pictures, with pictures named
// by --assets, and with pictures in share/clutch next to bin, which it must find by itself.
TEST(Command, RunsFromAnInstallAndFromNamedPictures) {
    Folder f("install");
    const fs::path prefix = f.path / "prefix";
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share");
    // copy_file also copies the permissions, so the copy can be executed.
    fs::copy_file(CLUTCH_SIM_BINARY, prefix / "bin" / "clutch-sim");
    const std::string installed = (prefix / "bin" / "clutch-sim").string();
    // Without its pictures it says where to name them.
    Ran r = run({{installed, "--hours", "0.01", "--out", (f.path / "a").string()}, f.path}, f.path);
    // Code 1 and not 2: the arguments are fine, and the lack of pictures shows only once the run
    // looks for them.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--assets"), std::string::npos) << r.err;
    r = run({{installed, "--hours", "0.01", "--no-plots", "--assets", CLUTCH_DEFAULT_ASSET_DIR, "--out",
              (f.path / "b").string()},
             f.path},
            f.path);
    EXPECT_EQ(r.status, 0) << r.err;
    fs::copy(CLUTCH_DEFAULT_ASSET_DIR, prefix / "share" / "clutch", fs::copy_options::recursive);
    r = run({{installed, "--hours", "0.01", "--no-plots", "--out", (f.path / "c").string()}, f.path}, f.path);
    EXPECT_EQ(r.status, 0) << r.err;
}

// The two inputs are made without plots, so the pictures checked below were drawn by compare
// itself from the CSV files.
TEST(Command, ComparesTwoRunsSideBySide) {
    Folder f("compare");
    for (const char* policy : {"greedy", "tapper"}) {
        const Ran r = run({sim({"--hours", "0.2", "--seeds", "3", "--policy", policy, "--no-plots", "--out",
                                (f.path / policy).string()}),
                           f.path},
                          f.path);
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const fs::path out = f.path / "ab";
    const Ran r = run(
        {sim({"compare", (f.path / "greedy").string(), (f.path / "tapper").string(), "--out", out.string()}),
         f.path},
        f.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = slurp(out / "report.html");
    // Both runs must be named with their policy and seeds, A being the folder given first.
    for (const char* part :
         {"A: greedy, 3 seeds from 1", "B: tapper, 3 seeds from 1", "first rare", "egg of 100 clicks",
          "total points", "90 % interval", "too few for a stable answer", "<img src=\"points.png\""})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    for (const char* png : {"gold.png", "points.png"}) EXPECT_GT(fs::file_size(out / png), 1000u) << png;
    EXPECT_EQ(readManifest(out)->status, "complete");

    // A run that did not finish, or no run at all, is refused in a line.
    auto m = readManifest(f.path / "tapper");
    // Only the status in the manifest changes and all data stay complete, so the refusal must rest
    // on the manifest.
    m->status = "interrupted";
    ASSERT_TRUE(writeManifest(f.path / "tapper", *m));
    for (const fs::path& b : {f.path / "tapper", f.path / "nothing"}) {
        const Ran no = run(
            {sim({"compare", (f.path / "greedy").string(), b.string(), "--out", (f.path / "no").string()}),
             f.path},
            f.path);
        EXPECT_EQ(no.status, 1) << b;
        EXPECT_EQ(lines(no.err), 1) << no.err;
        // The inputs are checked before the output folder is made.
        EXPECT_FALSE(fs::exists(f.path / "no"));
    }
}

TEST(Rules, PrintsEveryTableWithNames) {
    const auto doc = rulesDocument();
    for (const char* table : {"egg", "odds", "clicks", "income", "prestige", "species", "abilities",
                              "upgrade_curves", "upgrade_cards", "achievements"})
        EXPECT_FALSE(doc.at(table).empty()) << table;
    // Index 30 is the last of the 31 species, so this also fixes the length and order of the list
    // at its far end.
    EXPECT_EQ(doc["species"][30]["name"], "T-Rex");
    EXPECT_EQ(doc["upgrade_cards"][0]["name"], "Clickpower");
    Folder f("rules");
    const Ran r = run({sim({"--print-rules"}), f.path}, f.path);
    EXPECT_EQ(r.status, 0);
    // Exact equality means that stdout holds the rules and nothing else, so it can be redirected
    // to a file and given back with --rules.
    EXPECT_EQ(r.out, rulesText());
}

// The median over seeds of the first prestige's time; a seed without one counts as never.
double firstPrestigeMedian(const fs::path& run, int seeds) {
    std::vector<double> at;
    for (int s = 1; s <= seeds; ++s) {
        Result r;
        EXPECT_TRUE(readEvents(run / ("events-" + std::to_string(s) + ".csv"), r));
        // Infinity sorts behind every real time, so a seed without a prestige counts as the
        // latest. If two of three seeds have none, the median is infinite too.
        double first = INFINITY;
        for (const auto& e : r.events)
            if (e.kind == "prestige") first = std::min(first, e.hours);
        at.push_back(first);
    }
    std::sort(at.begin(), at.end());
    // The middle one for an odd number of seeds, index 1 of 3; for an even number it would be the
    // upper of the two middle ones.
    return at[at.size() / 2];
}

// What a designer does: print the rules, run on the printed copy (the same game), change one
// rule (another game), and compare.
TEST(Rules, ThePrintedRulesPlayAsTheGameAndAChangedRuleChangesThePlay) {
    Folder f("rules-play");
    const Ran printed = run({sim({"--print-rules"}), f.path}, f.path);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const fs::path defaults = f.path / "defaults.json";
    ASSERT_TRUE(writeFile(defaults, printed.out));
    // Reading the printed rules and printing them again must give the same bytes, so no number may
    // change on its way through the file.
    const Ran reprinted = run({sim({"--rules", defaults.string(), "--print-rules"}), f.path}, f.path);
    EXPECT_EQ(reprinted.out, printed.out);

    constexpr int kSeeds = 3;
    // Plays three hours of greedy on seeds 1 to 3 into a folder of the given name and returns its
    // path. The rule options come last and are all that differs between the runs.
    auto play = [&](const std::string& name, std::vector<std::string> rules) {
        std::vector<std::string> a = {"--policy",   "greedy",  "--hours",
                                      "3",          "--seeds", std::to_string(kSeeds),
                                      "--no-plots", "--out",   (f.path / name).string()};
        a.insert(a.end(), rules.begin(), rules.end());
        const Ran r = run({sim(a), f.path}, f.path);
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        return f.path / name;
    };
    const fs::path plain = play("plain", {});
    const fs::path copy = play("copy", {"--rules", defaults.string()});
    const fs::path slower = play("slower", {"--set", "egg.growth=2"});
    for (int s = 1; s <= kSeeds; ++s)
        for (const std::string& file :
             {"seed-" + std::to_string(s) + ".csv", "events-" + std::to_string(s) + ".csv",
              "saves/seed-" + std::to_string(s) + "/persistent.ini"}) {
            // Needed before the comparison, because slurp gives an empty string for a missing file
            // and two missing ones would pass as equal.
            ASSERT_TRUE(fs::exists(plain / file)) << file;
            EXPECT_EQ(slurp(plain / file), slurp(copy / file)) << file;
        }
    EXPECT_FALSE(fs::exists(plain / kRulesFile)); // the game's own: what --print-rules prints
    // A run given rules writes them down even when they equal the game's own, while the manifest
    // shows no change and the same hash.
    EXPECT_EQ(slurp(copy / kRulesFile), printed.out);
    EXPECT_EQ(readManifest(plain)->rulesSha256, readManifest(copy)->rulesSha256);
    EXPECT_TRUE(readManifest(copy)->rulesChanged.empty());

    // An egg that grows twice as fast at each hatch delays the first prestige.
    EXPECT_GT(firstPrestigeMedian(slower, kSeeds), firstPrestigeMedian(plain, kSeeds));
    const auto m = readManifest(slower);
    // The hash follows the values of the rules, so one changed number is enough to tell the runs
    // apart.
    EXPECT_NE(m->rulesSha256, readManifest(plain)->rulesSha256);
    // The 2 typed after --set is listed as 2.0, since the rule is a floating-point number.
    EXPECT_EQ(m->rulesChanged, std::vector<std::string>{"egg.growth: 1.0 -> 2.0"});
    // The run's own rules.json plays it again.
    const Ran kept = run({sim({"--rules", (slower / kRulesFile).string(), "--print-rules"}), f.path}, f.path);
    // The kept file holds the rules after --set was applied, so it repeats the run without that
    // option.
    EXPECT_EQ(kept.out, slurp(slower / kRulesFile));

    const fs::path ab = f.path / "ab";
    const Ran c =
        run({sim({"compare", plain.string(), slower.string(), "--out", ab.string()}), f.path}, f.path);
    ASSERT_EQ(c.status, 0) << c.err;
    // The change is told from A to B in the order of the folders on the command line. The arrow is
    // looked for as "-&gt;" because the page escapes it.
    EXPECT_NE(
        slurp(ab / "report.html").find("B's against A's:</p>\n<ul>\n<li><code>egg.growth: 1.0 -&gt; 2.0"),
        std::string::npos);
}

// A fault in a --set gives one line, while a rules file is checked to its end and gives a line for
// each fault. Either way the code is 2 and no folder is made.
TEST(Rules, RefusesWhatIsNoRuleALineEachNamingThePath) {
    Folder f("rules-refused");
    nlohmann::ordered_json doc = rulesDocument();
    // From here on five different faults go into one document: an unknown key, a missing one, text
    // in place of a number, a list that is too short, and a changed label that has to stay fixed.
    doc["egg"]["speed"] = 2;
    doc["odds"].erase("dino_chance");
    doc["clicks"]["power"] = "strong";
    // Removes the last of 31 entries, so the indexes of the others stay right and the length is
    // the only fault of this list.
    doc["species"].erase(30);
    doc["upgrade_cards"][0]["currency"] = "gems";
    const fs::path edited = f.path / "edited.json", broken = f.path / "broken.json";
    ASSERT_TRUE(writeFile(edited, doc.dump(2)));
    ASSERT_TRUE(writeFile(broken, "{\"egg\": "));
    struct Case {
        std::vector<std::string> args;
        std::vector<const char*> said; // a line each, in this order
    };
    // The --set cases go through the ways a path or value can be wrong: a misspelt name, a value
    // out of range, a word, infinity, a fraction for a whole number, an index past the end, a
    // fixed label, a group in place of a rule, and no value at all.
    const std::vector<Case> cases = {
        {{"--set", "egg.grwth=2"}, {"egg.grwth is no rule"}},
        {{"--set", "egg.growth=-1"}, {"egg.growth needs a number from 0 to 1e+06, not -1"}},
        {{"--set", "egg.growth=fast"}, {"egg.growth needs a number from 0 to 1e+06, not \"fast\""}},
        {{"--set", "egg.growth=inf"}, {"egg.growth needs a finite number"}},
        {{"--set", "species.3.points=2.5"}, {"species.3.points needs a whole number"}},
        {{"--set", "species.31.points=1"}, {"species.31 is no entry (the list has 0 to 30)"}},
        {{"--set", "species.3.name=Rex"}, {"species.3.name is \"Carbonemys\" and stays so"}},
        {{"--set", "upgrade_curves.0.kind=cubic"}, {"needs one of straight, growth, rounded-growth"}},
        {{"--set", "odds=1"}, {"--set odds names a group, not one rule"}},
        {{"--set", "odds.dino_chance"}, {"--set needs PATH=VALUE"}},
        {{"--set", "egg.growth=2", "--set", "egg.min_growth=-5"}, {"egg.min_growth needs"}},
        {{"--rules", edited.string()},
         {"egg.speed is no rule", "odds.dino_chance is missing", "clicks.power needs a number",
          "species needs 31 entries, not 30", "upgrade_cards.0.currency is \"gold\" and stays so"}},
        {{"--rules", broken.string()}, {"are not JSON"}},
        {{"--rules", (f.path / "none.json").string()}, {"cannot read the rules"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> a = c.args;
        a.insert(a.end(), {"--out", (f.path / "never").string()});
        const Ran r = run({sim(a), f.path}, f.path);
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.status, 2);
        std::istringstream said(r.err);
        std::string line;
        // Reads stderr in step with the expected texts, so their order counts as well.
        for (const char* expected : c.said) {
            std::getline(said, line);
            EXPECT_EQ(line.rfind("clutch-sim: ", 0), 0u) << line;
            EXPECT_NE(line.find(expected), std::string::npos) << line;
        }
        // No further lines may follow: a fault reported twice or a usage text would show here.
        EXPECT_EQ(lines(r.err), static_cast<int>(c.said.size())) << r.err;
        EXPECT_FALSE(fs::exists(f.path / "never"));
    }
}

TEST(Spread, BandsAndIntervalsOnAFixture) {
    // The input is unsorted on purpose of the check: spreadOf has to order it. Percentiles lie
    // between neighbours: over ten values p10 is at position 0.1 x 9 = 0.9, which gives 1.9, and
    // p90 at 8.1, which gives 9.1.
    const Spread s = spreadOf({10, 1, 9, 2, 8, 3, 7, 4, 6, 5});
    EXPECT_DOUBLE_EQ(s.median, 5.5);
    EXPECT_DOUBLE_EQ(s.p10, 1.9);
    EXPECT_DOUBLE_EQ(s.p90, 9.1);
    EXPECT_EQ(s.low, 1);
    EXPECT_EQ(s.high, 10);
    EXPECT_EQ(s.count, 10);
    // With one value there are no neighbours to go between, so each percentile is that value.
    const Spread one = spreadOf({4});
    EXPECT_EQ(one.p10, 4);
    EXPECT_EQ(one.p90, 4);
    // No values give NaN and not 0, which could be taken for a result.
    EXPECT_TRUE(std::isnan(spreadOf({}).median));

    // Equal values leave nothing to vary, so the interval shrinks to a point.
    const Interval same = medianInterval({3, 3, 3, 3});
    EXPECT_EQ(same.low, 3);
    EXPECT_EQ(same.high, 3);
    // A wide spread gives a wide interval around the median, the same every time.
    std::vector<double> v;
    // The squares from 1 to 1600 are wide and lopsided; the two middle ones are 400 and 441.
    for (int i = 1; i <= 40; ++i) v.push_back(i * i);
    const Interval a = medianInterval(v), b = medianInterval(v);
    EXPECT_EQ(a.low, b.low);
    EXPECT_EQ(a.high, b.high);
    EXPECT_LT(a.low, a.median);
    EXPECT_GT(a.high, a.median);
    // The interval is about the median and not the data, so it must stay clear of the smallest and
    // largest value.
    EXPECT_GT(a.low, v.front());
    EXPECT_LT(a.high, v.back());
}

// Two checks on events: those of a new game carry a name and the step they happened at, and a rich
// start, which already owns all species and achievements, must not report them as new.
TEST(Events, NamedToTheStepAndNothingNewThatWasThereAtTheStart) {
    Config c;
    c.hours = 0.2;
    c.policy = "greedy";
    const Result fresh = runSeed(c, 3);
    ASSERT_EQ(fresh.error, "");
    bool offMinute = false, species = false;
    for (const Event& e : fresh.events) {
        // Turns hours back into steps, 60 a second or 216000 an hour.
        const double steps = e.hours * 3600 * 60;
        // Rounding first removes the small error of the division into hours. An event at step 5000
        // leaves 1400 and so lies between two minutes; if every event fell on a full minute, the
        // times would merely be those of the rows.
        if (std::fmod(std::round(steps), kStepsPerMinute) != 0) offMinute = true;
        if (e.kind == "species" || e.kind == "achievement" || e.kind == "upgrade") {
            EXPECT_FALSE(e.name.empty()) << e.kind << ' ' << e.what;
            species = species || e.kind == "species";
        }
    }
    EXPECT_TRUE(species);
    EXPECT_TRUE(offMinute);

    c.rich = true;
    c.hours = 0.05;
    c.policy = "idle";
    const Result rich = runSeed(c, 3);
    ASSERT_EQ(rich.error, "");
    // Upgrades are left out of this check, since only species and achievements are complete in the
    // rich save.
    for (const Event& e : rich.events) EXPECT_TRUE(e.kind != "species" && e.kind != "achievement") << e.name;
}

// Two hours at a generation every ten minutes make about twelve, so the older ones must have been
// removed for five to remain.
TEST(FastMode, KeepsTheGamesFiveBackups) {
    Folder f("backups");
    Config c;
    c.hours = 2; // a generation every ten minutes of play, more than five of them
    c.dataDir = f.path / "saves";
    ASSERT_EQ(runSeed(c, 1).error, "");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(c.dataDir / kBackupFolder))
        names.push_back(e.path().filename());
    // A folder is listed in no fixed order. The number in each name is padded with zeros, so
    // sorting by name puts the oldest first.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), static_cast<size_t>(kBackupGenerations));
    EXPECT_NE(names.front().rfind("save-00000001-", 0), 0u) << names.front(); // the oldest went
}

} // namespace
} // namespace clutch::sim
