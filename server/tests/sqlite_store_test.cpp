// The SQLite store's one writer under many posting threads: every write is acknowledged only
// once committed, none is lost or mixed with another, and a reader that holds its snapshot (so
// no checkpoint can finish) never makes a write fail.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "SqliteStore.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

TEST(SqliteStore, ConcurrentWritesAreEachCommittedOnce) {
    TempDir dir;
    auto path = dir.path / "scores.db";
    constexpr int kThreads = 12, kPlayersEach = 20, kUpdates = 15;
    std::vector<std::vector<std::string>> ids(kThreads);
    {
        SqliteStore store(path, 2);
        // A reader in the middle of a transaction keeps its snapshot for the whole run.
        sqlite3* reader = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM players;", nullptr, nullptr, nullptr),
                  SQLITE_OK);

        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                try {
                    for (int p = 0; p < kPlayersEach; ++p) {
                        std::string id = "ID_t" + std::to_string(t) + "p" + std::to_string(p);
                        if (!store.create({id, "n", 0})) ++failures;
                        ids[t].push_back(id);
                        // The same id again is refused, inside a group of writes that succeed.
                        if (store.create({id, "dup", 0})) ++failures;
                    }
                    for (int u = 1; u <= kUpdates; ++u)
                        for (const auto& id : ids[t])
                            if (!store.update(id, "n", u) || !store.setCounter(id, Counter::Presses, u))
                                ++failures;
                    for (const auto& id : ids[t])
                        if (!store.addVideo(id)) ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
            });
        }
        for (auto& th : threads) th.join();
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(reader);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(store.count(), kThreads * kPlayersEach);
        EXPECT_FALSE(store.update("ID_nobody", "n", 1));
    }
    // Reopened: what was acknowledged is there.
    SqliteStore again(path, 1);
    for (const auto& each : ids)
        for (const auto& id : each) {
            auto r = again.record(id);
            ASSERT_TRUE(r) << id;
            EXPECT_EQ(r->name, "n");
            EXPECT_EQ(r->points, kUpdates);
            EXPECT_EQ(r->presses, kUpdates);
            EXPECT_EQ(r->videos, 1);
        }
}

} // namespace
} // namespace clutch::scores::test
