// Sound effects: each event of the game sends its own effect to the sound service, only while
// the player has sound on; the reveal effect follows the rarity of the dinosaur granted.
#include "Harness.h"
#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "income/oPiggybank.h"
#include "income/oTreasure.h"
#include "platform/MixerSound.h"
#include "prestige/Prestige.h"
#include "state/GameState.h"
#include "stats/Catalogue.h"
#include "stats/oUpgrade.h"
#include "ui/Sounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace clutch;
using clutch::test::Harness;

namespace {

std::string names(const std::vector<Sfx>& v) {
    std::string s;
    for (Sfx e : v) s += std::string(s.empty() ? "" : " ") + sfxName(e);
    return s;
}

// A game on the egg screen that cannot hatch, crit or drop unless a case asks it to.
struct QuietGame {
    Harness h;
    explicit QuietGame(std::uint64_t seed = 1) : h(seed) {
        h.startOnEggScreen();
        calm();
        h.step();
        h.sound.played.clear();
    }
    void calm() {
        StatSheet& s = h.egg().stats();
        s.criticalchance = 0;
        s.gemchance = -1;
        s.dinochance = -1;
        s.doublehatchchance = -1;
        s.triplehatchchance = -1;
        s.goldcritchance = -1;
        s.rareeggchance = -1;
        h.gs().eggclicksleft = 1e9;
        h.egg().stats().autoclickinterval = 1e9;
        h.egg().setTimer(oEgg::kAutoclickTimer, 1e9);
    }
    void hatchByPress() {
        h.gs().eggclicksleft = 1;
        h.pressEgg();
        h.step();
    }
    oUpgrade& firstCard() {
        h.world->switchScreen(6);
        h.step();
        h.sound.played.clear();
        return *h.world->findAll<oUpgrade>().front();
    }
};

struct SoundTest : ::testing::Test, QuietGame {};

TEST_F(SoundTest, EachEventSendsItsOwnEffect) {
    struct Case {
        const char* what;
        std::function<void(QuietGame&)> act;
        std::vector<Sfx> expected;
    } cases[] = {
        {"a press",
         [](QuietGame& t) {
             t.h.pressEgg();
             t.h.step();
         },
         {Sfx::Press}},
        {"a critical press",
         [](QuietGame& t) {
             t.h.egg().stats().criticalchance = 100;
             t.h.pressEgg();
             t.h.step();
         },
         {Sfx::Critical}},
        {"a hatch pays gold", [](QuietGame& t) { t.hatchByPress(); }, {Sfx::Press, Sfx::Hatch, Sfx::Gold}},
        {"a hatch with a gem",
         [](QuietGame& t) {
             t.h.egg().stats().gemchance = 100;
             t.hatchByPress();
         },
         {Sfx::Press, Sfx::Hatch, Sfx::Gold, Sfx::Gem}},
        {"an achievement",
         [](QuietGame& t) { addachievement(*t.h.world, kGroupHatches, 1e12); },
         {Sfx::Achievement}},
        {"the piggybank collected",
         [](QuietGame& t) {
             t.h.world->find<oPiggybank>()->content = 5;
             t.h.world->find<oPiggybank>()->collect();
         },
         {Sfx::Piggybank}},
        {"an empty piggybank pressed", [](QuietGame& t) { t.h.world->find<oPiggybank>()->collect(); }, {}},
        {"a purchase",
         [](QuietGame& t) {
             oUpgrade& c = t.firstCard();
             t.h.gs().gold = 1e12;
             t.h.press(600, c.y + 40); // on its price
             t.h.step();
         },
         {Sfx::Purchase}},
        {"a press on what cannot be paid",
         [](QuietGame& t) {
             oUpgrade& c = t.firstCard();
             t.h.gs().gold = 0;
             t.h.press(600, c.y + 40); // on its price
             t.h.step();
         },
         {Sfx::Unaffordable}},
    };
    for (auto& c : cases) {
        QuietGame t;
        c.act(t);
        EXPECT_EQ(names(t.h.sound.played), names(c.expected)) << c.what;
    }
}

TEST(Sounds, ADinosaurRevealedSoundsItsRarityAndAMultiHatchItsOwnEffect) {
    std::set<int> rarities;
    for (std::uint64_t seed = 1; seed <= 80; ++seed) {
        const bool doubled = seed % 2 == 0;
        QuietGame t(seed);
        t.h.egg().stats().dinochance = 100;
        t.h.egg().stats().doublehatchchance = doubled ? 100 : -1;
        const auto before = t.h.gs().dinolist;
        t.hatchByPress();
        int species = -1;
        for (int s = 0; s < kSpeciesCount; ++s)
            if (t.h.gs().dinolist[s] != before[s]) species = s;
        ASSERT_GE(species, 0) << seed;
        rarities.insert(dinoRarity(species));
        std::vector<Sfx> expected{Sfx::Press, Sfx::Hatch, Sfx::Gold};
        if (doubled) expected.push_back(Sfx::MultiHatch);
        expected.push_back(revealSound(dinoRarity(species)));
        auto played = t.h.sound.played;
        std::erase(played, Sfx::Achievement); // a first dinosaur may unlock one after it
        EXPECT_EQ(names(played), names(expected)) << "seed " << seed << ", species " << species;
    }
    EXPECT_EQ(rarities, (std::set<int>{1, 2, 3, 4})); // every rarity was heard
}

TEST_F(SoundTest, TheChestAndThePrestigeSoundTheirs) {
    h.world->find<oTreasure>()->open();
    ASSERT_FALSE(h.sound.played.empty());
    EXPECT_EQ(h.sound.played.front(), Sfx::Chest);
    h.sound.played.clear();
    h.gs().selected = 0;
    prestige(*h.world);
    EXPECT_EQ(names(h.sound.played), names({Sfx::Prestige}));
}

TEST_F(SoundTest, TheEggIsUnheardWhileAwayAndTheAutoclickerNeverPresses) {
    h.world->switchScreen(6);
    h.step();
    h.sound.played.clear();
    h.gs().eggclicksleft = 1;
    h.egg().pressEgg(true);
    EXPECT_EQ(names(h.sound.played), "");
}

TEST_F(SoundTest, WithSoundOffNothingIsSent) {
    h.gs().prefs.sound = false;
    h.egg().stats().gemchance = 100;
    hatchByPress();
    addachievement(*h.world, kGroupHatches, 1e12);
    h.world->find<oPiggybank>()->content = 5;
    h.world->find<oPiggybank>()->collect();
    EXPECT_EQ(names(h.sound.played), "");
}

} // namespace

namespace {

// The real player on a machine with SDL's dummy audio driver (the tests' own): the device opens,
// the effects load, and rapid presses hold at most two voices of one effect.
TEST(MixerSound, RapidPressesNeverStackPastTheVoiceLimit) {
    DebugLog log;
    MixerSound sound(std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sounds", &log);
    if (!sound.open()) GTEST_SKIP() << "no audio device: " << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front(); // every effect loaded
    for (int i = 0; i < 10; ++i) sound.play(Sfx::Press);
    EXPECT_EQ(Mix_Playing(-1), MixerSound::kVoicesPerEffect);
    sound.play(Sfx::Gold); // another effect has voices of its own
    EXPECT_EQ(Mix_Playing(-1), MixerSound::kVoicesPerEffect + 1);
}

TEST(MixerSound, MissingFilesLeaveItSilentAndSayWhy) {
    DebugLog log;
    MixerSound sound("/nonexistent/sounds", &log);
    sound.play(Sfx::Press); // no effect, no error
    ASSERT_FALSE(log.lines().empty());
    if (sound.open())
        EXPECT_NE(log.lines().front().find("could not be loaded"), std::string::npos);
    else
        EXPECT_NE(log.lines().front().find("Sound is off"), std::string::npos);
}

} // namespace
