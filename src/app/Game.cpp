#include "app/Game.h"

#include "achievements/oAchievementsMain.h"
#include "dinos/oDinosMain.h"
#include "dinos/oDinosMainPrestige.h"
#include "egg/oEgg.h"
#include "income/oRewardedad.h"
#include "income/oTreasure.h"
#include "online/SettingsPanel.h"
#include "online/oLeaderboardMain.h"
#include "platform/SaveStore.h"
#include "prestige/oPrestigeButton.h"
#include "prestige/oPrestigeWarning.h"
#include "startup/oInitialize.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"
#include "stats/StatRules.h"
#include "stats/UpgradesButton.h"
#include "stats/oUpgradesMain.h"
#include "stats/oUpgradesMainPersistent.h"
#include "ui/Backdrop.h"
#include "ui/Screens.h"
#include "ui/TabBar.h"
#include "ui/oGoldGembar.h"
#include "ui/oTabReset.h"

namespace clutch {

namespace {
constexpr double kResetX = 650, kResetY = 1102; // the reset control, under the leaderboard
constexpr double kGearX = 70;                   // the settings, at the other end of that line

void backdrop(Stage& w) {
    w.create<Backdrop>(0, 0, Backdrop::kLayer);
}

// What every screen of play shows: its backdrop, the currency bar and the tab bar.
void playScreen(Stage& w) {
    backdrop(w);
    w.create<oGoldGembar>(0, 0, oGoldGembar::kLayer);
    ensureTabBar(w);
}

// The egg, and everything it creates, exists once per run from the first showing of the egg
// screen until the game restarts.
void ensureEgg(Stage& w) {
    if (!w.find<oEgg>()) w.create<oEgg>(w.width() / 2, oEgg::kHomeY, 0);
}
} // namespace

ScreenTable makeScreenTable() {
    ScreenTable t(screens::kCount);
    t[screens::kStart] = [](Stage& w) {
        backdrop(w);
        w.create<oInitialize>(0, 0, 0);
    };
    t[screens::kEgg] = [](Stage& w) {
        playScreen(w);
        ensureEgg(w);
        w.create<oTreasure>(oTreasure::kHomeX, oTreasure::kHomeY, 1);
        if (w.operatorSettings().os == OsKind::Android) w.create<oRewardedad>(0, 0, 0); // the chest's videos
    };
    t[screens::kDinos] = [](Stage& w) {
        playScreen(w);
        w.create<oDinosMain>(0, 0, oDinosMain::kLayer);
    };
    t[screens::kDinosPrestige] = [](Stage& w) {
        playScreen(w);
        w.create<oDinosMainPrestige>(0, 0, oDinosMainPrestige::kLayer);
    };
    t[screens::kPrestige] = [](Stage& w) {
        playScreen(w);
        w.create<oPrestigeWarning>(0, 0, oPrestigeWarning::kLayer);
        w.create<oPrestigeButton>(w.width() / 2, oPrestigeButton::kHomeY, 0);
    };
    t[screens::kAchievements] = [](Stage& w) {
        playScreen(w);
        w.create<oAchievementsMain>(w.width() / 2, oAchievementsMain::kPanelTop, 0);
    };
    t[screens::kUpgrades] = [](Stage& w) {
        playScreen(w);
        w.create<oUpgradesMain>(0, 0, 0);
        createShopButtons(w);
    };
    t[screens::kUpgradesPremium] = [](Stage& w) {
        playScreen(w);
        w.create<oUpgradesMainPersistent>(0, 0, 0);
        createShopButtons(w);
    };
    t[screens::kLeaderboard] = [](Stage& w) {
        playScreen(w);
        w.create<oLeaderboardMain>(0, 0, 0);
        w.create<oTabReset>(kResetX, kResetY, 0);
        w.create<SettingsGear>(kGearX, kResetY, 0)
            .checkImportsAgainst(upgradeLevelBounds(w.economy<StatRules>()));
    };
    return t;
}

void suspendGame(Stage& world) {
    if (world.state().loaded) save(world);
    world.store().settle(); // on the disk before the game may end
}

} // namespace clutch
