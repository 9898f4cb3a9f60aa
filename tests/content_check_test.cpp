// The game's content lists against the assets the build makes: every effect of the sound list
// has its WAV and the sound folder holds no other, and every frame the code's tables name (an
// upgrade's icon, an achievement's badge, a species' picture and rarity badge, a tab's face)
// is in the picture list. The last case shows the check failing on a removed sound or frame.
#include "Harness.h"
#include "achievements/Achievements.h"
#include "platform/Pictures.h"
#include "platform/Sound.h"
#include "stats/Catalogue.h"
#include "stats/Upgrades.h"
#include "ui/TabBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace clutch;
using clutch::test::Harness;

namespace {

namespace fs = std::filesystem;

const fs::path kSounds = fs::path(CLUTCH_DEFAULT_ASSET_DIR) / "sounds";

// Every effect named, and every WAV in the folder an effect: what is wrong, one line each.
std::string soundsAgainstFolder(const std::vector<std::string>& effects, const fs::path& dir) {
    std::string wrong;
    for (const std::string& e : effects)
        if (!fs::exists(dir / (e + ".wav"))) wrong += "no " + e + ".wav\n";
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(dir, ec))
        if (f.path().extension() == ".wav" &&
            std::find(effects.begin(), effects.end(), f.path().stem().string()) == effects.end())
            wrong += f.path().filename().string() + " is no effect of the game\n";
    if (ec) wrong += "cannot read " + dir.string() + "\n";
    return wrong;
}

struct FrameUse {
    std::string picture;
    int frame;
    std::string by; // who draws it
};

std::string framesAgainstPictures(const std::vector<FrameUse>& uses, const Pictures& pictures) {
    std::string wrong;
    for (const FrameUse& u : uses) {
        if (!pictures.has(u.picture))
            wrong += u.by + ": there is no picture " + u.picture + "\n";
        else if (u.frame < 0 || u.frame >= pictures.get(u.picture).frames)
            wrong += u.by + ": " + u.picture + " has no frame " + std::to_string(u.frame) + "\n";
    }
    return wrong;
}

std::vector<std::string> gameEffects() {
    return {kSfxNames.begin(), kSfxNames.end()};
}

// Every frame the code's tables name.
std::vector<FrameUse> tableFrames() {
    std::vector<FrameUse> uses;
    for (const UpgradeCard& c : kUpgradeCards)
        uses.push_back({"sprUpgrades", c.index, "the shop card of upgrade " + std::to_string(c.index)});
    for (const UpgradeCurveRow& r : kUpgradeCurves)
        uses.push_back({"sprUpgrades", r.index, "the curve of upgrade " + std::to_string(r.index)});
    for (const AchievementRow& a : kAchievements)
        uses.push_back({"spr_achievements", a.index, "achievement " + std::to_string(a.index)});
    for (const SpeciesRow& s : kSpecies) {
        uses.push_back({"sprDinos", s.species, "species " + std::to_string(s.species)});
        uses.push_back({"spr_rarities", s.rarity, "the rarity of species " + std::to_string(s.species)});
    }
    Harness h;
    h.startOnEggScreen();
    const oTab* tabs[] = {h.world->find<oTabEgg>(), h.world->find<oTabUpgrades>(), h.world->find<oTabDinos>(),
                          h.world->find<oTabAchievements>(), h.world->find<oTabLeaderboard>()};
    for (const oTab* t : tabs) {
        EXPECT_NE(t, nullptr);
        if (t) uses.push_back({"spr_tabs", t->tabPicture(), std::string("the face of ") + t->name()});
    }
    return uses;
}

Pictures sourcePictures() {
    return Pictures::fromManifest(CLUTCH_SOURCE_PICTURES).value();
}

TEST(Content, EveryEffectHasItsSoundAndTheFolderHoldsNoOther) {
    EXPECT_EQ(soundsAgainstFolder(gameEffects(), kSounds), "");
}

TEST(Content, EveryFrameATableNamesIsInThePictureList) {
    EXPECT_EQ(framesAgainstPictures(tableFrames(), sourcePictures()), "");
}

// The checks fail, naming what is missing, when a sound or a frame goes.
TEST(Content, ARemovedSoundOrFrameFailsTheCheck) {
    const fs::path copy = fs::temp_directory_path() / ("clutch-sounds-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(kSounds, copy);
    fs::remove(copy / "gem.wav");
    std::vector<std::string> withoutPress = gameEffects();
    std::erase(withoutPress, "press");

    struct SoundCase {
        const char* what;
        std::vector<std::string> effects;
        fs::path dir;
        std::string wrong;
    };
    const SoundCase sounds[] = {
        {"a file removed", gameEffects(), copy, "no gem.wav\n"},
        {"an effect the list lost", withoutPress, kSounds, "press.wav is no effect of the game\n"},
    };
    for (const SoundCase& c : sounds) EXPECT_EQ(soundsAgainstFolder(c.effects, c.dir), c.wrong) << c.what;
    fs::remove_all(copy);

    Pictures fewer = sourcePictures();
    Sprite tabs = fewer.get("spr_tabs");
    tabs.frames = 4; // the leaderboard tab's face gone
    fewer.add(tabs);
    EXPECT_EQ(framesAgainstPictures(tableFrames(), fewer),
              "the face of oTabLeaderboard: spr_tabs has no frame 4\n");
    std::vector<FrameUse> past = tableFrames();
    past.push_back({"sprUpgrades", kUpgradeCount, "an upgrade past the last icon"});
    EXPECT_EQ(framesAgainstPictures(past, sourcePictures()),
              "an upgrade past the last icon: sprUpgrades has no frame " + std::to_string(kUpgradeCount) +
                  "\n");
}

} // namespace
