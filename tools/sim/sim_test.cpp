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

class FastForward : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastForward, EndsInTheSameStateAsAPlainRun) {
    const FastCase& fc = GetParam();
    Folder f(fc.name);
    Config c;
    c.hours = fc.hours;
    c.policy = fc.policy;
    c.tapsPerSecond = 8;
    c.richSave = fc.rich ? "rich" : "";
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
