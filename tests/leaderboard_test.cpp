// The leaderboard screen: what it asks for on opening, how pages fill the table (rows a page
// does not reach keep their contents), paging and stale replies, the own rank, and which row
// is the player's own.
#include "Harness.h"
#include "online/oLeaderboardMain.h"
#include "ui/Screens.h"

#include <clutch_scores/PublicId.h>
#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;

namespace {

// Fixture for the tests below: it opens the leaderboard through the real screen switch and plays
// the score server by hand, answering recorded posts one at a time. Nothing is answered unless a
// test does it, so each test decides which replies arrive and in what order.
struct BoardTest : ::testing::Test {
    Harness h;
    oLeaderboardMain* lb = nullptr;
    size_t opened = 0;

    void SetUp() override {
        h.startOnEggScreen();
        h.world->switchScreen(screens::kLeaderboard);
        // Counted after the switch but before the step, because the screen sends its requests
        // during that step. Posts made while the game started are left out, and post(0) is the
        // first one the leaderboard sends.
        opened = h.http.posts.size();
        h.step();
        lb = h.world->find<oLeaderboardMain>();
        ASSERT_TRUE(lb);
    }
    // Index 0 is the first table page and 1 the own rank; each later page request takes the next
    // number. A request that was never sent makes at() throw, which fails the test.
    const FakeHttpClient::Post& post(size_t k) { return h.http.posts.at(opened + k); }
    // The step after the reply lets the game take it in, so callers can check the table straight
    // away.
    void page(RequestId id, const std::string& body) {
        h.http.reply(id, true, body);
        h.step();
    }
    // Builds a page body as the server sends it: id, name and points, each closed by a semicolon.
    // rows(2, "a") gives "ID_a0;a0;900;ID_a1;a1;899;".
    static std::string rows(int n, const std::string& tag) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += "ID_" + tag + std::to_string(i) + ";" + tag + std::to_string(i) + ";" +
                   std::to_string(900 - i) + ";";
        return out;
    }
    oLeaderboardArrows* arrow(bool forward) {
        for (auto* a : h.world->findAll<oLeaderboardArrows>())
            if (a->forward() == forward) return a;
        return nullptr;
    }
    std::vector<std::string> shown() { return h.draw().texts(); }
};

TEST_F(BoardTest, OpeningAsksForTheFirstPageAndTheOwnRank) {
    ASSERT_EQ(h.http.posts.size(), opened + 2);
    EXPECT_EQ(post(0).body, "f=lb&p=0");
    EXPECT_EQ(post(1).body, "f=gr&pid=ID_tester");
    // Before any reply: the header and the own line only.
    const auto t = shown();
    for (const char* s : {"#", "NAME", "POINTS", "Tester"})
        EXPECT_NE(std::find(t.begin(), t.end(), s), t.end()) << s;
    EXPECT_EQ(std::count(t.begin(), t.end(), "0"),
              3); // the own rank and points, and the bones of the currency bar
    EXPECT_EQ(std::find(t.begin(), t.end(), "1"), t.end()); // no ranks yet
}

// Three rows fill indexes 0 to 2, so index 3 is the first that still holds its starting "0".
TEST_F(BoardTest, AShortPageFillsItsRowsAndTheRestShowZero) {
    page(post(0).id, rows(3, "a"));
    EXPECT_EQ(lb->received, 1);
    EXPECT_EQ(lb->leaderboard[2][1], "a2");
    EXPECT_EQ(lb->leaderboard[3][1], "0");
    const auto t = shown();
    EXPECT_NE(std::find(t.begin(), t.end(), "10"), t.end()); // all ten ranks once received
}

// The two presses send posts 2 and 3, and only the newest may fill the table. Its four rows
// replace a0 to a3 and leave a4 onwards in place, while offset 20 makes the ranks run from 21 to
// 30.
TEST_F(BoardTest, PagingKeepsRowsTheNewPageDoesNotReachAndIgnoresStaleReplies) {
    page(post(0).id, rows(10, "a"));
    h.press(arrow(true)->x, arrow(true)->y);
    h.step();
    EXPECT_EQ(lb->offset, 10);
    EXPECT_EQ(post(2).body, "f=lb&p=10");
    EXPECT_TRUE(h.log.contains("UPDATING LEADERBOARD"));
    h.press(arrow(true)->x, arrow(true)->y); // a second page before the first answered
    h.step();
    EXPECT_EQ(post(3).body, "f=lb&p=20");
    page(post(2).id, rows(10, "stale"));
    EXPECT_EQ(lb->leaderboard[0][1], "a0"); // the reply to the older request is not read
    page(post(3).id, rows(4, "b"));
    EXPECT_EQ(lb->leaderboard[3][1], "b3");
    EXPECT_EQ(lb->leaderboard[4][1], "a4");
    const auto t = shown();
    EXPECT_NE(std::find(t.begin(), t.end(), "21"), t.end()); // ranks follow the offset
    EXPECT_NE(std::find(t.begin(), t.end(), "30"), t.end());
    page(post(3).id, "");
}

// An empty page still counts as an answer: the offset stays at 10, so the old names are shown
// beside ranks 11 to 20.
TEST_F(BoardTest, PastTheEndTheOldRowsStayWithTheNewRanks) {
    page(post(0).id, rows(10, "a"));
    h.press(arrow(true)->x, arrow(true)->y);
    h.step();
    page(post(2).id, "");
    EXPECT_EQ(lb->leaderboard[0][1], "a0");
    const auto t = shown();
    EXPECT_NE(std::find(t.begin(), t.end(), "11"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "20"), t.end());
}

TEST_F(BoardTest, TheBackArrowAtTheFirstPageSendsNothing) {
    h.press(arrow(false)->x, arrow(false)->y);
    h.step(2);
    EXPECT_EQ(h.http.posts.size(), opened + 2);
    EXPECT_EQ(lb->offset, 0);
    // From offset 10 the same back arrow does send a request, so the silence above comes from
    // being at the first page.
    h.press(arrow(true)->x, arrow(true)->y);
    h.step();
    h.press(arrow(false)->x, arrow(false)->y);
    h.step();
    EXPECT_EQ(lb->offset, 0);
    EXPECT_EQ(h.http.last()->body, "f=lb&p=0");
}

TEST_F(BoardTest, TheOwnRankAndFailures) {
    page(post(1).id, "3;1200;");
    EXPECT_EQ(lb->ownrank, "3");
    // Only the first semicolon splits the reply: what precedes it is the rank, and the rest,
    // closing semicolon included, is kept as the points.
    EXPECT_EQ(lb->ownpoints, "1200;");
    page(post(1).id, "no semicolon");
    EXPECT_EQ(lb->ownrank, "3");
    h.http.reply(post(0).id, false, "");
    h.step();
    EXPECT_TRUE(h.log.contains("couldnt download Leaderboard"));
    EXPECT_EQ(lb->received, 0);
}

TEST_F(BoardTest, TheOwnRowIsTheOneWithThePublicIdOfTheStoredId) {
    const std::string mine = scores::publicId("ID_tester");
    // The first row carries the raw stored id and the second its public id, so a match on the raw
    // id would mark the wrong row.
    page(post(0).id, "ID_tester;Impostor;5;" + mine + ";Tester;3;");
    RecordingCanvas c = h.draw();
    const DrawCall* impostor = c.findText("Impostor");
    ASSERT_TRUE(impostor);
    EXPECT_EQ(impostor->color, (Color{0, 0, 0, 255})); // the raw id is no longer what rows carry
    bool highlighted = false;
    // The header sits at kHeaderY and row index 0 one row height below it, so index 1 is at two.
    // Checking the height as well as the sprite's sub-image ties the highlight to that row.
    for (const auto& call : c.calls)
        if (call.kind == DrawCall::Kind::Sprite && call.what == "spr_leaderboard_rows" && call.sub == 1 &&
            std::abs(call.y - (oLeaderboardMain::kHeaderY + 2 * oLeaderboardMain::kRowHeight)) < 1)
            highlighted = true;
    EXPECT_TRUE(highlighted);
}

TEST_F(BoardTest, TheDumpShowsTheTableWhileTheScreenIsOpen) {
    page(post(0).id, rows(2, "a"));
    auto j = Harness::dump(*h.world);
    ASSERT_TRUE(j.contains("leaderboard"));
    // The dump lists all ten rows though the reply held two.
    EXPECT_EQ(j["leaderboard"]["rows"].size(), 10u);
    EXPECT_EQ(j["leaderboard"]["rows"][1][1], "a1");
    EXPECT_EQ(j["leaderboard"]["offset"], 0);
    h.world->switchScreen(screens::kEgg);
    h.step();
    EXPECT_FALSE(Harness::dump(*h.world).contains("leaderboard"));
}

} // namespace
