// The SQLite store's one writer under many posting threads: every write is acknowledged only
// once committed, none is lost or mixed with another, and a reader that holds its snapshot (so
// no checkpoint can finish) never makes a write fail. Under writes that never pause the WAL
// still starts over while it is small.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <dlfcn.h>
#include <unistd.h>

#include <random>

#include "SqliteStore.h"
#include "support.h"

// Every fdatasync of the store goes through here (the test binary's own definition comes before
// the C library's), so that a test can see which files were synced and when, and make the log's
// syncs fail as a failing disk does.
namespace {
std::atomic<int> walSyncs{0};
std::atomic<bool> failWalSyncs{false};
} // namespace

extern "C" int fdatasync(int fd) {
    using Real = int (*)(int);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 4 && std::string_view(target, static_cast<size_t>(n)).ends_with("-wal")) {
        ++walSyncs;
        if (failWalSyncs) {
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

namespace clutch::scores::test {
namespace {

// With full durability each acknowledged write's commit is synced before the answer comes; the
// answer over HTTP is the one a player's game gets.
TEST(SqliteStore, AFullyDurableWriteIsSyncedBeforeItIsAnswered) {
    TempDir dir;
    Backends backends =
        openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2, Durability::Full});
    RunningServer server(*backends.store, *backends.ranking);
    std::string id = server.post("f=u&pid=&n=Rex&s=0").body;
    ASSERT_TRUE(id.starts_with("ID_")) << id;
    for (int i = 1; i <= 20; ++i) {
        int before = walSyncs;
        ASSERT_EQ(server.post("f=u&pid=" + id + "&n=Rex&s=" + std::to_string(i * 10)).body, "1");
        EXPECT_GT(walSyncs, before) << "write " << i << " was answered before its commit was synced";
    }
}

// A write whose log the disk did not take is not acknowledged, and neither is any write after it:
// once a sync has failed, the pages it left may never reach the disk, and a later sync that
// succeeds does not say they did.
TEST(SqliteStore, NoWriteIsAcknowledgedOnceTheLogCouldNotBeSynced) {
    TempDir dir;
    SqliteStore store(dir.path / "scores.db", 1, Durability::Full);
    ASSERT_TRUE(store.create({"ID_rex", "Rex", 0}));
    ASSERT_TRUE(store.update("ID_rex", "Rex", 10));
    failWalSyncs = true;
    EXPECT_THROW(store.update("ID_rex", "Rex", 20), std::runtime_error);
    failWalSyncs = false;
    EXPECT_THROW(store.update("ID_rex", "Rex", 30), std::runtime_error);
    EXPECT_THROW(store.create({"ID_ann", "Ann", 0}), std::runtime_error);
}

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

TEST(SqliteStore, WalStartsOverWhileSmallUnderWritesThatNeverPause) {
    TempDir dir;
    auto path = dir.path / "scores.db";
    auto wal = dir.path / "scores.db-wal";
    // Commits not synced one by one: the fastest writes there are, to outpace the checkpoints.
    SqliteStore store(path, 1, Durability::Normal);
    // Enough players for the posts of one commit to fall on different pages: about one 4 KiB WAL
    // frame a post, so the posts below write some 90 MiB of frames in all.
    constexpr int kPlayers = 20000, kThreads = 4, kPostsEach = 6000;
    std::vector<NewPlayer> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back({"ID_p" + std::to_string(i), "n", 0});
    store.insertMany(players);

    std::atomic<int> failures{0};
    std::atomic<uintmax_t> largest{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 pick(static_cast<unsigned>(t));
            for (int i = 1; i <= kPostsEach; ++i) {
                if (!store.update(players[pick() % kPlayers].id, "n", i)) ++failures;
                std::error_code ec;
                uintmax_t size = std::filesystem::file_size(wal, ec);
                if (!ec && size > largest) largest = size;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    // Past 64 MiB (the journal size limit) its file would also be cut back when it started over,
    // a long pause of the writer's. These writes outpace the checkpoints, so the writer copies
    // what is left once the WAL passes 32 MiB: it reaches some 35-40 MiB.
    EXPECT_LT(largest, uintmax_t{64} << 20);
}

} // namespace
} // namespace clutch::scores::test
