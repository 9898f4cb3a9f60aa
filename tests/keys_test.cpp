// The keys of the desktop game, through the real binary and its scripts' `key` verb: Escape
// closes the panel in front and then asks nothing more, Space and Return press the egg on the
// egg screen only, 1 to 5 switch tabs.
#include "Binary.h"
#include "achievements/Achievements.h"

#include <gtest/gtest.h>

using namespace clutch::test;

namespace {

// A single run of the program plays a script of timed keys and presses and writes a dump of its
// state after each group of them; the assertions start only when the run has ended. They compare
// dumps with each other or with expected screen numbers, so the order of the script's lines is
// part of the test. The save holds a name and an id, and the first dump has to show the egg
// screen, because the key presses right after it count only there.
constexpr const char* kReturningPlayer = "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n";

int entitiesNamed(const nlohmann::json& dump, const std::string& name) {
    int n = 0;
    for (const auto& e : dump["entities"]) n += e["name"] == name;
    return n;
}

// The second number of the achievement row for presses serves as the counter.
double presses(const nlohmann::json& dump) {
    return dump["achievements"][clutch::kGroupPresses][1].get<double>();
}

TEST(Keys, SwitchTabsPressTheEggAndCloseThePanel) {
    Scratch s("keys");
    std::filesystem::create_directories(s / "save");
    s.write("save/persistent.ini", kReturningPlayer);
    const std::string out = s.dir.string();
    // Each line starts with the step at which it happens. The keys are spaced out so that each
    // counts as a press of its own, and each dump comes a few steps after the action it shows.
    const std::string script = "5 dump " + out +
                               "/start.json\n"
                               "10 key Space\n"
                               "12 key Return\n"
                               "14 key Space\n"
                               "20 dump " +
                               out +
                               "/pressed.json\n"
                               "21 key 2\n"
                               "25 dump " +
                               out +
                               "/tab2.json\n"
                               "26 key Space\n" // not on the egg screen
                               "27 key 3\n"
                               "30 dump " +
                               out +
                               "/tab3.json\n"
                               "31 key 4\n"
                               "35 dump " +
                               out +
                               "/tab4.json\n"
                               "36 key 5\n"
                               "40 dump " +
                               out +
                               "/tab5.json\n"
                               "41 press 70 1102\n" // the settings' gear
                               "45 dump " +
                               out +
                               "/panel.json\n"
                               "46 key Escape\n"
                               "50 dump " +
                               out +
                               "/closed.json\n"
                               "51 key Escape\n" // nothing left to close
                               "55 key 1\n"
                               "60 dump " +
                               out + "/tab1.json\n";
    // 61 steps, one more than the last line's step 60, so that the final dump is still written.
    // The fixed seed keeps runs alike.
    auto [status, err] =
        runClutch({"--headless", "--data-dir", (s / "save").string(), "--script",
                   s.write("script.txt", script), "--steps", "61", "--seed", "3", "--score-server", "off"});
    // Without a complete run the dumps read below may not exist, so the test stops here.
    ASSERT_EQ(status, 0) << err;

    const auto start = s.dump("start.json");
    ASSERT_EQ(start["screen"], 1);
    // A difference, so presses already counted at the start do not matter.
    EXPECT_EQ(presses(s.dump("pressed.json")) - presses(start), 3); // one press per key press
    const struct {
        const char* dump;
        // The keys follow the order of the tabs, not the screens' numbers: key 2 leads to screen
        // 6, key 3 to screen 2. The last entry also shows that the game still answers after the
        // second Escape.
        int screen;
    } tabs[] = {{"tab2.json", 6}, {"tab3.json", 2}, {"tab4.json", 5}, {"tab5.json", 8}, {"tab1.json", 1}};
    for (const auto& t : tabs) EXPECT_EQ(s.dump(t.dump)["screen"], t.screen) << t.dump;
    // Space was pressed on tab 2 between these two dumps; equal counts mean it did not reach the
    // egg.
    EXPECT_EQ(presses(s.dump("tab3.json")), presses(s.dump("pressed.json"))); // Space off the egg screen
    EXPECT_EQ(entitiesNamed(s.dump("panel.json"), "SettingsPanel"), 1);
    const auto closed = s.dump("closed.json");
    EXPECT_EQ(entitiesNamed(closed, "SettingsPanel"), 0);
    // Escape took away the panel alone: the screen under it is still the one key 5 opened.
    EXPECT_EQ(closed["screen"], 8);
}

} // namespace
