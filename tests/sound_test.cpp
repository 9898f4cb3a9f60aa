// Sound effects: each event of the game sends its own effect to the sound service, only while
// the player has sound on; the reveal effect follows the rarity of the dinosaur granted.
#include "Harness.h"
#include "TempDir.h"
#include "achievements/Achievements.h"
#include "achievements/Progress.h"
#include "income/oPiggybank.h"
#include "income/oTreasure.h"
#include "platform/MixerSound.h"
#include "prestige/Prestige.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/PlayerSettings.h"
#include "state/Wallet.h"
#include "stats/Catalogue.h"
#include "stats/oUpgrade.h"
#include "ui/Sounds.h"

#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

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
        EggProgress::of(*h.world).eggclicksleft = 1e9;
        h.egg().stats().autoclickinterval = 1e9;
        h.egg().setTimer(oEgg::kAutoclickTimer, 1e9);
    }
    void hatchByPress() {
        EggProgress::of(*h.world).eggclicksleft = 1;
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
             Wallet::of(*t.h.world).gold = 1e12;
             t.h.press(600, c.y + 40); // on its price
             t.h.step();
         },
         {Sfx::Purchase}},
        {"a press on what cannot be paid",
         [](QuietGame& t) {
             oUpgrade& c = t.firstCard();
             Wallet::of(*t.h.world).gold = 0;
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
        const auto before = Flock::of(*t.h.world).dinolist;
        t.hatchByPress();
        int species = -1;
        for (int s = 0; s < kSpeciesCount; ++s)
            if (Flock::of(*t.h.world).dinolist[s] != before[s]) species = s;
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
    Flock::of(*h.world).selected = 0;
    prestige(*h.world);
    EXPECT_EQ(names(h.sound.played), names({Sfx::Prestige}));
}

TEST_F(SoundTest, TheEggIsUnheardWhileAwayAndTheAutoclickerNeverPresses) {
    h.world->switchScreen(6);
    h.step();
    h.sound.played.clear();
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.egg().pressEgg(true);
    EXPECT_EQ(names(h.sound.played), "");
}

TEST_F(SoundTest, WithSoundOffNothingIsSent) {
    PlayerSettings::of(*h.world).sound = false;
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

// The mix as a player hears it, recorded through SDL's disk audio driver in real time: taps with
// hatches (gold ducked under each), a burst, a chest with its reveal and an achievement, a
// prestige. No sample clips (none at full scale, none at the limiter's image of full scale,
// which is where a sum past full scale would end), the peak stays under -1 dBFS, and the
// common effects are quieter than the rare ones. Each effect's level is printed.
TEST(Mix, NeverClipsAndTheCommonEffectsAreTheQuietest) {
    TempDir tmp;
    const std::filesystem::path file = tmp.path / "mix.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    DebugLog log;
    std::optional<MixerSound> sound;
    sound.emplace(std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sounds", &log);
    ASSERT_TRUE(sound->open()) << (log.lines().empty() ? "" : log.lines().back());

    for (int e = 0; e < kSfxCount; ++e) {
        const MixerSound::Level l = sound->level(static_cast<Sfx>(e));
        std::printf("mix: %-16s loudest 100 ms %6.1f dBFS RMS, peak %6.1f dBFS\n",
                    kSfxNames[static_cast<size_t>(e)], l.rmsDbfs, l.peakDbfs);
    }
    const auto rms = [&](Sfx e) { return sound->level(e).rmsDbfs; };
    for (Sfx common : {Sfx::Press, Sfx::Gold})
        for (Sfx rare : {Sfx::RevealCommon, Sfx::RevealRare, Sfx::RevealEpic, Sfx::RevealLegendary,
                         Sfx::Achievement, Sfx::Prestige})
            EXPECT_LT(rms(common), rms(rare)) << sfxName(common) << " against " << sfxName(rare);

    struct Cue {
        double at; // seconds of sound
        std::vector<Sfx> effects;
    };
    std::vector<Cue> cues = {{0.0, {Sfx::Press, Sfx::Hatch, Sfx::Gold}}};
    for (int i = 0; i < 25; ++i) { // a burst of taps, a hatch every eighth
        Cue c{0.3 + 0.12 * i, {i % 5 == 4 ? Sfx::Critical : Sfx::Press}};
        if (i % 8 == 7) c.effects.insert(c.effects.end(), {Sfx::Hatch, Sfx::Gold, Sfx::Gem});
        cues.push_back(c);
    }
    cues.push_back({3.5, {Sfx::Chest, Sfx::MultiHatch, Sfx::RevealLegendary, Sfx::Achievement}});
    cues.push_back({3.6, {Sfx::Press, Sfx::Critical}});
    cues.push_back({4.5, {Sfx::Prestige, Sfx::Achievement, Sfx::Purchase}});
    cues.push_back({5.0, {Sfx::Press, Sfx::Hatch, Sfx::Gold, Sfx::MultiHatch, Sfx::RevealEpic}});
    constexpr double kEnd = 6.5;
    constexpr size_t kBytesPerSecond = 44100 * 2 * sizeof(std::int16_t);

    // Each cue when the device has written that much sound.
    const auto written = [&] {
        std::error_code ec;
        const auto n = std::filesystem::file_size(file, ec);
        return ec ? 0 : static_cast<size_t>(n);
    };
    const auto waitFor = [&](double at) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (written() < static_cast<size_t>(at * kBytesPerSecond)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // polling the file
        }
        return true;
    };
    const int ducked =
        static_cast<int>(std::lround(MIX_MAX_VOLUME * std::pow(10.0, MixerSound::kDuckDb / 20)));
    bool goldDucked = false;
    for (const Cue& c : cues) {
        ASSERT_TRUE(waitFor(c.at)) << "the device stopped writing";
        for (Sfx e : c.effects) sound->play(e);
        if (c.at == 0.0)
            for (int ch = 0; ch < MixerSound::kChannels; ++ch)
                if (Mix_Playing(ch) && Mix_Volume(ch, -1) == ducked) goldDucked = true;
    }
    EXPECT_TRUE(goldDucked);
    ASSERT_TRUE(waitFor(kEnd));
    sound.reset();

    std::ifstream in(file, std::ios::binary);
    std::vector<std::int16_t> samples((written() + 1) / sizeof(std::int16_t));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
    const int fullScaleImage = static_cast<int>(std::lround(MixerSound::limit(32767.0 / 32768) * 32768));
    int peak = 0, clipped = 0;
    for (std::int16_t v : samples) {
        const int a = std::abs(static_cast<int>(v));
        peak = std::max(peak, a);
        if (a >= 32767 || a >= fullScaleImage) ++clipped;
    }
    const double peakDbfs = peak > 0 ? 20 * std::log10(peak / 32768.0) : -120;
    std::printf("mix: %.1f s recorded, peak %.2f dBFS, %d clipped samples\n",
                static_cast<double>(samples.size()) / 2 / 44100, peakDbfs, clipped);
    EXPECT_GT(samples.size(), static_cast<size_t>(kEnd * 44100 * 2) * 9 / 10);
    EXPECT_EQ(clipped, 0);
    EXPECT_LT(peakDbfs, -1.0);
}

} // namespace
