// Moderation on both backends: every players command through a running instance's admin
// listener (the cached pages and ranks of every instance follow at once) and on the database of
// a stopped deployment, each change written to the audit log with one line printed.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "AdminRoutes.h"
#include "Moderation.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;

const std::string kBinary = CLUTCH_SCORES_BINARY;
// Another instance hears of a change within moments; this is far more than that.
constexpr auto kHeardWithin = 2s;

// Each test gets running servers, an admin listener in the test process and the real command line
// as a child process. The tests compare what the command prints, what the servers answer and what
// the audit log holds. open() and close() can be repeated within one test, which is how a stopped
// deployment is made.
class ModerationTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (postgres()) {
            CLUTCH_REQUIRE_SERVICE(pg, "CLUTCH_TEST_PG_URL");
            CLUTCH_REQUIRE_SERVICE(redis, "CLUTCH_TEST_REDIS_URL");
            shared = std::make_unique<SharedBackends>(pg, redis);
        }
        open();
    }
    bool postgres() const { return GetParam() == "postgres+redis"; }
    // Names the same stores as openOne(), so a command given these arguments works on the very
    // data the servers had. With PostgreSQL the rank set is passed too.
    std::vector<std::string> dbArgs() const {
        if (postgres()) return {"--db", shared->pgUrl, "--rank", shared->redisUrl};
        return {"--db", "sqlite:" + (dir.path / "scores.db").string()};
    }
    Backends openOne() {
        if (postgres()) return openBackends({shared->pgUrl, shared->redisUrl, 4});
        return openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
    }
    // Two instances on PostgreSQL and Redis (the admin listener on the first); SQLite has one.
    void open() {
        a = openOne();
        first = std::make_unique<RunningServer>(*a.store, *a.ranking, 0, HttpOptions{}, true);
        // On SQLite second stays null, and instances() then returns the first server alone.
        if (postgres()) {
            b = openOne();
            second = std::make_unique<RunningServer>(*b.store, *b.ranking, 0, HttpOptions{}, true);
        }
        for (auto* s : instances()) s->service().holdWith(&bound);
        // The callback tells only the first instance's service of a change. The second has to hear
        // of it through the shared Redis, which is what the tests wait for.
        moderation =
            std::make_unique<Moderation>(*a.store, &bound, [this](int64_t seq, std::optional<int64_t> p) {
                first->service().changed(seq, p);
            });
        admin = std::make_unique<HttpServer>(HttpOptions{}, adminRoutes(*moderation));
        // Bound before the thread starts, so adminPort is already known when viaServer() builds
        // its address.
        adminPort = admin->bind();
        adminThread = std::thread([this] { admin->run(); });
    }
    void close() {
        // The order matters: the listener's thread uses admin and, through the routes, moderation,
        // the first server and its store. It is stopped and joined first, then the servers go, and
        // last the backends they refer to.
        admin->stop();
        adminThread.join();
        admin.reset();
        second.reset();
        first.reset();
        b = {};
        a = {};
    }
    void TearDown() override {
        // admin is null when SetUp ended before open() or the test closed everything itself. A
        // second close() would use a null listener.
        if (admin) close();
    }
    std::vector<RunningServer*> instances() {
        std::vector<RunningServer*> all{first.get()};
        if (second) all.push_back(second.get());
        return all;
    }
    // Runs the command line; its exit status and what it printed.
    std::pair<int, std::string> cli(std::vector<std::string> args) {
        args.insert(args.begin(), kBinary);
        // The counter gives each run its own output file (cli1.txt, cli2.txt and so on), so no run
        // overwrites what an earlier one printed.
        Child child(args, {}, dir.path / ("cli" + std::to_string(++runs) + ".txt"));
        auto status = child.wait(60s);
        // A child that has not ended within the minute counts as -1, which matches none of the
        // statuses the tests expect (0, 1 and 2).
        return {status.value_or(-1), child.output()};
    }
    std::pair<int, std::string> viaServer(std::vector<std::string> args) {
        args.insert(args.begin(), "players");
        args.push_back("--server");
        args.push_back("http://127.0.0.1:" + std::to_string(adminPort));
        return cli(args);
    }
    std::pair<int, std::string> onDatabase(std::vector<std::string> args) {
        args.insert(args.begin(), "players");
        for (auto& a : dbArgs()) args.push_back(a);
        return cli(args);
    }
    // The audit log as "command id" lines, oldest first.
    std::vector<std::string> auditLog() {
        std::vector<std::string> out;
        // Entries written at the same time are told apart by rowid, in order of insertion. This
        // text is for SQLite only, as PostgreSQL has no rowid.
        const char* sql = "SELECT command || ' ' || public_id FROM audit ORDER BY at, rowid";
        if (postgres()) {
            PGconn* pg = PQconnectdb(shared->pgUrl.c_str());
            PGresult* r = PQexec(pg, "SELECT command || ' ' || public_id FROM audit ORDER BY at");
            for (int i = 0; i < PQntuples(r); ++i) out.push_back(PQgetvalue(r, i, 0));
            PQclear(r);
            PQfinish(pg);
            return out;
        }
        sqlite3* db = nullptr;
        sqlite3_open_v2((dir.path / "scores.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out.push_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    // Every instance's first page and the player's rank, asked until each is kept.
    void warm(const std::string& pid) {
        for (auto* s : instances())
            for (int i = 0; i < 2; ++i) {
                s->post("f=lb&p=0");
                s->post("f=gr&pid=" + pid);
            }
    }

    // Declared first and so destroyed last, after the members that may still have files open in
    // it.
    TempDir dir;
    std::unique_ptr<SharedBackends> shared;
    Backends a, b;
    std::unique_ptr<RunningServer> first, second;
    // A score is held once it is more than ten times what the table allows for the account's age.
    // The services and moderation keep a pointer to this, so it stays the same object across
    // close() and open().
    PlausibilityBound bound{10};
    std::unique_ptr<Moderation> moderation;
    std::unique_ptr<HttpServer> admin;
    std::thread adminThread;
    int adminPort = 0;
    int runs = 0;
};

TEST_P(ModerationTest, EveryCommandThroughTheAdminListenerReachesEveryInstance) {
    std::string rex = first->registerPlayer("Rex", 300), ann = first->registerPlayer("Ann", 200);
    std::string cheat = first->registerPlayer("Cheat", 0);
    // Far over the bound for a new account, so the post is acknowledged and stored but kept off
    // the public board.
    ASSERT_EQ(first->post("f=u&pid=" + cheat + "&n=Cheat&s=999999999999").body, "1");
    const std::string pRex = publicId(rex), pAnn = publicId(ann), pCheat = publicId(cheat);

    auto [listed, all] = viaServer({"list"});
    EXPECT_EQ(listed, 0) << all;
    // Position 0 means the output starts with the cheat: unlike the public board, the operator's
    // list includes held players.
    EXPECT_EQ(all.find(pCheat), 0u) << "the best first: " << all;
    EXPECT_NE(all.find(pRex + "  300 points"), std::string::npos) << all;
    auto [heldStatus, held] = viaServer({"list", "--held"});
    EXPECT_EQ(heldStatus, 0);
    EXPECT_EQ(held.find(pRex), std::string::npos) << held;
    EXPECT_NE(held.find(pCheat + "  999999999999 points"), std::string::npos) << held;
    EXPECT_NE(held.find("times it"), std::string::npos) << "against the bound: " << held;
    // The expected text is the full list up to and including its first line break, so one row
    // exactly.
    EXPECT_EQ(viaServer({"list", "--top", "1"}).second, all.substr(0, all.find('\n') + 1));
    auto [shown, show] = viaServer({"show", pAnn});
    EXPECT_EQ(shown, 0);
    EXPECT_NE(show.find("\"Ann\""), std::string::npos) << show;

    struct Step {
        std::vector<std::string> args;
        std::string line;             // printed
        std::vector<std::string> ids; // the first page on every instance afterwards
        std::string rexRank;          // Rex's own rank afterwards
    };
    // The steps build on each other, so their order counts. Rex stays at "1;300" throughout:
    // Cheat's larger score is held and takes no place, and a hidden player is still told a rank.
    // The three bytes after T-Rex are a zero-width space, which the rename drops before storing
    // and printing the name.
    const Step steps[] = {
        {{"hide", pRex}, "hidden " + pRex + "\n", {pAnn}, "1;300"},
        {{"unhide", pRex}, "unhidden " + pRex + "\n", {pRex, pAnn}, "1;300"},
        {{"rename", pRex, "T-Rex\xe2\x80\x8b"}, "renamed " + pRex + " to \"T-Rex\"\n", {pRex, pAnn}, "1;300"},
        {{"delete", pAnn}, "deleted " + pAnn + "\n", {pRex}, "1;300"},
    };
    for (const auto& step : steps) {
        // Fills the caches first, so an answer kept from before the change would show up in the
        // checks below.
        warm(rex);
        auto [status, out] = viaServer(step.args);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out, step.line);
        for (auto* s : instances()) {
            auto ids = [&] {
                std::vector<std::string> out;
                for (auto& row : parsePage(s->post("f=lb&p=0").body)) out.push_back(row[0]);
                return out;
            };
            // The instance the change was made on shows it at once; another hears of it within
            // moments of the reply (as of a post to another instance).
            if (s != first.get()) {
                // The loop ends on a match or at the deadline without failing. The check after it
                // reports a page that never changed.
                auto until = std::chrono::steady_clock::now() + kHeardWithin;
                while (ids() != step.ids && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
            EXPECT_EQ(ids(), step.ids) << step.args[0] << " on instance " << s->port();
            EXPECT_EQ(s->post("f=gr&pid=" + rex).body, step.rexRank) << step.args[0];
        }
    }
    // A rename leaves the ids on the page as they were, so the new name is looked for separately.
    EXPECT_EQ(parsePage(first->post("f=lb&p=0").body)[0][1], "T-Rex");
    EXPECT_EQ(first->post("f=l&pid=" + ann).body, "0") << "a deleted player is unknown";
    EXPECT_EQ(auditLog(), (std::vector<std::string>{"hide " + pRex, "unhide " + pRex, "rename " + pRex,
                                                    "delete " + pAnn}));

    // Refusals change nothing and write nothing.
    EXPECT_EQ(viaServer({"hide", "ID_0000000000000000"}).first, 1);
    // Status 1 is for a player that does not exist, here one already deleted. Status 2 is for a
    // command line that makes no sense: an unknown command, or a rename without a name.
    EXPECT_EQ(viaServer({"delete", pAnn}).first, 1);
    EXPECT_EQ(viaServer({"frob", pRex}).first, 2);
    EXPECT_EQ(viaServer({"rename", pRex}).first, 2);
    EXPECT_EQ(auditLog().size(), 4u);
}

TEST_P(ModerationTest, OnAStoppedDeploymentsDatabase) {
    std::string rex = first->registerPlayer("Rex", 300), ann = first->registerPlayer("Ann", 200);
    const std::string pRex = publicId(rex), pAnn = publicId(ann);
    // From here no server is running, so the commands below can only work on the stores directly.
    close();
    EXPECT_EQ(onDatabase({"hide", pAnn}), (std::pair<int, std::string>{0, "hidden " + pAnn + "\n"}));
    EXPECT_EQ(onDatabase({"rename", pRex, "Rexy"}),
              (std::pair<int, std::string>{0, "renamed " + pRex + " to \"Rexy\"\n"}));
    EXPECT_EQ(onDatabase({"delete", pRex}), (std::pair<int, std::string>{0, "deleted " + pRex + "\n"}));
    EXPECT_EQ(onDatabase({"show", pRex}).first, 1);
    auto [status, list] = onDatabase({"list"});
    EXPECT_EQ(status, 0);
    // Hiding keeps the player and the points: the operator's list still shows Ann, marked as
    // hidden.
    EXPECT_NE(list.find(pAnn + "  200 points"), std::string::npos) << list;
    EXPECT_NE(list.find("hidden"), std::string::npos) << list;
    EXPECT_EQ(auditLog(), (std::vector<std::string>{"hide " + pAnn, "rename " + pRex, "delete " + pRex}));
    // Started again, the deployment shows what was done.
    open();
    // The board is empty because Ann is hidden and Rex is deleted. Ann's own rank below is 1, not
    // 2, since Rex's 300 points no longer count.
    EXPECT_EQ(first->post("f=lb&p=0").body, "");
    EXPECT_EQ(first->post("f=l&pid=" + rex).body, "0");
    EXPECT_EQ(first->post("f=gr&pid=" + ann).body, "1;200");
}

INSTANTIATE_ON_EACH_BACKEND(ModerationTest);

} // namespace
} // namespace clutch::scores::test
