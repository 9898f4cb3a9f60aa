// Start-up and the player account: the greeting, the name dialog, registration, the race
// between the greeting's reply and the registration, and the "try again" control.
#include "Harness.h"
#include "startup/oInitialize.h"
#include "ui/Screens.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

struct StartTest : ::testing::Test {
    Harness h;
    void returning() { h.file("persistent.ini", "[player]\nusername=\"Rex\"\npid=\"ID_7\"\n"); }
    std::string stored(const char* key) { return SaveStore(h.disk, nullptr).file("persistent.ini").text("player", key); }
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
    EXPECT_EQ(h.gs().pid, "ID_42");
    EXPECT_EQ(stored("pid"), "ID_42");
    EXPECT_EQ(stored("username"), "Rex");
    EXPECT_TRUE(h.log.contains("Account created"));
    EXPECT_FALSE(h.log.contains("ID_42")); // the id is a secret: logged masked
}

TEST_F(StartTest, NamesAreSentEncodedAndBlanksAreANameToo) {
    struct Case {
        const char* name;
        const char* body;
    } cases[] = {{"Rex & Ann", "f=u&pid=&n=Rex%20%26%20Ann&s=0"}, {"   ", "f=u&pid=&n=%20%20%20&s=0"},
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

TEST_F(StartTest, AnAcknowledgementOnlyLogsAndTheStartScreenStays) {
    h.world->start();
    h.dialog.answer(true, "Rex");
    h.step();
    h.http.reply(h.http.posts[1].id, true, "1");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kStart);
    EXPECT_TRUE(h.log.contains("1"));
    EXPECT_TRUE(h.log.contains("Score updated"));
    EXPECT_EQ(h.world->count<oStartRetry>(), 1);
}

TEST_F(StartTest, AnAccountReplyToTheGreetingWhileTheDialogIsOpenWins) {
    h.world->start();
    h.http.reply(h.http.posts[0].id, true, "ID_9");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kEgg);
    EXPECT_EQ(h.gs().pid, "ID_9");
    EXPECT_EQ(stored("username"), "");
    // The dialog closed with the start screen, and nothing it could still send is acted on.
    EXPECT_FALSE(h.dialog.isOpen());
    h.dialog.answer(true, "Late");
    h.step();
    EXPECT_EQ(h.http.posts.size(), 1u);
    EXPECT_EQ(h.gs().username, "");
}

TEST_F(StartTest, TheGreetingsReplyIsIgnoredOnceTheRegistrationIsSent) {
    h.world->start();
    h.dialog.answer(true, "Rex");
    h.step();
    h.http.reply(h.http.posts[0].id, true, "ID_old");
    h.step(2);
    EXPECT_EQ(h.world->screen(), screens::kStart);
    EXPECT_EQ(h.gs().pid, "");
}

TEST_F(StartTest, CancelEmptyNameOrFailureOffersTryAgainWhichAsksAgain) {
    struct Case {
        bool confirm;
        const char* text;
        bool registrationFails;
    };
    for (Case c : {Case{false, "", false}, Case{true, "", false}, Case{true, "Rex", true}}) {
        Harness fresh;
        fresh.world->start();
        fresh.dialog.answer(c.confirm, c.text);
        fresh.step();
        if (c.registrationFails) {
            fresh.http.reply(fresh.http.posts.back().id, false, "");
            fresh.step();
        }
        fresh.step();
        EXPECT_EQ(fresh.world->screen(), screens::kStart);
        const oStartRetry* retry = fresh.world->find<oStartRetry>();
        ASSERT_TRUE(retry) << c.text;
        EXPECT_FALSE(fresh.dialog.isOpen());
        fresh.press(retry->x, retry->y);
        fresh.step();
        EXPECT_TRUE(fresh.dialog.isOpen());
        EXPECT_EQ(fresh.world->count<oStartRetry>(), 0);
    }
}

} // namespace
