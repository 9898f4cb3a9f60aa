// Start-up and the player account: the greeting, the name dialog, registration, the race
// between the greeting's reply and the registration, playing on when no id can be had, and
// the "try again" control.
#include "Harness.h"
#include "platform/IniFile.h"
#include "platform/SavedFiles.h"
#include "startup/oInitialize.h"
#include "state/Account.h"
#include "ui/Screens.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

struct StartTest : ::testing::Test {
    Harness h;
    void returning() { h.file("persistent.ini", "[player]\nusername=\"Rex\"\npid=\"ID_7\"\n"); }
    std::string stored(const char* key) {
        return SavedFiles(h.disk).file("persistent.ini").text("player", key);
    }
};

TEST_F(StartTest, AReturningPlayerGoesStraightToTheEggAfterTheGreeting) {
    returning();
    h.world->start();
    ASSERT_EQ(h.http.posts.size(), 1u);
    EXPECT_EQ(h.http.posts[0].body, "f=l&pid=ID_7");
    EXPECT_FALSE(h.dialog.isOpen());
    h.step();
    EXPECT_EQ(h.world->screen(), screens::kEgg);
}

TEST_F(StartTest, ANewPlayerRegistersANameAndReceivesAnId) {
    h.world->start();
    EXPECT_EQ(h.http.posts.at(0).body, "f=l&pid=");
    ASSERT_TRUE(h.dialog.isOpen());
    EXPECT_EQ(h.dialog.prompt, "Choose a Username");
    EXPECT_EQ(h.dialog.defaultText, "");
    h.dialog.answer(true, "Rex");
    h.step();
    EXPECT_EQ(h.http.posts.at(1).body, "f=u&pid=&n=Rex&s=0");
    EXPECT_EQ(stored("username"), ""); // not stored before the id is issued
    h.http.reply(h.http.posts[1].id, true, "ID_42");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kEgg);
    EXPECT_EQ(Account::of(*h.world).pid, "ID_42");
    EXPECT_EQ(stored("pid"), "ID_42");
    EXPECT_EQ(stored("username"), "Rex");
    EXPECT_TRUE(h.log.contains("Account created"));
    EXPECT_FALSE(h.log.contains("ID_42")); // the id is a secret: logged masked
}

TEST_F(StartTest, NamesAreSentEncodedAndBlanksAreANameToo) {
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {{"Rex & Ann", "f=u&pid=&n=Rex%20%26%20Ann&s=0"},
                 {"   ", "f=u&pid=&n=%20%20%20&s=0"},
                 {"a=b;c", "f=u&pid=&n=a%3Db%3Bc&s=0"}};
    for (const auto& c : cases) {
        Harness fresh;
        fresh.world->start();
        fresh.dialog.answer(true, c.name);
        fresh.step();
        ASSERT_EQ(fresh.http.posts.size(), 2u) << c.name;
        EXPECT_EQ(fresh.http.posts[1].body, c.body);
    }
}

// With no id to be had for the name, the name is kept with an empty id and play starts; the
// registration is made again in the background at the next start, and its id is stored on
// whatever screen is shown.
TEST_F(StartTest, ARegistrationWithNoIdKeepsTheNameAndPlaysOn) {
    struct Case {
        const char* what;
        bool ok;
        const char* reply;
        const char* logLine;
    };
    const Case cases[] = {{"no reply or a refusal", false, "", oInitialize::kNoIdLine},
                          {"an acknowledgement", true, "1", "Score updated"},
                          {"any other reply", true, "0", oInitialize::kNoIdLine}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness first;
        first.world->start();
        first.dialog.answer(true, "Rex");
        first.step();
        first.http.reply(first.http.posts.back().id, c.ok, c.reply);
        first.step(2);
        EXPECT_EQ(first.world->screen(), screens::kEgg);
        EXPECT_TRUE(first.log.contains(c.logLine));
        EXPECT_EQ(Account::of(*first.world).username, "Rex");
        SavedFiles firstFiles(first.disk);
        const IniFile& p = firstFiles.file("persistent.ini");
        EXPECT_EQ(p.text("player", "username"), "Rex");
        EXPECT_EQ(p.text("player", "pid"), "");

        // The score posts of the collection and the achievements wait for the id.
        const size_t posted = first.http.posts.size();
        for (int screen : {screens::kUpgrades, screens::kDinos, screens::kAchievements}) {
            first.world->switchScreen(screen);
            first.step(10);
        }
        EXPECT_EQ(first.http.posts.size(), posted);
        // Opening the leaderboard tries the registration again.
        first.world->switchScreen(screens::kLeaderboard);
        first.step();
        ASSERT_GT(first.http.posts.size(), posted);
        EXPECT_EQ(first.http.posts.back().body, "f=u&pid=&n=Rex&s=0");

        // The next start goes straight to the egg and registers in the background.
        Harness next;
        next.disk.files = first.disk.files;
        next.world->start();
        next.step();
        EXPECT_EQ(next.world->screen(), screens::kEgg);
        ASSERT_EQ(next.http.posts.size(), 2u);
        EXPECT_EQ(next.http.posts[1].body, "f=u&pid=&n=Rex&s=0");
        next.step(30);
        next.http.reply(next.http.posts[1].id, true, "ID_42");
        next.step();
        EXPECT_EQ(next.world->screen(), screens::kEgg);
        EXPECT_EQ(Account::of(*next.world).pid, "ID_42");
        SavedFiles nextFiles(next.disk);
        const IniFile& q = nextFiles.file("persistent.ini");
        EXPECT_EQ(q.text("player", "pid"), "ID_42");
        EXPECT_EQ(q.text("player", "username"), "Rex");
    }
}

TEST_F(StartTest, AnAccountReplyToTheGreetingWhileTheDialogIsOpenWins) {
    h.world->start();
    h.http.reply(h.http.posts[0].id, true, "ID_9");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kEgg);
    EXPECT_EQ(Account::of(*h.world).pid, "ID_9");
    EXPECT_EQ(stored("username"), "");
    // The dialog closed with the start screen, and nothing it could still send is acted on.
    EXPECT_FALSE(h.dialog.isOpen());
    h.dialog.answer(true, "Late");
    h.step();
    EXPECT_EQ(h.http.posts.size(), 1u);
    EXPECT_EQ(Account::of(*h.world).username, "");
}

TEST_F(StartTest, TheGreetingsReplyIsIgnoredOnceTheRegistrationIsSent) {
    h.world->start();
    h.dialog.answer(true, "Rex");
    h.step();
    h.http.reply(h.http.posts[0].id, true, "ID_old");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kStart);
    EXPECT_EQ(Account::of(*h.world).pid, "");
}

TEST_F(StartTest, CancelOrEmptyNameOffersTryAgainWhichAsksAgain) {
    struct Case {
        bool confirm;
        const char* text;
    };
    for (Case c : {Case{false, ""}, Case{true, ""}}) {
        Harness fresh;
        fresh.world->start();
        fresh.dialog.answer(c.confirm, c.text);
        fresh.step();
        fresh.step();
        EXPECT_EQ(fresh.world->screen(), screens::kStart);
        const StartRetry* retry = fresh.world->find<StartRetry>();
        ASSERT_TRUE(retry) << c.text;
        EXPECT_FALSE(fresh.dialog.isOpen());
        fresh.press(retry->x, retry->y);
        fresh.step();
        EXPECT_TRUE(fresh.dialog.isOpen());
        EXPECT_EQ(fresh.world->count<StartRetry>(), 0);
    }
}

} // namespace
