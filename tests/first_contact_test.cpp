// The game at its edges, through the real binary: presses that reach only what the player
// touches, a new player with no score server, one game per save folder, no display, a fast
// close and headless runs that come out the same every time.
#include "Binary.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace clutch::test;

namespace {

constexpr const char* kReturningPlayer = "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n";
constexpr double kNewGold = 100;

// Runs a script headless on a save folder and returns the dump at the end.
nlohmann::json play(const Scratch& s, const std::string& script, int steps,
                    std::vector<std::string> extra = {}) {
    const std::string saves = (s / "save").string();
    std::vector<std::string> args{
        "--headless",          "--data-dir", saves, "--script",     s.write("script.txt", script), "--steps",
        std::to_string(steps), "--seed",     "7",   "--dump-state", (s / "dump.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [status, err] = runClutch(args);
    EXPECT_EQ(status, 0) << err;
    return s.dump("dump.json");
}

double levelsBought(const nlohmann::json& dump) {
    double sum = 0;
    for (const auto& l : dump["upgrades"]) sum += l.get<double>();
    return sum;
}

// The shop's cards run under the currency bar and the tab bar; a card's price buys on a tap.
TEST(Presses, ReachOnlyWhatThePlayerTouches) {
    struct Case {
        const char* what;
        const char* script; // after the upgrades tab has been pressed at step 2
        int screen;
        bool buys;
    };
    const Case cases[] = {
        {"a tap on a price buys", "10 press 650 140\n", 6, true},
        {"the tab bar's upper edge over the 7th card", "10 press 650 1170\n", 8, false},
        {"the bones counter over a card scrolled up",
         "10 down 360 600\n11 move 360 580\n12 move 360 540\n13 move 360 500\n14 up 360 500\n20 press 650 "
         "40\n",
         6, false},
        {"a drag that starts on a price", "10 down 650 140\n11 move 650 120\n12 move 650 60\n13 up 650 60\n",
         6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s("presses");
        std::filesystem::create_directories(s / "save");
        s.write("save/persistent.ini", kReturningPlayer);
        const auto dump =
            play(s, std::string("2 press 214 1216\n") + c.script, 40, {"--score-server", "off"});
        ASSERT_TRUE(dump.is_object());
        EXPECT_EQ(dump["screen"], c.screen);
        EXPECT_EQ(levelsBought(dump) > 0, c.buys) << dump["upgrades"];
        EXPECT_EQ(dump["globals"]["gold"].get<double>() < kNewGold, c.buys);
    }
}

} // namespace
