// The backup command: a copy of a SQLite database taken while the server takes a thousand
// score posts a second is whole, holds every player, and every post acknowledged before it began.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sqlite3.h>

#include <atomic>

#include "PlayerId.h"
#include "SqliteStore.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Seeds a database file through the store, then runs the server on it as a child process while
// poster threads send it HTTP score updates. With those posts still flowing, a second child runs
// the backup command on the same file. The points acknowledged just before the backup starts
// become the least the copy may hold for each poster. Two short runs at the end check the exit
// codes of refused backups.
constexpr int kSeeded = 100000;
constexpr int kPosters = 4;
constexpr auto kPostEvery = 4ms; // each poster: 250 a second, 1,000 in all

// Reads the copy with plain SQLite calls, not through the store. A missing row, or a copy that
// can't be opened, gives -1, which is below the 0 a poster starts with and so fails the caller's
// comparison.
int64_t pointsInCopy(const std::filesystem::path& copy, const std::string& id) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT points FROM players WHERE id = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    int64_t points = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return points;
}

TEST(Backup, ACopyTakenWhileTheServerWritesIsWhole) {
    TempDir dir;
    const auto db = dir.path / "scores.db";
    {
        // The block closes this store before the server process opens the same file.
        SqliteStore store(db, 1);
        std::vector<NewPlayer> players;
        for (int i = 0; i < kSeeded; ++i) players.push_back({newPlayerId(), "p", i});
        store.insertMany(players);
    }
    Child server({CLUTCH_SCORES_BINARY, "--db", "sqlite:" + db.string(), "--listen", "127.0.0.1:0",
                  "--access-log", "off", "--register-limit", "0", "--post-limit", "0"},
                 {}, dir.path / "server.txt");
    int port = server.waitForPort(20s);
    ASSERT_GT(port, 0) << server.output();
    std::vector<std::string> ids;
    for (int i = 0; i < kPosters; ++i) ids.push_back(registerAt(port, "poster", 0));

    // Each poster raises its own player's points, a post every few milliseconds.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> posts{0};
    // One slot for each poster, written by that thread alone and read by the main thread. Slots
    // start at 0, the points each poster registered with.
    std::vector<std::atomic<int64_t>> acknowledged(kPosters);
    std::vector<std::thread> posters;
    for (int t = 0; t < kPosters; ++t)
        posters.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            auto next = Clock::now();
            for (int64_t points = 1; !stop; ++points) {
                auto r = c.Post(std::string(kProtocolPath),
                                "f=u&pid=" + ids[t] + "&n=poster&s=" + std::to_string(points),
                                "application/x-www-form-urlencoded");
                // Recorded only once the reply is in, so a slot never runs ahead of what the
                // server has confirmed.
                if (r && r->body == "1") {
                    acknowledged[t] = points;
                    ++posts;
                }
                // The schedule advances from the last due time, not from now: after a 10 ms reply
                // the next due time is already past, so posts go out back to back until the pace
                // is regained.
                next += kPostEvery;
                std::this_thread::sleep_until(next);
            }
        });
    while (posts < 1000) std::this_thread::yield(); // a second of posts before the copy

    // Must be read before the backup starts; a later reading could demand posts that came after
    // the copy's snapshot.
    std::vector<int64_t> before;
    for (auto& a : acknowledged) before.push_back(a);
    const int64_t postsBefore = posts;
    const auto started = Clock::now();
    const auto copy = dir.path / "copy.db";
    Child backup({CLUTCH_SCORES_BINARY, "backup", copy.string(), "--db", "sqlite:" + db.string()}, {},
                 dir.path / "backup.txt");
    auto status = backup.wait(120s);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int64_t postsDuring = posts - postsBefore;
    // Joined ahead of the first ASSERT that follows, since returning with a joinable std::thread
    // would terminate the whole test program.
    stop = true;
    for (auto& p : posters) p.join();

    ASSERT_EQ(status, 0) << backup.output();
    EXPECT_NE(backup.output().find(std::to_string(kSeeded + kPosters) + " players, integrity ok"),
              std::string::npos)
        << backup.output();
    EXPECT_GT(postsDuring, 0) << "the server was not writing while the copy was made";
    std::printf("backup of %d players in %.2f s while %lld posts were answered (%.0f a second)\n",
                kSeeded + kPosters, seconds, static_cast<long long>(postsDuring), postsDuring / seconds);
    // At least, not equal: posts answered while the copy was being made may be in it too.
    for (int t = 0; t < kPosters; ++t) EXPECT_GE(pointsInCopy(copy, ids[t]), before[t]) << t;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "copy.db.partial"));

    // A copy of no database, and of a PostgreSQL one, are refused.
    Child none({CLUTCH_SCORES_BINARY, "backup", (dir.path / "x.db").string(), "--db",
                "sqlite:" + (dir.path / "missing.db").string()},
               {}, dir.path / "none.txt");
    EXPECT_EQ(none.wait(20s), 1) << none.output();
    Child pg({CLUTCH_SCORES_BINARY, "backup", (dir.path / "x.db").string(), "--db", "postgres://nowhere/db"},
             {}, dir.path / "pg.txt");
    EXPECT_EQ(pg.wait(20s), 2) << pg.output();
}

} // namespace
} // namespace clutch::scores::test
