// Posts per player: the game's own pattern of posts is never refused, a flood is, and a refused
// post changes nothing (over real HTTP on both backends).
#include <gtest/gtest.h>

#include "PostLimiter.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand.
struct FakeClock {
    PostLimiter::Clock::time_point now{};
    std::function<PostLimiter::Clock::time_point()> fn() {
        return [this] { return now; };
    }
};

// The game posts when a screen opens: its score when a collection screen opens, its egg presses
// and eggs hatched when the achievements screen opens, a video when the chest's video was
// watched (once in five minutes at most). A player hopping between screens as fast as they
// can read them, one screen a second for an hour, after tapping through every tab in their first
// seconds, never reaches the limit.
TEST(PostLimits, TheGamesOwnPatternIsNeverRefused) {
    FakeClock clock;
    PostLimiter limiter(PostLimits{}, clock.fn());
    const std::string pid = "ID_0123456789abcdef0123456789abcdef";
    int posts = 0;
    auto open = [&](int screen) {
        if (screen == 0) {
            EXPECT_TRUE(limiter.allow(PostKind::Score, pid)) << "score post " << posts;
        } else {
            EXPECT_TRUE(limiter.allow(PostKind::Presses, pid)) << "presses " << posts;
            EXPECT_TRUE(limiter.allow(PostKind::Eggs, pid)) << "eggs " << posts;
        }
        ++posts;
    };
    // The first seconds: the owned and prestiged collection screens and the achievements,
    // four screens a second.
    for (int i = 0; i < 12; ++i) {
        open(i % 3 == 2 ? 1 : 0);
        clock.now += 250ms;
    }
    constexpr int kSecondsInAnHour = 3600;
    constexpr int kVideoEverySeconds = 300;
    for (int second = 0; second < kSecondsInAnHour; ++second) {
        open(second % 2);
        if (second % kVideoEverySeconds == 0) {
            EXPECT_TRUE(limiter.allow(PostKind::Video, pid));
        }
        clock.now += 1s;
    }
    for (auto kind : {PostKind::Score, PostKind::Presses, PostKind::Eggs, PostKind::Video})
        EXPECT_EQ(limiter.refused(kind), 0u);
}

TEST(PostLimits, AFloodIsRefusedPerPlayerAndKindAndRefills) {
    FakeClock clock;
    PostLimiter limiter(PostLimits{1, 5}, clock.fn());
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow(PostKind::Score, "ID_a")) << i;
    EXPECT_FALSE(limiter.allow(PostKind::Score, "ID_a"));
    EXPECT_FALSE(limiter.allow(PostKind::Score, "ID_a"));
    // Another player, and another kind of the same player, have buckets of their own.
    EXPECT_TRUE(limiter.allow(PostKind::Score, "ID_b"));
    EXPECT_TRUE(limiter.allow(PostKind::Video, "ID_a"));
    // One post a second comes back, never more than the burst.
    clock.now += 1s;
    EXPECT_TRUE(limiter.allow(PostKind::Score, "ID_a"));
    EXPECT_FALSE(limiter.allow(PostKind::Score, "ID_a"));
    clock.now += 1h;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow(PostKind::Score, "ID_a")) << i;
    EXPECT_FALSE(limiter.allow(PostKind::Score, "ID_a"));
    EXPECT_EQ(limiter.refused(PostKind::Score), 4u);
    EXPECT_EQ(limiter.refused(PostKind::Video), 0u);
    // 0 a second: no limit.
    PostLimiter off(PostLimits{0, 1}, clock.fn());
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.allow(PostKind::Score, "ID_a"));
}

class PostLimit : public OnEachBackend {
  protected:
    void SetUp() override {
        OnEachBackend::SetUp();
        if (IsSkipped()) return;
        server->service().limitPostsWith(&limiter);
    }

    FakeClock clock;
    PostLimiter limiter{PostLimits{1, kBurst}, clock.fn()};
    static constexpr int kBurst = 3;
};

TEST_P(PostLimit, APostOverTheLimitIsRefusedAndChangesNothing) {
    std::string rex = server->registerPlayer("Rex", 0);
    std::string ann = server->registerPlayer("Ann", 0);
    struct Kind {
        std::string body; // with the player's id after "pid="
        std::string tail;
    };
    const Kind kinds[] = {
        {"f=u&pid=", "&n=Rex&s="}, {"f=cl&pid=", "&s="}, {"f=egg&pid=", "&s="}, {"f=ad&pid=", ""}};
    for (const auto& k : kinds) {
        auto body = [&](int value) {
            return k.body + rex + k.tail + (k.tail.empty() ? "" : std::to_string(value));
        };
        for (int i = 1; i <= kBurst; ++i) EXPECT_EQ(server->post(body(i)).body, "1") << body(i);
        HttpReply over = server->post(body(1000));
        EXPECT_EQ(over.status, 429) << body(1000);
        EXPECT_TRUE(over.contentType.starts_with("text/plain"));
        EXPECT_EQ(over.body.find(rex), std::string::npos) << "an error must not echo the id";
    }
    PlayerRecord r = backends.store->record(rex).value();
    EXPECT_EQ(r.points, kBurst);
    EXPECT_EQ(r.presses, kBurst);
    EXPECT_EQ(r.eggs, kBurst);
    EXPECT_EQ(r.videos, kBurst);
    EXPECT_EQ(server->post("f=gr&pid=" + rex).body, "1;3");
    // Another player posts on; reading is never limited.
    EXPECT_EQ(server->post("f=u&pid=" + ann + "&n=Ann&s=7").body, "1");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(server->post("f=gr&pid=" + rex).status, 200);
    // A second later the player may post again.
    clock.now += std::chrono::seconds(1);
    EXPECT_EQ(server->post("f=u&pid=" + rex + "&n=Rex&s=9").body, "1");
    EXPECT_EQ(server->post("f=gr&pid=" + rex).body, "1;9");
}

INSTANTIATE_ON_EACH_BACKEND(PostLimit);

} // namespace
} // namespace clutch::scores::test
