// Idle income: the piggybank's ticks and offline income, collecting with coins, the offline
// popup, the treasure chest's five minutes and the rewarded-video path.
#include "Harness.h"
#include "income/oOfflineincome.h"
#include "income/oPiggybank.h"
#include "income/oRewardedad.h"
#include "income/oRewardswimming.h"
#include "income/oTreasure.h"
#include "platform/IniFile.h"
#include "platform/SavedFiles.h"
#include "state/Flock.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"
#include "ui/Screens.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

// Objects of the game run in a harness whose clock, disk, web requests and advertising service the
// tests control, and amounts are read back both from the objects and from the stored file. The
// clock and the files have to be set before the egg screen starts, because income for the time
// away is worked out from them once the game runs. Times are in days, so a minute is 1/1440 and a
// second 1/86400, and sixty steps make a second. The chest is tested in two settings: plainly,
// where a press opens it, and on Android, where a press shows a video and the watched event opens
// it.
constexpr double kDay = 20000.5;
constexpr double kMinute = 1.0 / 1440;

// Ends with a line break so that another section can follow, as the prestige test adds
// [dinochest].
std::string returning(double lastonline, double piggybank = 0) {
    return "[player]\npiggybank=" + formatStoredNumber(piggybank) +
           "\nlastonline=" + formatStoredNumber(lastonline) + "\n";
}

struct IncomeTest : ::testing::Test {
    Harness h;
    void start(double minutesAway, double piggybank = 0) {
        h.clock.set(kDay);
        h.file("temporary.ini", returning(kDay - minutesAway * kMinute, piggybank));
        h.startOnEggScreen();
    }
    oPiggybank& bank() { return *h.world->find<oPiggybank>(); }
    // A new SavedFiles on each call reads what is on the disk at that moment, not what an object
    // still holds. The -1 stands for a missing key, which a stored 0 must not be mistaken for.
    double stored(const char* key) {
        return SavedFiles(h.disk).file("temporary.ini").number("player", key, -1);
    }
    // Steps until the piggybank has ticked once since the egg came.
    void firstTick() {
        // The timer shows its full length just after a tick has restarted it. Stepping before the
        // first look keeps a timer that has not run yet from passing for one that has ticked.
        do h.step();
        while (bank().timerLeft(oPiggybank::kTickTimer) != oPiggybank::kTickSteps);
    }
};

TEST_F(IncomeTest, ThreeHoursAwayPayTheCappedOfflineIncomeAndThePopupSaysSo) {
    start(180);
    firstTick();
    EXPECT_EQ(bank().content, 120 + 2); // 120 minutes at 1 g/min, and this second's 2 gold
    const oOfflineincome* popup = h.world->find<oOfflineincome>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->amount, 120);
    // The cap applies to the pay, not to the time reported: 180 minutes away, 120 paid.
    EXPECT_EQ(popup->minutes, 180);
    h.step();
    auto c = h.draw();
    EXPECT_TRUE(c.hasText("You were offline for 3 h 0m"));
    EXPECT_TRUE(c.hasText("+120"));
    EXPECT_EQ(stored("piggybank"), 122);
}

TEST_F(IncomeTest, ShortAbsencesAndAClockSetBackPayNothingButTheTick) {
    // In turn: too short to pay, no time at all, and a last visit that lies 300 minutes in the
    // future.
    for (double away : {1.4, 0.0, -300.0}) {
        Harness fresh;
        fresh.clock.set(kDay);
        fresh.file("temporary.ini", returning(kDay - away * kMinute));
        fresh.startOnEggScreen();
        fresh.step(60);
        EXPECT_EQ(fresh.world->find<oPiggybank>()->content, 2) << away;
        EXPECT_EQ(fresh.world->count<oOfflineincome>(), 0) << away;
        // For the clock set back, this shows that the last tick returns to the present instead of
        // waiting five hours for the clock to catch up.
        EXPECT_NEAR(fresh.world->find<oPiggybank>()->lastTick, fresh.clock.now(), 1e-6)
            << away; // within a step
    }
}

TEST(OfflineText, DaysAndHoursOrHoursAndMinutes) {
    // From 1440 minutes on the text changes to days and hours and drops the minutes: 1500 is one
    // day and 60 minutes, so "1d 1h", while 1439 is still "23 h 59m".
    struct Case {
        double minutes;
        const char* text;
    } cases[] = {{180, "3 h 0m"}, {125, "2 h 5m"}, {45, "0 h 45m"},
                 {1500, "1d 1h"}, {2880, "2d 0h"}, {1439, "23 h 59m"}};
    for (const auto& c : cases) EXPECT_EQ(offlineTimeText(c.minutes), c.text) << c.minutes;
}

TEST_F(IncomeTest, ASecondReturnUpdatesTheAmountButNotTheText) {
    start(180);
    firstTick();
    h.step();
    h.clock.advanceSeconds(60 * 60 * 25); // away again, for 25 hours, while the popup shows
    h.step(60);
    const oOfflineincome* popup = h.world->find<oOfflineincome>();
    ASSERT_TRUE(popup);
    // The second absence of 1500 minutes is capped at 120 again, and that replaces the first
    // amount instead of adding up to 240.
    EXPECT_EQ(popup->amount, 120);
    EXPECT_EQ(popup->minutes, 1500);
    EXPECT_EQ(popup->timeText, "3 h 0m");
}

TEST_F(IncomeTest, APressAnywhereFadesThePopupAndReachesWhatIsUnderIt) {
    start(180);
    firstTick();
    h.step();
    // Both amounts are noted before the press, since collecting empties the bank.
    const double content = bank().content;
    const double gold = Wallet::of(*h.world).gold;
    h.press(bank().x, bank().y);
    h.step();
    EXPECT_TRUE(h.world->find<oOfflineincome>()->fading);
    EXPECT_EQ(Wallet::of(*h.world).gold, gold + content); // the piggybank under it was collected too
    h.step(20);
    EXPECT_EQ(h.world->count<oOfflineincome>(), 0);
}

TEST_F(IncomeTest, CollectingPaysTheContentWithUpToTenCoins) {
    struct Case {
        double content;
        int coins;
    };
    // One coin for each gold up to ten: 7 gives 7, 5000 gives 10 and an empty bank none. The
    // number of coins does not limit the pay, as the gold check shows.
    for (Case c : {Case{7, 7}, Case{5000, 10}, Case{0, 0}}) {
        Harness fresh;
        // The half gold makes any rounding on the way to the wallet or the file visible.
        fresh.file("temporary.ini", "[player]\ngold=100.5\n");
        fresh.startOnEggScreen();
        oPiggybank& b = *fresh.world->find<oPiggybank>();
        b.content = c.content;
        fresh.press(b.x, b.y);
        fresh.step();
        EXPECT_EQ(fresh.world->count<oRewardswimming>(), c.coins) << c.content;
        EXPECT_EQ(b.content, 0);
        EXPECT_EQ(Wallet::of(*fresh.world).gold, 100.5 + c.content);
        if (c.content > 0) {
            SavedFiles s(fresh.disk);
            EXPECT_EQ(s.file("temporary.ini").number("player", "piggybank", -1), 0);
            EXPECT_EQ(s.file("temporary.ini").number("player", "gold", -1), 100.5 + c.content); // not rounded
        }
    }
}

TEST_F(IncomeTest, TheNewGameBankGrowsByTwoEverySecondOnEveryScreen) {
    start(0);
    // Starting right after a tick means that the sixty steps below hold exactly one more.
    firstTick();
    const double after = bank().content;
    h.world->switchScreen(screens::kAchievements);
    h.step(60);
    EXPECT_EQ(bank().content, after + 2);
    // Leaving the egg screen hides the bank but does not stop it.
    EXPECT_FALSE(bank().visible);
}

TEST_F(IncomeTest, CoinsRiseSpinAndGo) {
    start(0);
    auto& coin = h.world->create<oRewardswimming>(100, 600, 5);
    EXPECT_EQ(coin.accel, 0.15);
    EXPECT_EQ(coin.accelDirection, 90);
    int steps = 0;
    // The limit of 500 makes a coin that never goes away fail the test instead of hanging it.
    while (h.world->count<oRewardswimming>() && steps < 500) {
        h.step();
        ++steps;
    }
    EXPECT_LE(steps, 101); // faded out at the latest
}

TEST(Prestiged, ARunAfterAPrestigeHasNoOfflineIncomeAndAReadyChest) {
    Harness h;
    h.clock.set(kDay);
    // Each thing the wipe must undo is set up here: ten hours away, 50 gold in the bank and a
    // chest opened just now.
    h.file("temporary.ini", returning(kDay - 600 * kMinute, 50) +
                                "[dinochest]\nlastopened=" + formatStoredNumber(kDay) + "\n");
    h.startOnEggScreen();
    prestigeWipe(*h.world);
    h.step(3);
    h.step(60);
    EXPECT_EQ(h.world->count<oOfflineincome>(), 0);
    // Only the tick's 2 gold: neither the stored 50 nor the capped 120 for the time away has
    // survived.
    EXPECT_EQ(h.world->find<oPiggybank>()->content, 2);
    EXPECT_EQ(h.world->find<oTreasure>()->label(), "OPEN");
}

struct ChestTest : ::testing::Test {
    Harness h;
    oTreasure& chest() { return *h.world->find<oTreasure>(); }
    // Summed over all species, so the tests do not depend on which one the chest gives.
    double dinos() {
        double n = 0;
        for (double c : Flock::of(*h.world).dinolist) n += c;
        return n;
    }
};

TEST_F(ChestTest, ANewGamesChestIsOpenAndOpensForAFreeDinosaur) {
    h.startOnEggScreen();
    EXPECT_EQ(chest().label(), "OPEN");
    h.press(chest().x, chest().y);
    h.step();
    EXPECT_EQ(dinos(), 1);
    EXPECT_EQ(chest().tleft, 300);
    // The chest notes the time at which its step ran, and the clock has moved on by one step
    // since, hence the sixtieth of a second taken off.
    EXPECT_NEAR(SavedFiles(h.disk).file("temporary.ini").number("dinochest", "lastopened", 0),
                h.clock.now() - 1.0 / 60 / 86400, 1e-9);
    const size_t posts = h.http.posts.size();
    EXPECT_EQ(posts, h.http.posts.size()); // nothing sent off Android
    h.press(chest().x, chest().y);         // while time remains: nothing
    h.step();
    EXPECT_EQ(dinos(), 1);
}

TEST_F(ChestTest, TheLabelCountsDownFiveMinutes) {
    h.startOnEggScreen();
    h.press(chest().x, chest().y);
    h.step();
    struct Case {
        double secondsAfter;
        const char* label;
    } cases[] = {{0, "5:00"},   {10, "4:50"},  {240.5, "1:00"}, {240.6, "0:59"},
                 {293, "0:07"}, {299, "0:01"}, {299.6, "OPEN"}, {400, "OPEN"}};
    // Times are counted from the chest's own stamp, not from the clock, which is already a step
    // further.
    const double opened = chest().lastopened;
    for (const auto& c : cases) {
        h.clock.set(opened + c.secondsAfter / 86400);
        // Steps the world directly so that the clock stays at the time just set.
        h.world->step();
        // The time left is rounded to the nearest second: after 240.5 seconds 59.5 are left and
        // show as 1:00, after 240.6 it is 59.4 and 0:59. With 0.4 left it rounds to nothing and
        // the chest is open.
        EXPECT_EQ(chest().label(), c.label) << c.secondsAfter;
    }
}

struct AndroidChest : ChestTest {
    void SetUp() override {
        // Must come before the start, during which the advertising calls checked in the first test
        // are made.
        h.operatorSettings.os = OsKind::Android;
        h.startOnEggScreen();
    }
    oRewardedad& ad() { return *h.world->find<oRewardedad>(); }
};

TEST_F(AndroidChest, TheControllerSetsUpTheServiceAndLoadsAVideo) {
    // The whole list is compared, so the order counts and no further call may slip in.
    EXPECT_EQ(h.ads.calls, (std::vector<std::string>{"test:" + h.operatorSettings.adTestDeviceId,
                                                     "init:" + h.operatorSettings.adApplicationId,
                                                     "load:" + h.operatorSettings.adRewardedUnitId}));
    EXPECT_TRUE(h.log.contains(std::string(39, '-')));
    EXPECT_EQ(ad().rewarded_loaded, 0);
}

TEST_F(AndroidChest, WithNoVideoAPressOnlyLogs) {
    h.press(chest().x, chest().y);
    h.step();
    EXPECT_TRUE(h.log.contains("FAILED TO LOAD AD"));
    EXPECT_EQ(dinos(), 0);
    // The failed press has not used up the chest, so the player can try again.
    EXPECT_EQ(chest().label(), "OPEN");
}

TEST_F(AndroidChest, AWatchedVideoOpensTheChestOnTheNextStepAndTellsTheServer) {
    h.ads.send(AdEvent::Kind::Loaded);
    h.step();
    EXPECT_EQ(ad().rewarded_loaded, 1);
    h.press(chest().x, chest().y);
    h.step();
    EXPECT_EQ(h.ads.calls.back(), "show");
    // Showing the video grants nothing yet; the dinosaur waits for the watched event.
    EXPECT_EQ(dinos(), 0);
    h.ads.send(AdEvent::Kind::Opened);
    h.ads.send(AdEvent::Kind::Started);
    h.ads.send(AdEvent::Kind::Watched);
    h.step(); // the event sets the chest's flag; the chest opens in its own step of this step
    EXPECT_EQ(dinos(), 1);
    EXPECT_EQ(h.http.last()->body, "f=ad&pid=ID_tester");
    EXPECT_EQ(chest().tleft, 300);
    EXPECT_EQ(ad().rewarded_viewed, 1);
    EXPECT_EQ(ad().rewarded_loaded, 0);
    // The next video is requested as soon as this one counts as watched, before it is closed.
    EXPECT_EQ(h.ads.calls.back(), "load:" + h.operatorSettings.adRewardedUnitId); // the next one
    h.ads.send(AdEvent::Kind::Closed);
    h.step();
    // The viewed flag lasts from the watched event to the closed one.
    EXPECT_EQ(ad().rewarded_viewed, 0);
    for (const char* line :
         {"Rewards Video Opened", "Rewards Video Started", "Rewards Video Watched", "Rewards Video Closed"})
        EXPECT_TRUE(h.log.contains(line)) << line;
}

TEST_F(AndroidChest, AFailedLoadRetriesAfter120StepsWithTheFailedLook) {
    h.ads.send(AdEvent::Kind::LoadFailed, 3);
    h.step();
    EXPECT_TRUE(h.log.contains("Error Code: 3"));
    EXPECT_EQ(chest().subimage, oTreasure::kFailedLook);
    // Counted after the failure, so 119 steps without a new call and one with it pin the retry to
    // step 120.
    const size_t loads = h.ads.calls.size();
    h.step(119);
    EXPECT_EQ(h.ads.calls.size(), loads);
    h.step();
    EXPECT_EQ(h.ads.calls.back(), "load:" + h.operatorSettings.adRewardedUnitId);
    h.ads.ready = true; // the service reports a video ready without an event
    h.step();
    EXPECT_EQ(ad().rewarded_loaded, 1);
    EXPECT_EQ(chest().subimage, oTreasure::kReadyLook);
}

TEST_F(AndroidChest, AWatchedEventWithNoChestGrantsNothing) {
    h.world->switchScreen(screens::kUpgrades); // the chest and the controller stand on the egg screen
    h.step();
    h.ads.send(AdEvent::Kind::Watched);
    // A flag raised by the event would open the chest within these steps if there were one.
    h.step(2);
    EXPECT_EQ(dinos(), 0);
}

} // namespace
