// The plausibility bound: the table's shape, and a post far above it held off the public board
// while the player's own rank is answered as if it were not (both backends).
#include <gtest/gtest.h>

#include <algorithm>

#include "Form.h"
#include "LeaderboardPage.h"
#include "PlausibilityBound.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

constexpr int64_t kMinute = 60000;

TEST(PlausibilityBound, NeverFallsAndNeverHoldsANewPlayersFirstMinutes) {
    PlausibilityBound bound(10);
    double before = 0;
    for (int64_t minutes : {0, 1, 5, 10, 30, 60, 61, 120, 600, 1440, 2880, 2881, 10000, 100000}) {
        double b = bound.bound(minutes * kMinute);
        EXPECT_GE(b, before) << minutes << " min";
        before = b;
    }
    // Whatever a new player holds in the first ten minutes bounds every moment before them.
    const double tenMinutes = bound.bound(10 * kMinute);
    EXPECT_GT(tenMinutes, 0);
    for (int64_t millis : {int64_t{0}, int64_t{1}, kMinute / 2, 3 * kMinute, 10 * kMinute})
        EXPECT_EQ(bound.bound(millis), tenMinutes) << millis;
    // A time between two rows is bounded by the later one.
    EXPECT_EQ(bound.bound(60 * kMinute + 1), bound.bound(70 * kMinute));
    // Past the table its growth goes on.
    const BoundRow& last = std::end(kPlausibilityTable)[-1];
    EXPECT_GT(bound.bound(static_cast<int64_t>(last.minutes * 2) * kMinute), last.points);

    EXPECT_FALSE(bound.holds(0, static_cast<int64_t>(10 * tenMinutes)));
    EXPECT_TRUE(bound.holds(0, static_cast<int64_t>(10 * tenMinutes) + 1));
    EXPECT_FALSE(PlausibilityBound(0).holds(0, kMaxWholeNumber));
}

class Held : public OnEachBackend {
  protected:
    void SetUp() override {
        OnEachBackend::SetUp();
        if (IsSkipped()) return;
        server->service().holdWith(&bound);
    }
    std::string post(const std::string& body) { return server->post(body).body; }
    std::vector<std::string> boardIds() {
        std::vector<std::string> ids;
        for (int64_t p = 0;; p += kPageRows) {
            auto rows = parsePage(post("f=lb&p=" + std::to_string(p)));
            if (rows.empty()) return ids;
            for (auto& r : rows) ids.push_back(r[0]);
        }
    }
    std::string htmlBoard() {
        LeaderboardPage page(*backends.store, *backends.ranking);
        return page.handle({"GET", "/leaderboard", {}}).body;
    }

    PlausibilityBound bound{10};
    // Far above ten times what anyone can hold in the first hour, where these accounts are.
    const int64_t kForged = 1'000'000'000'000;
};

TEST_P(Held, AForgedScoreIsStoredButKeptOffTheBoard) {
    // Thirteen honest players, so the board has two pages, and one forger in the middle of them.
    std::vector<std::string> honest;
    for (int i = 0; i < 13; ++i) honest.push_back(server->registerPlayer("p" + std::to_string(i), 1000 - i));
    std::string forger = server->registerPlayer("Forger", 0);
    EXPECT_EQ(post("f=u&pid=" + forger + "&n=Forger&s=" + std::to_string(kForged)), "1");
    EXPECT_EQ(backends.store->record(forger)->points, kForged) << "a held post is stored";
    EXPECT_EQ(server->service().heldPosts(), 1u);

    // Off both boards; every honest player shows, in order, with no gap, on both pages.
    std::vector<std::string> expected;
    for (const auto& id : honest) expected.push_back(publicId(id));
    EXPECT_EQ(boardIds(), expected);
    EXPECT_EQ(htmlBoard().find(publicId(forger)), std::string::npos);
    EXPECT_NE(htmlBoard().find(publicId(honest[0])), std::string::npos);
    // The forger is told the rank the post would have; the others their places on the board.
    EXPECT_EQ(post("f=gr&pid=" + forger), "1;" + std::to_string(kForged));
    EXPECT_EQ(post("f=gr&pid=" + honest[0]), "1;1000");
    EXPECT_EQ(post("f=gr&pid=" + honest[12]), "13;988");

    // A post the game allows puts the player back on the board.
    EXPECT_EQ(post("f=u&pid=" + forger + "&n=Forger&s=994"), "1");
    auto ids = boardIds();
    ASSERT_EQ(ids.size(), 14u);
    EXPECT_EQ(ids[7], publicId(forger)); // after the 994 who registered first
    EXPECT_EQ(post("f=gr&pid=" + forger), "8;994");
    EXPECT_EQ(post("f=gr&pid=" + honest[12]), "14;988");
    EXPECT_EQ(server->service().heldPosts(), 1u);
}

TEST_P(Held, HeldPlayersBelowAPageLeaveItFull) {
    // Held players on every page, ties among them: each page still has its ten honest rows.
    std::vector<std::string> expected;
    for (int i = 0; i < 25; ++i) {
        std::string id = server->registerPlayer("p", 100);
        expected.push_back(publicId(id));
        if (i % 4 == 0) {
            std::string held = server->registerPlayer("h", 0);
            ASSERT_EQ(post("f=u&pid=" + held + "&n=h&s=" + std::to_string(kForged)), "1");
        }
    }
    EXPECT_EQ(boardIds(), expected);
    EXPECT_EQ(parsePage(post("f=lb&p=10")).size(), 10u);
    EXPECT_EQ(parsePage(post("f=lb&p=20")).size(), 5u);
}

INSTANTIATE_ON_EACH_BACKEND(Held);

} // namespace
} // namespace clutch::scores::test
