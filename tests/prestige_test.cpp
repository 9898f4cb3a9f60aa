// Prestige: the warning screen, what a prestige keeps and wipes through the save files and
// the restart, a second prestige from the prestige dinos list, and a kill at any instant of
// it.
#include "Harness.h"
#include "PlayerSave.h"
#include "dinos/Grant.h"
#include "dinos/oDinoPrestige.h"
#include "dinos/oDinosButtonPrestige.h"
#include "platform/IniFile.h"
#include "platform/SaveDisk.h"
#include "platform/SavedFiles.h"
#include "prestige/oPrestigeButton.h"
#include "prestige/oPrestigeWarning.h"
#include "state/SaveFiles.h"
#include "stats/Upgrades.h"
#include "ui/Palette.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::achievementTable;
using clutch::test::Harness;
using clutch::test::perSpecies;
using clutch::test::PlayerSave;
using clutch::test::upgradeLevels;

namespace {

constexpr int kClickpower = 0, kTripleDinoHatch = 4;
constexpr double kRightPartX = 600, kFirstCardY = 100, kCardTapBelow = 70;

// 5000 gold, 300 gems, 7 bones, 40 copies of species 0, Clickpower at 12, Triple Dino Hatch
// at 3, and some achievements.
PlayerSave example() {
    return PlayerSave()
        .owning(perSpecies({{0, 40}}))
        .levels(upgradeLevels({{kClickpower, 12}, {kTripleDinoHatch, 3}}))
        .with(achievementTable({{0, 2}, {5, 1}}, {{0, 14.5}, {5, 150}, {10, 321}}))
        .holding(5000, 300, 7);
}

// From any screen with a tab bar: the dinos list, its first card's right part, the button.
template <class Game> void prestigeFirstCard(Game& g, int list) {
    g.world().switchScreen(list);
    g.step(2);
    g.press(kRightPartX, kFirstCardY + kCardTapBelow);
    g.step();
    ASSERT_EQ(g.world().screen(), screens::kPrestige);
    const auto* button = g.world().template find<oPrestigeButton>();
    ASSERT_TRUE(button);
    g.press(button->x, button->y);
    g.step(2); // the restart, then start-up's switch to the egg screen
    ASSERT_EQ(g.world().screen(), screens::kEgg);
}

template <class Disk = MemoryDisk> struct HarnessGame {
    clutch::test::BasicHarness<Disk> h;
    Stage& world() { return *h.world; }
    void step(int n = 1) { h.step(n); }
    void press(double x, double y) { h.press(x, y); }
};

TEST(Prestige, TheWarningListsWhatGoesAndWhatStaysAndTheButtonShowsTheSpecies) {
    Harness h;
    PlayerSave().owning(perSpecies({{23, 21}})).writeTo(h);
    h.startOnEggScreen();
    h.world->switchScreen(screens::kDinos);
    h.step(2);
    h.press(kRightPartX, kFirstCardY + kCardTapBelow);
    h.step(2);
    ASSERT_EQ(h.world->screen(), screens::kPrestige);
    EXPECT_EQ(h.gs().selected, 23);

    auto c = h.draw();
    const auto texts = c.texts();
    const std::vector<std::string> warning = {
        "WARNING! You will lose the Following Progress:", "- Standard Upgrades", "-Dinos",       "", "",
        "You will Keep the Following progress:",          "Premium Upgrades",    "PrestigeDinos"};
    auto at = std::find(texts.begin(), texts.end(), warning[0]);
    ASSERT_NE(at, texts.end());
    ASSERT_GE(texts.end() - at, 8);
    EXPECT_EQ(std::vector<std::string>(at, at + 8), warning);
    EXPECT_EQ(at[-1], "PRESTIGE"); // the heading above it
    int greenLabels = 0;
    for (const auto& call : c.calls)
        if (call.kind == DrawCall::Kind::Text && call.what == "PRESTIGE" && call.color == palette::kGreen)
            ++greenLabels;
    EXPECT_EQ(greenLabels, 1);
    const DrawCall* species = c.findSprite("sprDinos", 23);
    ASSERT_TRUE(species);
    EXPECT_EQ(species->xscale, 3);
    EXPECT_TRUE(c.findSprite("spr_prestigebutton"));
}

TEST(Prestige, KeepsTheLastingProgressWipesTheRunAndStartsAgainOnTheEgg) {
    HarnessGame<> g;
    Harness& h = g.h;
    example().writeTo(h);
    h.startOnEggScreen();
    requestBadge<oTabAchievements>(*h.world);
    h.world->switchScreen(screens::kDinos);
    h.step(2);
    const AchievementTable before = load_achievements(h.store); // the dinos list has set its level counter
    prestigeFirstCard(g, screens::kDinos);

    const GameState& gs = h.gs();
    EXPECT_EQ(gs.gold, 100);
    EXPECT_EQ(gs.gems, 300);
    EXPECT_EQ(gs.bones, 7);
    EXPECT_EQ(gs.dinolist, perSpecies({}));
    EXPECT_EQ(gs.dinoprestige, perSpecies({{0, 1}}));
    EXPECT_EQ(gs.username, "Rex");
    EXPECT_EQ(gs.pid, "ID_1");
    EXPECT_EQ(gs.eggclicks, 10);
    EXPECT_EQ(gs.eggclicksleft, 10);
    EXPECT_EQ(load_upgrade(h.store, kClickpower), 0);
    EXPECT_EQ(load_upgrade(h.store, kTripleDinoHatch), 3);
    EXPECT_EQ(load_achievements(h.store), before);
    EXPECT_TRUE(newdinolist(*h.world).empty());
    EXPECT_EQ(h.egg().tindex, 1);
    EXPECT_EQ(h.world->count<oTabnotification>(), 0);

    // What the files hold is what the next launch would load.
    SavedFiles fresh(h.disk);
    GameState relaunched;
    startupLoad(fresh.store(), relaunched);
    EXPECT_EQ(relaunched.gold, 100);
    EXPECT_EQ(relaunched.gems, 300);
    EXPECT_EQ(relaunched.dinolist, perSpecies({}));
    EXPECT_EQ(relaunched.dinoprestige, perSpecies({{0, 1}}));
}

TEST(Prestige, TheSameSpeciesAgainFromThePrestigeListRaisesItsCountByTwo) {
    HarnessGame<> g;
    Harness& h = g.h;
    example().writeTo(h);
    h.startOnEggScreen();
    prestigeFirstCard(g, screens::kDinos);
    // No copies left: the prestige list offers it anyway, and the press tests nothing.
    h.world->switchScreen(screens::kDinos);
    h.step(2);
    const auto* toPrestigeList = h.world->find<oDinosButtonPrestige>();
    ASSERT_TRUE(toPrestigeList && toPrestigeList->usable);
    h.press(toPrestigeList->x, toPrestigeList->y);
    h.step(2);
    ASSERT_EQ(h.world->screen(), screens::kDinosPrestige);
    ASSERT_EQ(h.world->count<oDinoPrestige>(), 1);
    prestigeFirstCard(g, screens::kDinosPrestige);
    EXPECT_EQ(h.gs().dinoprestige, perSpecies({{0, 2}}));
    EXPECT_EQ(load_upgrade(h.store, kClickpower), 0);
    EXPECT_EQ(load_upgrade(h.store, kTripleDinoHatch), 3);
    EXPECT_EQ(h.gs().gems, 300);
}

TEST(Prestige, WithNoUpgradeEverBoughtTheStoredLevelsHoldZerosAtTheStandardOnes) {
    HarnessGame<> g;
    Harness& h = g.h;
    PlayerSave().owning(perSpecies({{0, 21}})).writeTo(h);
    h.startOnEggScreen();
    prestigeFirstCard(g, screens::kDinos);
    const auto stored =
        decodeList(SavedFiles(h.disk).file("persistent.ini").raw("player", "upgrades").value_or(""));
    ASSERT_TRUE(stored);
    for (int index : kStandardUpgrades) {
        ASSERT_LT(static_cast<size_t>(index), stored->size());
        EXPECT_EQ((*stored)[static_cast<size_t>(index)], 0) << index;
    }
    for (int index : kPremiumUpgrades) EXPECT_EQ(load_upgrade(h.store, index), 0) << index;
}

// ---------------------------------------------------------------- a kill at any instant

// A disk that keeps every state its files pass through: after each replace and each delete,
// what a game killed at that instant would find on the next launch.
class SnapshotDisk final : public SaveDisk {
  public:
    struct Op {
        bool remove;
        std::string name;
        bool durable;
        std::map<std::string, std::string> after;
    };
    MemoryDisk inner;
    std::vector<Op> ops;

    std::optional<std::string> read(const std::string& name) override { return inner.read(name); }
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override {
        const bool ok = inner.replace(name, data, durable, why);
        ops.push_back({false, name, durable, inner.files});
        return ok;
    }
    bool remove(const std::string& name, bool durable) override {
        const bool ok = inner.remove(name, durable);
        ops.push_back({true, name, durable, inner.files});
        return ok;
    }
    std::string keepAside(const std::string& name) override { return inner.keepAside(name); }
};

TEST(Prestige, AKillAtAnyInstantLosesNothingThatAPrestigeKeeps) {
    HarnessGame<SnapshotDisk> g;
    example().writeTo(g.h.disk.inner.files);
    g.world().start();
    g.step(2);
    ASSERT_EQ(g.world().screen(), screens::kEgg);
    g.world().switchScreen(screens::kDinos);
    g.step(2);
    const AchievementTable achievements = load_achievements(g.h.store);
    const auto filesBefore = g.h.disk.inner.files;
    g.h.disk.ops.clear();
    prestigeFirstCard(g, screens::kDinos);
    ASSERT_FALSE(g.h.disk.ops.empty());

    // The raised count and the reset levels are on the disk, synced, before the run is deleted.
    size_t removal = 0;
    while (removal < g.h.disk.ops.size() &&
           !(g.h.disk.ops[removal].remove && g.h.disk.ops[removal].name == "temporary.ini"))
        ++removal;
    ASSERT_LT(removal, g.h.disk.ops.size()) << "the run was never deleted";
    EXPECT_TRUE(g.h.disk.ops[removal].durable);
    bool keptFirst = false;
    for (size_t i = 0; i < removal; ++i) {
        const auto& op = g.h.disk.ops[i];
        if (op.remove || op.name != "persistent.ini" || !op.durable) continue;
        MemoryDisk d;
        d.files = op.after;
        SavedFiles s(d);
        GameState gs;
        startupLoad(s.store(), gs);
        keptFirst = keptFirst || (gs.dinoprestige[0] == 1 && load_upgrade(s.store(), kClickpower) == 0);
    }
    EXPECT_TRUE(keptFirst);

    // Every state the files pass through is a sound save: whole files, nothing kept lost, and
    // either the game before the prestige or the prestige made.
    std::vector<std::map<std::string, std::string>> states{filesBefore};
    for (const auto& op : g.h.disk.ops) states.push_back(op.after);
    for (size_t i = 0; i < states.size(); ++i) {
        MemoryDisk d;
        d.files = states[i];
        DebugLog log;
        SavedFiles s(d, &log);
        GameState gs;
        startupLoad(s.store(), gs);
        EXPECT_TRUE(log.lines().empty()) << "state " << i << ": " << log.lines().front();
        EXPECT_EQ(gs.username, "Rex") << i;
        EXPECT_EQ(gs.pid, "ID_1") << i;
        EXPECT_EQ(gs.gems, 300) << i;
        EXPECT_EQ(gs.bones, 7) << i;
        EXPECT_EQ(load_upgrade(s.store(), kTripleDinoHatch), 3) << i;
        EXPECT_EQ(load_achievements(s.store()), achievements) << i;
        const bool made = gs.dinoprestige[0] == 1;
        EXPECT_EQ(gs.dinoprestige, perSpecies({{0, made ? 1.0 : 0.0}})) << i;
        if (!made) {
            EXPECT_EQ(load_upgrade(s.store(), kClickpower), 12) << i;
            EXPECT_EQ(gs.dinolist[0], 40) << i;
            EXPECT_EQ(gs.gold, 5000) << i;
        } else {
            EXPECT_EQ(load_upgrade(s.store(), kClickpower), 0) << i;
        }
    }
    // The last state is the new run.
    MemoryDisk d;
    d.files = states.back();
    SavedFiles s(d);
    GameState gs;
    startupLoad(s.store(), gs);
    EXPECT_EQ(gs.dinolist, perSpecies({}));
    EXPECT_EQ(gs.gold, 100);
}

} // namespace
