// The simulator plays the game itself: its idle run matches the game's own headless run row
// by row, and fast-forwarding (saves in memory, no looks) changes no result.
#include "Report.h"
#include "Sim.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <unistd.h>

namespace clutch::sim {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kStepsPerMinute = 3600;

struct Folder {
    fs::path path;
    explicit Folder(const std::string& name) {
        path = fs::temp_directory_path() / ("clutch-sim-test-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

double sum(const nlohmann::json& list) {
    double s = 0;
    for (const auto& v : list) s += v.get<double>();
    return s;
}

TEST(IdleRun, MatchesTheGamesHeadlessRunRowByRow) {
    constexpr std::uint64_t kSeed = 7;
    constexpr int kMinutes = 12;
    Folder f("idle");
    Config c;
    c.hours = kMinutes / 60.0;
    c.policy = "idle";
    c.dataDir = f.path / "sim";
    const Result r = runSeed(c, kSeed);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.rows.size(), static_cast<size_t>(kMinutes + 1));

    // The game, with the same new save, dumping its state every minute.
    const fs::path game = f.path / "game";
    fs::create_directories(game);
    std::ofstream(game / "persistent.ini") << kAccountSave;
    std::ofstream script(f.path / "script.txt");
    for (int m = 0; m <= kMinutes; ++m)
        script << m * kStepsPerMinute << " dump "
               << (f.path / ("minute-" + std::to_string(m) + ".json")).string() << '\n';
    script.close();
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
        EXPECT_DOUBLE_EQ(row.hours, m / 60.0);
        EXPECT_EQ(row.gold, g["gold"].get<double>());
        EXPECT_EQ(row.gems, g["gems"].get<double>());
        EXPECT_EQ(row.bones, g["bones"].get<double>());
        EXPECT_EQ(row.eggclicks, g["eggclicks"].get<double>());
        EXPECT_EQ(row.dinos, sum(g["dinolist"]));
        EXPECT_EQ(row.prestiges, sum(g["dinoprestige"]));
        int unlocked = 0;
        for (const auto& a : j["achievements"]) unlocked += a[0].get<double>() >= 1;
        EXPECT_EQ(row.achievements, unlocked);
        EXPECT_EQ(row.upgrades, sum(j["upgrades"]));
    }
    // The autoclicker alone hatched eggs in those minutes: the comparison saw play, not a still screen.
    EXPECT_GT(r.rows.back().eggclicks, r.rows.front().eggclicks);
    EXPECT_EQ(slurp(c.dataDir / "temporary.ini"), slurp(game / "temporary.ini"));
    EXPECT_EQ(slurp(c.dataDir / "persistent.ini"), slurp(game / "persistent.ini"));
}

struct FastCase {
    const char* name;
    const char* policy;
    double hours;
    bool rich;
};

void PrintTo(const FastCase& c, std::ostream* os) {
    *os << c.name;
}

class FastForward : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastForward, EndsInTheSameStateAsAPlainRun) {
    const FastCase& fc = GetParam();
    Folder f(fc.name);
    Config c;
    c.hours = fc.hours;
    c.policy = fc.policy;
    c.tapsPerSecond = 8;
    c.rich = fc.rich;
    c.fast = false;
    c.dataDir = f.path / "plain";
    const Result plain = runSeed(c, 11);
    c.fast = true;
    c.dataDir = f.path / "fast";
    const Result fast = runSeed(c, 11);
    ASSERT_EQ(plain.error, "");
    ASSERT_EQ(fast.error, "");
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
    EXPECT_EQ(plain.events.size(), fast.events.size());
    for (const char* file : {"persistent.ini", "temporary.ini"})
        EXPECT_EQ(slurp(f.path / "plain" / file), slurp(f.path / "fast" / file)) << file;
    // Something happened to compare.
    EXPECT_GT(fast.rows.back().eggclicks, fast.rows.front().eggclicks);
}

INSTANTIATE_TEST_SUITE_P(Policies, FastForward,
                         ::testing::Values(FastCase{"tapper", "tapper", 0.1, false},
                                           FastCase{"greedy", "greedy", 0.1, false},
                                           FastCase{"rich_greedy", "greedy", 0.02, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace clutch::sim

namespace clutch::sim {
namespace {

TEST(SessionsRun, IsAwayThroughTheClockAndIsPaidForIt) {
    Config c;
    c.hours = 3.5;
    c.policy = "sessions";
    const Result r = runSeed(c, 5);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.rows.size(), static_cast<size_t>(3.5 * 60 + 1));
    // Ten minutes of play, then closed: from the 11th minute to the 180th nothing changes.
    const Row& closed = r.rows[11];
    for (size_t m = 12; m <= 180; ++m) {
        SCOPED_TRACE("minute " + std::to_string(m));
        EXPECT_DOUBLE_EQ(r.rows[m].hours, m / 60.0);
        EXPECT_EQ(r.rows[m].gold, closed.gold);
        EXPECT_EQ(r.rows[m].eggclicks, closed.eggclicks);
    }
    EXPECT_GT(r.rows[190].eggclicks, closed.eggclicks); // playing again
    // Only the ten minutes of each session were stepped.
    EXPECT_LT(r.steps, 2 * 11 * 60 * 60);
    // The return pays the offline income, and the chest is ready at once.
    double income = 0, chestAt = -1;
    for (const auto& e : r.events) {
        if (e.kind == "offlineincome" && e.hours > 3) income = e.what;
        if (e.kind == "chest" && e.hours > 3 && chestAt < 0) chestAt = e.hours;
    }
    EXPECT_GT(income, 0);
    EXPECT_NEAR(chestAt, 3.0, 0.01);
}

TEST(Command, WritesACsvPerSeedThePlotsAndTheReport) {
    Folder f("command");
    const std::string cmd =
        std::string(CLUTCH_SIM_BINARY) + " --hours 0.05 --seeds 2 --first-seed 4 --policy tapper " +
        "--taps-per-second 3 --out " + f.path.string() + " > " + (f.path / "out.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    for (const char* seed : {"seed-4.csv", "seed-5.csv"}) {
        Result r;
        ASSERT_TRUE(readCsv(f.path / seed, r)) << seed;
        EXPECT_EQ(r.rows.size(), 4u) << seed; // minutes 0 to 3
        std::ifstream in(f.path / seed);
        std::string header;
        std::getline(in, header);
        EXPECT_EQ(header.rfind("hours,gold,gems,bones,dinos,totalpoints,eggclicks,prestiges,achievements", 0),
                  0u);
    }
    for (const char* png :
         {"gold.png", "points.png", "eggsize.png", "prestige.png", "achievements.png", "upgrades.png"})
        EXPECT_GT(fs::file_size(f.path / png), 1000u) << png;
    EXPECT_NE(slurp(f.path / "report.html").find("<img src=\"gold.png\""), std::string::npos);
    EXPECT_NE(slurp(f.path / "out.txt").find("real time per seed"), std::string::npos);
}

TEST(Command, PresetsAnswerInASentenceWithTheMedianAndTheSpread) {
    struct Case {
        const char* preset;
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
        const std::string cmd = std::string(CLUTCH_SIM_BINARY) + " --preset " + c.preset +
                                " --hours 0.2 --seeds 2 --out " + f.path.string() + " > " +
                                (f.path / "out.txt").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string out = slurp(f.path / "out.txt");
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        int lines = 0, spreads = 0;
        for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
        for (size_t at = 0; (at = out.find(" over 2 seeds)", at)) != std::string::npos; ++at) ++spreads;
        EXPECT_EQ(lines, c.sentences) << out;
        // A legendary may not come in so short a run; then the sentence says so.
        if (std::string(c.preset) != "first-legendary" || out.find("No seed") == std::string::npos) {
            EXPECT_EQ(spreads, c.sentences) << out;
        }
    }
}

TEST(Command, RefusesWhatItDoesNotKnow) {
    for (const char* args :
         {"--policy sleepy", "--hours", "--hours -1", "--preset nothing", "--frobnicate"}) {
        const std::string cmd =
            std::string(CLUTCH_SIM_BINARY) + " " + args + " --out /nonexistent/x 2> /dev/null";
        EXPECT_NE(std::system(cmd.c_str()), 0) << args;
    }
}

} // namespace
} // namespace clutch::sim
