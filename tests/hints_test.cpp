// The first-time hints of a new player, through the real binary: each appears at its moment,
// is stored as seen in settings.ini once done (or tapped), does not come back after a restart
// or a full reset, and comes back after "Show hints again".
#include "Binary.h"
#include "Harness.h"
#include "dinos/oDinodrop.h"
#include "egg/Hint.h"
#include "online/SettingsPanel.h"
#include "state/PlayerSettings.h"

#include <gtest/gtest.h>

#include <string>

using namespace clutch::test;

namespace {

constexpr double kTapEggY = 470, kSideY = 965, kTabY = 965; // the bubbles' heights
constexpr double kShopTabX = 216, kDinosTabX = 360, kPiggybankX = 270, kChestX = 450;

// The Hint's bubble as the dump shows it, or null when there is none on show.
nlohmann::json shownHint(const nlohmann::json& dump) {
    for (const auto& e : dump["entities"])
        if (e["name"] == "Hint" && e["visible"] == true) return e;
    return nullptr;
}

int hints(const nlohmann::json& dump) {
    int n = 0;
    for (const auto& e : dump["entities"]) n += e["name"] == "Hint";
    return n;
}

struct Game {
    Scratch s{"hints"};
    Game() { std::filesystem::create_directories(s / "save"); }

    // Runs a script (@OUT@ is the scratch folder) to its end.
    void play(const std::string& script, int steps) {
        std::string text = script;
        for (auto at = text.find("@OUT@"); at != std::string::npos; at = text.find("@OUT@"))
            text.replace(at, 5, s.dir.string());
        auto [status, err] = runClutch({"--headless", "--data-dir", (s / "save").string(), "--script",
                                        s.write("script.txt", text), "--steps", std::to_string(steps),
                                        "--seed", "4", "--start-time", "20000", "--score-server", "off"});
        ASSERT_EQ(status, 0) << err;
    }
    std::string seen() const {
        const std::string ini = s.read("save/settings.ini");
        const auto at = ini.find("hints=");
        return at == std::string::npos ? "" : ini.substr(at + 6, ini.find('\n', at) - at - 6);
    }
    void expectHint(const char* dump, double x, double y) {
        const auto h = shownHint(s.dump(dump));
        ASSERT_FALSE(h.is_null()) << dump << ": no hint on show";
        EXPECT_DOUBLE_EQ(h["y"].get<double>(), y) << dump;
        EXPECT_DOUBLE_EQ(h["x"].get<double>(), x) << dump;
    }
};

TEST(Hints, ANewPlayerMeetsEachAtItsMomentOnceAndAgainWhenAsked) {
    Game g;
    std::string script = "5 text Rex\n"
                         "30 dump @OUT@/tapegg.json\n";
    for (int step = 40; step < 80; step += 2) script += std::to_string(step) + " press 360 690\n"; // hatches
    script += "100 dump @OUT@/shop.json\n"
              "110 press 216 1216\n" // the shop opens
              "130 press 72 1216\n"  // back to the egg
              "160 dump @OUT@/chest.json\n"
              "170 press 610 1055\n" // the chest opens
              "230 dump @OUT@/nothing.json\n"
              "2400 dump @OUT@/piggybank.json\n" // half a minute's income in it, at its rate by then
              "2410 press 110 1055\n"            // emptied
              "2460 dump @OUT@/emptied.json\n";
    g.play(script, 2461);

    g.expectHint("tapegg.json", 360, kTapEggY);
    g.expectHint("shop.json", kShopTabX, kTabY);
    g.expectHint("chest.json", kChestX, kSideY);
    EXPECT_TRUE(shownHint(g.s.dump("nothing.json")).is_null()); // the piggybank is not full yet
    g.expectHint("piggybank.json", kPiggybankX, kSideY);
    EXPECT_TRUE(shownHint(g.s.dump("emptied.json")).is_null());
    EXPECT_EQ(g.seen(), "\"tapegg,shop,piggybank,chest\"");

    // A species ready for a prestige: the last hint, at the dinosaurs' tab, gone at a tap on it.
    std::string temporary = g.s.read("save/temporary.ini");
    const auto line = temporary.find("dinolist=");
    ASSERT_NE(line, std::string::npos) << temporary; // the chest's dinosaur
    temporary.replace(line, temporary.find('\n', line) - line, "dinolist=[21]");
    g.s.write("save/temporary.ini", temporary);
    std::filesystem::remove(g.s / "save/save.commit"); // as a hand edit is made
    g.play("40 dump @OUT@/prestige.json\n"
           "45 press 360 965\n" // on the bubble
           "90 dump @OUT@/tapped.json\n",
           91);
    g.expectHint("prestige.json", kDinosTabX, kTabY);
    EXPECT_TRUE(shownHint(g.s.dump("tapped.json")).is_null());
    EXPECT_EQ(g.seen(), "\"tapegg,shop,piggybank,chest,prestige\"");

    // Every one seen: a restart shows none, and so does a full reset (the settings outlive it).
    g.play("40 dump @OUT@/restart.json\n", 41);
    EXPECT_EQ(hints(g.s.dump("restart.json")), 0);
    std::filesystem::remove(g.s / "save/persistent.ini");
    std::filesystem::remove(g.s / "save/temporary.ini");
    g.play("5 text Rex\n40 dump @OUT@/reset.json\n", 41);
    EXPECT_EQ(hints(g.s.dump("reset.json")), 0);

    // "Show hints again" on the settings panel: they come back from the egg screen on, the
    // egg's first.
    using clutch::SettingsPanel;
    g.play("10 key 5\n"
           "20 press 70 1102\n" // the gear
           "30 press " +
               std::to_string(static_cast<int>(SettingsPanel::kButtonX)) + " " +
               std::to_string(static_cast<int>(SettingsPanel::rowY(SettingsPanel::kHintsRow))) +
               "\n"
               "35 key Escape\n"
               "40 key 1\n"
               "80 dump @OUT@/again.json\n",
           81);
    EXPECT_EQ(g.seen(), "\"\"");
    g.expectHint("again.json", 360, kTapEggY);
}

TEST(Hints, NoneStandsOverADinosaursRevealCard) {
    clutch::test::Harness h;
    h.startOnEggScreen();
    h.step(30);
    const auto* hint = h.world->find<clutch::Hint>();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->showing, clutch::Hint::kTapEgg);
    clutch::oDinodrop::reveal(h.egg(), 20, 1);
    h.step(clutch::Hint::kPollSteps);
    EXPECT_FALSE(hint->visible); // waiting, not seen
    for (int i = 0; i < 600 && h.world->count<clutch::oDinodrop>() > 0; ++i) h.step();
    ASSERT_EQ(h.world->count<clutch::oDinodrop>(), 0);
    h.step(clutch::Hint::kPollSteps);
    EXPECT_TRUE(hint->visible);
    EXPECT_EQ(hint->showing, clutch::Hint::kTapEgg);
}

} // namespace
