// The rendered-page cache under posts: one request renders a stale page again while the others are
// served the page it replaces (or, with a ranking other instances share, render their own),
// instead of all waiting for that rendering.
#include <gtest/gtest.h>

#include <future>

#include "MemoryRanking.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;

// The in-process ranking, with the first page look-up after close() held at a gate; it may pass
// for one shared with other instances.
class GatedRanking : public MemoryRanking {
  public:
    explicit GatedRanking(bool shared = false) : shared_(shared) {}
    bool sharedWithOthers() const override { return shared_; }
    std::vector<RankEntry> page(int64_t offset, int count) override {
        std::unique_lock lock(mutex_);
        if (closed_ && !held_) {
            held_ = true;
            ++waiting_;
            arrived_.notify_all();
            open_.wait(lock, [this] { return !closed_; });
            --waiting_;
        }
        lock.unlock();
        return MemoryRanking::page(offset, count);
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        held_ = false;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        open_.notify_all();
    }
    void awaitOneWaiting() {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [this] { return waiting_ > 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable open_, arrived_;
    bool closed_ = false, held_ = false;
    int waiting_ = 0;
    bool shared_;
};

struct RenderingCase {
    const char* name;
    bool shared;
    const char* readersSee; // while the one rendering is held
};

class PageCacheWhileRendering : public ::testing::TestWithParam<RenderingCase> {};

TEST_P(PageCacheWhileRendering, ReadersNeverWaitForTheOneRendering) {
    TempDir dir;
    Backends backends = openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
    GatedRanking ranking(GetParam().shared);
    ScoreService service(*backends.store, ranking, nullptr, true);
    std::string_view kind;
    auto ask = [&] { return service.handle("f=lb&p=0", "127.0.0.1", &kind).text(); };

    std::string rex = service.handle("f=u&pid=&n=Rex&s=0", "127.0.0.1", &kind).body;
    ASSERT_EQ(service.handle("f=u&pid=" + rex + "&n=Rex&s=10", "127.0.0.1", &kind).body, "1");
    const std::string before = ask();
    ASSERT_NE(before.find(";Rex;10;"), std::string::npos) << before;

    // A post makes the page stale; the next reader renders it and is held there.
    ASSERT_EQ(service.handle("f=u&pid=" + rex + "&n=Rex&s=20", "127.0.0.1", &kind).body, "1");
    ranking.close();
    auto rendering = std::async(std::launch::async, ask);
    ranking.awaitOneWaiting();

    // Everyone else is answered without waiting for the one rendering.
    for (int i = 0; i < 8; ++i) {
        auto r = std::async(std::launch::async, ask);
        ASSERT_EQ(r.wait_for(5s), std::future_status::ready) << "a reader waits for the rendering";
        EXPECT_NE(r.get().find(GetParam().readersSee), std::string::npos);
        EXPECT_EQ(service.cachedReply("f=lb&p=0", &kind).has_value(), !GetParam().shared);
    }
    ranking.open();
    EXPECT_NE(rendering.get().find(";Rex;20;"), std::string::npos);
    EXPECT_NE(ask().find(";Rex;20;"), std::string::npos);
    EXPECT_TRUE(service.cachedReply("f=lb&p=0", &kind).has_value());
}

// In process, the page before the post; shared with other instances, where a post to another may
// have been answered already, never: those readers render their own.
INSTANTIATE_TEST_SUITE_P(Rankings, PageCacheWhileRendering,
                         ::testing::Values(RenderingCase{"InProcess", false, ";Rex;10;"},
                                           RenderingCase{"Shared", true, ";Rex;20;"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A player's rank is answered from memory only while no post has changed the board since it was
// looked up: after a post the quick answer is gone until the next look-up, never a stale rank.
TEST(PageCache, RankAnswersAreCachedOnlyUntilTheNextPost) {
    TempDir dir;
    Backends backends = openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
    MemoryRanking ranking;
    ScoreService service(*backends.store, ranking, nullptr, true);
    std::string_view kind;
    auto post = [&](const std::string& pid, int points) {
        return service.handle("f=u&pid=" + pid + "&n=Rex&s=" + std::to_string(points), "127.0.0.1", &kind)
            .body;
    };
    auto quick = [&](const std::string& pid) -> std::optional<std::string> {
        auto r = service.cachedReply("f=gr&pid=" + pid, &kind);
        if (!r) return std::nullopt;
        return r->text();
    };
    auto ask = [&](const std::string& pid) {
        return service.handle("f=gr&pid=" + pid, "127.0.0.1", &kind).text();
    };

    std::string rex = post("", 0);
    std::string ada = post("", 0);
    ASSERT_EQ(post(rex, 10), "1");
    ASSERT_EQ(post(ada, 5), "1");
    EXPECT_EQ(quick(rex), std::nullopt) << "never looked up";
    EXPECT_EQ(ask(rex), "1;10");
    EXPECT_EQ(quick(rex), "1;10");
    EXPECT_EQ(kind, "gr");
    EXPECT_EQ(quick(ada), std::nullopt) << "another player's answer";

    ASSERT_EQ(post(ada, 20), "1");
    EXPECT_EQ(quick(rex), std::nullopt) << "served a rank from before the post";
    EXPECT_EQ(ask(rex), "2;10");
    EXPECT_EQ(quick(rex), "2;10");
    EXPECT_EQ(quick("ID_nobody"), std::nullopt);
    EXPECT_EQ(ask("ID_nobody"), "0");
}

} // namespace
} // namespace clutch::scores::test
