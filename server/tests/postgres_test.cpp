// The scaled deployment: PostgreSQL and Redis shared by instances, a database that drops its
// connections, refuses new ones or stops answering, a lost rank set and its rebuild.
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>
#include <libpq-fe.h>

#include <atomic>
#include <functional>
#include <regex>
#include <thread>

#include "PostgresStore.h"
#include "RankKeeper.h"
#include "RedisRanking.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The longest any request may take while the database misbehaves: the query time-out and a margin.
constexpr auto kNoHang = 3500ms;

// Waits for the condition to hold, for at most the time.
template <class F> bool eventually(F f, std::chrono::milliseconds timeout = 10s) {
    auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        if (f()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return f();
}

int portOfUrl(const std::string& url) {
    std::smatch m;
    static const std::regex port(R"(@[^:/]+:(\d+)/)");
    return std::regex_search(url, m, port) ? std::stoi(m[1]) : 0;
}

std::string withPort(const std::string& url, int port) {
    static const std::regex hostPort(R"(@([^:/]+):\d+/)");
    return std::regex_replace(url, hostPort, "@$1:" + std::to_string(port) + "/");
}

class Scaled : public ::testing::Test {
  protected:
    void SetUp() override {
        CLUTCH_REQUIRE_SERVICE(pg, "CLUTCH_TEST_PG_URL");
        CLUTCH_REQUIRE_SERVICE(redis, "CLUTCH_TEST_REDIS_URL");
        shared = std::make_unique<SharedBackends>(pg, redis);
    }

    void deleteRankSet() {
        auto t = parseRedisUrl(shared->rawRedisUrl);
        redisContext* c = redisConnect(t->host.c_str(), t->port);
        freeReplyObject(redisCommand(c, "DEL %s", shared->key.c_str()));
        redisFree(c);
    }

    redisContext* redis() {
        auto t = parseRedisUrl(shared->rawRedisUrl);
        return redisConnect(t->host.c_str(), t->port);
    }
    void redisDo(const std::vector<std::string>& args) {
        redisContext* c = redis();
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& a : args) {
            argv.push_back(a.data());
            lens.push_back(a.size());
        }
        freeReplyObject(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
        redisFree(c);
    }
    std::string redisUrlAt(int port) {
        return "redis://127.0.0.1:" + std::to_string(port) + "?key=" + shared->key;
    }
    Child runCommand(const std::vector<std::string>& args, const TempDir& dir, const char* name) {
        std::vector<std::string> all = {CLUTCH_SCORES_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--db", shared->pgUrl, "--rank", shared->redisUrl});
        return Child(all, {}, dir.path / name);
    }

    std::unique_ptr<SharedBackends> shared;
};

RankKeeper::Options quickKeeper() {
    RankKeeper::Options o;
    o.repairInterval = 50ms;
    o.checkInterval = 200ms;
    return o;
}

TEST_F(Scaled, WritesAreAcknowledgedWhileRedisIsDownAndTheirRanksFollow) {
    auto redisPort = parseRedisUrl(shared->rawRedisUrl)->port;
    TcpProxy proxy(redisPort);
    Backends backends = openBackends({shared->pgUrl, redisUrlAt(proxy.port()), 2});
    RunningServer server(*backends.store, *backends.ranking);
    RankKeeper keeper(
        *backends.store, static_cast<RedisRanking&>(*backends.ranking),
        [&](const std::string& pid) -> std::mutex& { return server.service().playerLock(pid); },
        quickKeeper());
    server.service().keepRanksWith(&keeper);
    std::string rex = server.registerPlayer("Rex", 10);
    ASSERT_TRUE(rex.starts_with("ID_"));

    proxy.setRefusing(true);
    proxy.cutAll();
    // Committed to the database, so acknowledged: a registration and a score post.
    std::string ann = server.registerPlayer("Ann", 50);
    EXPECT_TRUE(ann.starts_with("ID_")) << ann;
    EXPECT_EQ(server.post("f=u&pid=" + rex + "&n=Rex&s=70").body, "1");
    EXPECT_EQ(backends.store->record(rex)->points, 70);
    EXPECT_EQ(backends.store->record(ann)->points, 50);
    HttpReply health = server.get("/healthz");
    EXPECT_EQ(health.status, 503); // Redis itself does not answer
    EXPECT_GE(keeper.pending(), 2u);

    proxy.setRefusing(false);
    EXPECT_TRUE(eventually([&] { return keeper.pending() == 0; }));
    EXPECT_EQ(server.post("f=gr&pid=" + rex).body, "1;70");
    EXPECT_EQ(server.post("f=gr&pid=" + ann).body, "2;50");
    // A rebuild the keeper began while Redis was away runs again now; healthy once it is over.
    EXPECT_TRUE(eventually([&] { return server.get("/healthz").body == "ok"; }));
}

TEST_F(Scaled, ARankSetLostByRedisIsRebuiltInTheBackground) {
    Backends backends = openBackends({shared->pgUrl, shared->redisUrl, 2});
    RunningServer server(*backends.store, *backends.ranking);
    RankKeeper keeper(
        *backends.store, static_cast<RedisRanking&>(*backends.ranking),
        [&](const std::string& pid) -> std::mutex& { return server.service().playerLock(pid); },
        quickKeeper());
    server.service().keepRanksWith(&keeper);
    std::vector<std::string> ids;
    for (int points : {30, 10, 20}) ids.push_back(server.registerPlayer("p", points));
    // The set was never built by a rebuild: the keeper builds it, and marks it built.
    auto& redisRanking = static_cast<RedisRanking&>(*backends.ranking);
    ASSERT_TRUE(eventually([&] { return redisRanking.intact(); }));

    // Redis restarted empty: the set and its mark are gone.
    redisDo({"DEL", shared->key, shared->key + ":built"});
    EXPECT_TRUE(eventually([&] { return parsePage(server.post("f=lb&p=0").body).size() == 3; }));
    EXPECT_EQ(server.post("f=gr&pid=" + ids[2]).body, "2;20");

    // A player lost alone: found by the count, twice in a row, and put back.
    auto page = parsePage(server.post("f=lb&p=0").body);
    ASSERT_EQ(page.size(), 3u);
    redisDo({"ZPOPMIN", shared->key});
    EXPECT_TRUE(eventually([&] { return redisRanking.size() == 3; }));
    // Healthy again once the rebuild that put it back is over.
    EXPECT_TRUE(eventually([&] { return server.get("/healthz").body == "ok"; }));

    // A stale score (the count is right): a recently changed player whose rank stays different
    // from the database is set again.
    ASSERT_EQ(server.post("f=u&pid=" + ids[1] + "&n=p&s=15").body, "1");
    redisDo({"ZINCRBY", shared->key, "1000", [&] {
                 redisContext* c = redis();
                 auto* r = static_cast<redisReply*>(redisCommand(c, "ZREVRANGE %s 2 2", shared->key.c_str()));
                 std::string m = r->element[0]->str;
                 freeReplyObject(r);
                 redisFree(c);
                 return m;
             }()});
    EXPECT_EQ(parsePage(server.post("f=lb&p=0").body)[0][2], "1015");
    EXPECT_TRUE(
        eventually([&] { return parsePage(server.post("f=lb&p=0").body)[0][0] == publicId(ids[0]); }));
    EXPECT_EQ(server.post("f=gr&pid=" + ids[1]).body, "3;15");
}

// Drift that neither the count nor the recent changes show: only the comparison of every player
// finds it (the count and the recent changes are looked at only once an hour here).
TEST_F(Scaled, TheAuditRepairsDriftThatNoCountShows) {
    Backends backends = openBackends({shared->pgUrl, shared->redisUrl, 2});
    RunningServer server(*backends.store, *backends.ranking);
    RankKeeper::Options options = quickKeeper();
    options.checkInterval = std::chrono::hours(1);
    options.auditInterval = 200ms;
    RankKeeper keeper(
        *backends.store, static_cast<RedisRanking&>(*backends.ranking),
        [&](const std::string& pid) -> std::mutex& { return server.service().playerLock(pid); }, options);
    server.service().keepRanksWith(&keeper);
    for (int points : {30, 10, 20}) server.registerPlayer("p", points);
    auto& redisRanking = static_cast<RedisRanking&>(*backends.ranking);
    ASSERT_TRUE(eventually([&] { return redisRanking.intact() && redisRanking.size() == 3; }));
    auto command = [&](const std::string& format, const std::string& member = {}) {
        redisContext* c = redis();
        auto* r =
            static_cast<redisReply*>(redisCommand(c, format.c_str(), shared->key.c_str(), member.c_str()));
        std::string out = r->type == REDIS_REPLY_ARRAY && r->elements > 0 ? r->element[0]->str
                          : r->type == REDIS_REPLY_STRING                 ? r->str
                                                                          : "";
        freeReplyObject(r);
        redisFree(c);
        return out;
    };
    std::string top = command("ZREVRANGE %s 0 0");

    // The top player's score moved by hand, and the one with fewest points traded for a member no
    // player has: the count stays 3.
    redisDo({"ZINCRBY", shared->key, "-1000", top});
    redisDo({"ZPOPMIN", shared->key});
    redisDo({"ZADD", shared->key, "5", "not-a-player"});
    EXPECT_TRUE(eventually([&] {
        return command("ZSCORE %s %s", top) == "30" && command("ZSCORE %s %s", "not-a-player").empty() &&
               redisRanking.size() == 3;
    })) << "top "
        << command("ZSCORE %s %s", top) << ", size " << redisRanking.size();

    // A stale score alone is set again from the database, without a rebuild.
    redisDo({"ZINCRBY", shared->key, "7", top});
    EXPECT_TRUE(eventually([&] { return command("ZSCORE %s %s", top) == "30"; }));
    EXPECT_EQ(parsePage(server.post("f=lb&p=0").body)[0][2], "30");
    EXPECT_EQ(server.get("/healthz").body, "ok");
}

TEST_F(Scaled, VerifyRanksReportsDriftAndRebuildRanksRepairsIt) {
    TempDir dir;
    {
        Backends backends = openBackends({shared->pgUrl, shared->redisUrl, 2});
        RunningServer server(*backends.store, *backends.ranking);
        for (int points : {40, 30, 20, 10}) server.registerPlayer("p", points);
    }
    Child clean = runCommand({"verify-ranks"}, dir, "clean.txt");
    EXPECT_EQ(clean.wait(30s), 0) << clean.output();
    EXPECT_NE(clean.output().find("4 players in the database, 4 ranked; 0 missing, 0 stale, 0 extra"),
              std::string::npos)
        << clean.output();
    std::smatch sums;
    std::string cleanOutput = clean.output();
    ASSERT_TRUE(std::regex_search(
        cleanOutput, sums,
        std::regex(
            R"(database: 4 players, checksum ([0-9a-f]{16})\nranks: +4 players, checksum ([0-9a-f]{16}))")))
        << cleanOutput;
    EXPECT_EQ(sums[1], sums[2]);

    // One lost (the lowest), one stale (the highest moved), one that the database never had.
    redisDo({"ZPOPMIN", shared->key});
    redisDo({"ZINCRBY", shared->key, "5", [&] {
                 redisContext* c = redis();
                 auto* r = static_cast<redisReply*>(redisCommand(c, "ZREVRANGE %s 0 0", shared->key.c_str()));
                 std::string top = r->element[0]->str;
                 freeReplyObject(r);
                 redisFree(c);
                 return top;
             }()});
    redisDo({"ZADD", shared->key, "7", "00000000000000aa"});
    // And a member that is no player's at all.
    redisDo({"ZADD", shared->key, "3", "not-a-player"});
    Child drift = runCommand({"verify-ranks"}, dir, "drift.txt");
    EXPECT_EQ(drift.wait(30s), 1) << drift.output();
    EXPECT_NE(drift.output().find("4 players in the database, 5 ranked; 1 missing, 1 stale, 2 extra"),
              std::string::npos)
        << drift.output();

    // Twice: the second swaps over a live set as large as the first left.
    for (const char* name : {"rebuild1.txt", "rebuild2.txt"}) {
        Child rebuild = runCommand({"rebuild-ranks"}, dir, name);
        EXPECT_EQ(rebuild.wait(30s), 0) << rebuild.output();
    }
    Child after = runCommand({"verify-ranks"}, dir, "after.txt");
    EXPECT_EQ(after.wait(30s), 0) << after.output();
    redisContext* c = redis();
    auto* r = static_cast<redisReply*>(
        redisCommand(c, "EXISTS %s:old %s:rebuild", shared->key.c_str(), shared->key.c_str()));
    EXPECT_EQ(r->integer, 0);
    freeReplyObject(r);
    redisFree(c);
}

// Two instances that keep their answers between changes, as served instances do.
struct TwoInstances {
    TwoInstances(const std::string& pg, const std::string& redisA, const std::string& redisB,
                 const HttpOptions& http = {})
        : a(openBackends({pg, redisA, 2})), b(openBackends({pg, redisB, 2})),
          first(*a.store, *a.ranking, 0, http, true), second(*b.store, *b.ranking, 0, http, true) {}
    RedisRanking& rankingOf(Backends& x) { return static_cast<RedisRanking&>(*x.ranking); }
    bool cached(RunningServer& server, const std::string& body) {
        return server.service().cachedReply(body, nullptr).has_value();
    }
    // A post on the first instance, and its reply once the second has counted the post's
    // announcement (only the first's posts announce anything in these tests). From then on the
    // second serves nothing it kept from before the post; before, the post may still be on its way.
    std::string postHeard(const std::string& form) {
        RedisRanking& heard = rankingOf(b);
        const auto before = heard.changeMark();
        EXPECT_TRUE(before.has_value()) << "the second instance is not listening";
        std::string reply = first.post(form).body;
        EXPECT_TRUE(eventually([&] {
            const auto now = heard.changeMark();
            return now && before && *now != *before && heard.unchangedSince(*now);
        })) << "the announcement of "
            << form << " never reached the second instance";
        return reply;
    }
    // Posts refresh (which makes what the second kept stale) until the second's answer, read on its
    // loop (whose connections come up in the background), is what answered says.
    bool readOnLoop(const std::string& refresh, const std::function<bool()>& answered) {
        return eventually([&] {
            uint64_t before = second.service().readsOnLoops();
            postHeard(refresh);
            return answered() && second.service().readsOnLoops() > before;
        });
    }
    // One loop each, so that all the second's reads are on the loop that keeps what they read.
    static HttpOptions oneLoop() {
        HttpOptions http;
        http.reactors = 1;
        return http;
    }
    Backends a, b;
    RunningServer first, second;
};

TEST_F(Scaled, InstancesShareThePlayersAndTheRanks) {
    TwoInstances two(shared->pgUrl, shared->redisUrl, shared->redisUrl);
    RunningServer &first = two.first, &second = two.second;
    std::string rex = first.registerPlayer("Rex", 100);
    EXPECT_EQ(first.post("f=lb&p=0").body, publicId(rex) + ";Rex;100;");
    EXPECT_EQ(first.post("f=gr&pid=" + rex).body, "1;100");
    std::string ann = second.registerPlayer("Ann", 200);
    EXPECT_EQ(second.post("f=l&pid=" + rex).body, "1");
    EXPECT_EQ(first.post("f=gr&pid=" + ann).body, "1;200");
    EXPECT_EQ(first.post("f=gr&pid=" + rex).body, "2;100");
    EXPECT_EQ(second.post("f=u&pid=" + rex + "&n=Rex&s=300").body, "1");
    EXPECT_EQ(first.post("f=gr&pid=" + rex).body, "1;300");
    EXPECT_EQ(first.post("f=lb&p=0").body, publicId(rex) + ";Rex;300;" + publicId(ann) + ";Ann;200;");
}

TEST_F(Scaled, APostToOneInstanceIsNeverAnsweredStaleByTheOther) {
    TwoInstances two(shared->pgUrl, shared->redisUrl, shared->redisUrl);
    ASSERT_TRUE(two.rankingOf(two.b).noticing());
    std::string rex = two.postHeard("f=u&pid=&n=Rex&s=0");
    two.postHeard("f=u&pid=" + rex + "&n=Rex&s=100");
    const std::string page = "f=lb&p=0", rank = "f=gr&pid=" + rex;
    EXPECT_EQ(two.second.post(page).body, publicId(rex) + ";Rex;100;");
    EXPECT_EQ(two.second.post(rank).body, "1;100");
    EXPECT_TRUE(two.cached(two.second, page));
    EXPECT_TRUE(two.cached(two.second, rank));

    // Other readers keep the page and the rank cached (and renderings under way) all along.
    std::atomic<bool> stop{false};
    std::thread readers([&] {
        while (!stop) {
            two.second.post(page);
            two.second.post(rank);
        }
    });
    for (int points = 101; points <= 300; ++points) {
        std::string s = std::to_string(points);
        ASSERT_EQ(two.postHeard("f=u&pid=" + rex + "&n=Rex&s=" + s), "1");
        for (const auto& [body, fresh] :
             {std::pair{page, publicId(rex) + ";Rex;" + s + ";"}, std::pair{rank, "1;" + s}}) {
            if (auto kept = two.second.service().cachedReply(body, nullptr)) {
                EXPECT_EQ(kept->text(), fresh) << "served from before the post";
            }
        }
        EXPECT_EQ(two.second.post(page).body, publicId(rex) + ";Rex;" + s + ";");
        EXPECT_EQ(two.second.post(rank).body, "1;" + s);
    }
    stop = true;
    readers.join();
    // Still kept between changes (the last answers may have been rendered beside a rendering).
    two.second.post(page);
    two.second.post(rank);
    EXPECT_TRUE(two.cached(two.second, page));
    EXPECT_TRUE(two.cached(two.second, rank));
}

// A rank read on the loops keeps the player's seq, and a later rank costs one Redis call; a player
// the rank set does not have is looked for in the database even so: put back when the set lost it,
// unknown once another instance has deleted it.
TEST_F(Scaled, AKeptSeqAnswersNoPlayerTheDatabaseHasNot) {
    TwoInstances two(shared->pgUrl, shared->redisUrl, shared->redisUrl, TwoInstances::oneLoop());
    ASSERT_TRUE(two.rankingOf(two.b).noticing());
    std::string ann = two.postHeard("f=u&pid=&n=Ann&s=0");
    const std::string rank = "f=gr&pid=" + ann;
    // Read on the loop, which keeps the seq.
    ASSERT_TRUE(two.readOnLoop("f=u&pid=" + ann + "&n=Ann&s=50",
                               [&] { return two.second.post(rank).body == "1;50"; }));
    // Each announcement makes the second read the list of players off the board again: beside the
    // rank by the kept seq here, and before it by a page below.
    deleteRankSet();
    two.postHeard("f=u&pid=&n=Cy&s=0"); // what the second kept is stale
    EXPECT_EQ(two.second.post(rank).body, "1;50");
    two.postHeard("f=del&pid=" + ann);
    two.second.post("f=lb&p=0");
    EXPECT_EQ(two.second.post(rank).body, "0");
    EXPECT_EQ(two.second.post(rank).body, "0");
    EXPECT_EQ(two.first.post(rank).body, "0");
}

// A name shown by one instance is shown as it is now once another instance has changed it (a post
// under a new name, an operator's rename) and the change has been heard: the names kept for its
// pages are never served from before.
TEST_F(Scaled, ANameChangedOnOneInstanceIsNeverShownOldByTheOther) {
    TwoInstances two(shared->pgUrl, shared->redisUrl, shared->redisUrl, TwoInstances::oneLoop());
    ASSERT_TRUE(two.rankingOf(two.b).noticing());
    std::string rex = two.postHeard("f=u&pid=&n=Rex&s=0");
    two.postHeard("f=u&pid=" + rex + "&n=Rex&s=10");
    const std::string page = "f=lb&p=0";
    auto shown = [&] { return parsePage(two.second.post(page).body); };
    ASSERT_TRUE(two.readOnLoop("f=u&pid=" + rex + "&n=Rex&s=10", [&] { return shown().at(0)[1] == "Rex"; }));
    two.postHeard("f=u&pid=" + rex + "&n=Rexy&s=10");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(shown().at(0)[1], "Rexy");
    auto seq = two.a.store->find(rex)->seq;
    two.a.store->rename(seq, "Tyrannosaurus");
    auto before = two.rankingOf(two.b).changeMark();
    two.first.service().changed(seq, 10);
    ASSERT_TRUE(eventually([&] {
        auto now = two.rankingOf(two.b).changeMark();
        return now && now != before && two.rankingOf(two.b).unchangedSince(*now);
    }));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(shown().at(0)[1], "Tyrannosaurus");
}

// Every change another instance makes is noticed, however late the listening thread gets to its
// announcement; one that has reached this host but is not yet counted already counts as a change.
TEST_F(Scaled, EveryChangeIsNoticed) {
    RedisRanking listening(shared->redisUrl, 1), other(shared->redisUrl, 1);
    listening.noticeChanges();
    ASSERT_TRUE(listening.noticing());
    for (int64_t points = 1; points <= 2000; ++points) {
        std::optional<uint64_t> mark;
        ASSERT_TRUE(eventually([&] {
            mark = listening.changeMark();
            return mark && listening.unchangedSince(*mark);
        }));
        other.set(1, points);
        ASSERT_TRUE(eventually([&] { return !listening.unchangedSince(*mark); }))
            << "a change after " << points - 1 << " never noticed";
    }
}

TEST_F(Scaled, AnInstanceKeepsNothingWhileItCannotHearOfChanges) {
    TcpProxy proxy(parseRedisUrl(shared->rawRedisUrl)->port);
    TwoInstances two(shared->pgUrl, shared->redisUrl, redisUrlAt(proxy.port()));
    RedisRanking& heard = two.rankingOf(two.b);
    ASSERT_TRUE(heard.noticing());
    std::string rex = two.postHeard("f=u&pid=&n=Rex&s=0");
    two.postHeard("f=u&pid=" + rex + "&n=Rex&s=10");
    const std::string page = "f=lb&p=0";
    EXPECT_EQ(two.second.post(page).body, publicId(rex) + ";Rex;10;");
    EXPECT_TRUE(two.cached(two.second, page));

    // The subscription is cut and stays cut: nothing is served from the cache meanwhile, and the
    // posts made meanwhile are never heard of.
    proxy.setRefusing(true);
    proxy.cutAll();
    EXPECT_TRUE(eventually([&] { return !heard.noticing(); }));
    EXPECT_FALSE(two.cached(two.second, page));
    EXPECT_EQ(two.first.post("f=u&pid=" + rex + "&n=Rex&s=20").body, "1");
    EXPECT_EQ(two.second.post(page).status, 503); // Redis is away for this instance altogether
    EXPECT_FALSE(two.cached(two.second, page));

    proxy.setRefusing(false);
    EXPECT_TRUE(eventually([&] { return heard.noticing(); }));
    EXPECT_EQ(two.second.post(page).body, publicId(rex) + ";Rex;20;");
    EXPECT_TRUE(two.cached(two.second, page));
    // Heard again (the proxy forwards the announcement a moment after Redis sent it, so not at
    // once): a subscription taken for live but deaf would serve the page of 20 for good.
    EXPECT_EQ(two.first.post("f=u&pid=" + rex + "&n=Rex&s=30").body, "1");
    EXPECT_TRUE(eventually([&] { return two.second.post(page).body == publicId(rex) + ";Rex;30;"; }));
    // Kept again: a page rendered while the announcement was still on its way is not kept, the
    // next one is.
    EXPECT_TRUE(eventually([&] {
        two.second.post(page);
        return two.cached(two.second, page);
    }));
}

TEST_F(Scaled, ARebuildClearsEveryInstancesCachedAnswers) {
    TwoInstances two(shared->pgUrl, shared->redisUrl, shared->redisUrl);
    ASSERT_TRUE(two.rankingOf(two.b).noticing());
    std::string rex = two.postHeard("f=u&pid=&n=Rex&s=0");
    two.postHeard("f=u&pid=" + rex + "&n=Rex&s=10");
    const std::string page = "f=lb&p=0", rank = "f=gr&pid=" + rex;
    for (RunningServer* server : {&two.first, &two.second}) {
        EXPECT_EQ(server->post(page).body, publicId(rex) + ";Rex;10;");
        EXPECT_EQ(server->post(rank).body, "1;10");
    }
    // The database changed under the ranks (restored from a backup, say); the rebuild follows it.
    PGconn* pg = PQconnectdb(shared->pgUrl.c_str());
    PQclear(PQexec(pg, "UPDATE players SET points = 99"));
    PQfinish(pg);
    two.a.ranking->rebuild(*two.a.store);
    for (RunningServer* server : {&two.first, &two.second}) {
        EXPECT_EQ(server->post(page).body, publicId(rex) + ";Rex;99;");
        EXPECT_EQ(server->post(rank).body, "1;99");
    }
}

TEST_F(Scaled, TwoServerProcessesOnOneDatabaseRankEachOthersPostsAtOnce) {
    TempDir dir;
    auto start = [&](const char* name) {
        return std::make_unique<Child>(std::vector<std::string>{CLUTCH_SCORES_BINARY, "--db", shared->pgUrl,
                                                                "--rank", shared->redisUrl, "--listen",
                                                                "127.0.0.1:0", "--access-log", "off"},
                                       std::vector<std::string>{}, dir.path / name);
    };
    auto a = start("a.txt"), b = start("b.txt");
    int portA = a->waitForPort(20s), portB = b->waitForPort(20s);
    ASSERT_GT(portA, 0) << a->output();
    ASSERT_GT(portB, 0) << b->output();
    std::string rex = registerAt(portA, "Rex", 10);
    std::string ann = registerAt(portB, "Ann", 20);
    ASSERT_TRUE(rex.starts_with("ID_") && ann.starts_with("ID_"));
    EXPECT_EQ(postTo(portB, "f=gr&pid=" + rex).body, "2;10");
    EXPECT_EQ(postTo(portA, "f=u&pid=" + rex + "&n=Rex&s=30").body, "1");
    EXPECT_EQ(postTo(portB, "f=gr&pid=" + rex).body, "1;30");
    EXPECT_EQ(postTo(portB, "f=lb&p=0").body, publicId(rex) + ";Rex;30;" + publicId(ann) + ";Ann;20;");
    EXPECT_EQ(postTo(portA, "f=gr&pid=" + ann).body, "2;20");
}

TEST_F(Scaled, SurvivesTheDatabaseDroppingAndRefusingConnections) {
    TcpProxy proxy(portOfUrl(shared->adminUrl));
    Backends backends = openBackends({withPort(shared->pgUrl, proxy.port()), shared->redisUrl, 4});
    RunningServer server(*backends.store, *backends.ranking);
    std::string id = server.registerPlayer("Rex", 1);
    ASSERT_TRUE(id.starts_with("ID_"));

    auto timed = [&](const std::string& body) {
        auto start = Clock::now();
        HttpReply r = server.post(body);
        EXPECT_LT(Clock::now() - start, kNoHang) << "a request hung";
        return r;
    };

    // A restart: every connection drops and, for a while, none is accepted.
    proxy.setRefusing(true);
    proxy.cutAll();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(timed("f=l&pid=" + id).status, 503);
    EXPECT_EQ(server.get("/healthz").status, 503);

    // Back up: the pool reconnects by itself and nothing acknowledged before was lost.
    proxy.setRefusing(false);
    auto until = Clock::now() + 5s;
    HttpReply r;
    while (Clock::now() < until) {
        r = timed("f=u&pid=" + id + "&n=Rex&s=2");
        if (r.status == 200) break;
        EXPECT_EQ(r.status, 503);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(r.body, "1");
    for (int i = 0; i < 8; ++i) EXPECT_EQ(timed("f=gr&pid=" + id).body, "1;2");
}

TEST_F(Scaled, ADatabaseThatStopsAnsweringGets503InTime) {
    TcpProxy proxy(portOfUrl(shared->adminUrl));
    Backends backends = openBackends({withPort(shared->pgUrl, proxy.port()), shared->redisUrl, 2});
    RunningServer server(*backends.store, *backends.ranking);
    std::string id = server.registerPlayer("Rex", 1);
    proxy.setStalled(true);
    auto start = Clock::now();
    EXPECT_EQ(server.post("f=l&pid=" + id).status, 503);
    EXPECT_LT(Clock::now() - start, kNoHang);
    proxy.setStalled(false);
    proxy.cutAll(); // the stalled connections stay dead; new ones work
    auto until = Clock::now() + 5s;
    std::string body;
    while (Clock::now() < until && (body = server.post("f=l&pid=" + id).body) != "1")
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(body, "1");
}

// Ranks and pages read on the reactors' loops: a database or a Redis that stops answering, or
// drops its connections, costs those reads a 503 in time, never a hang, and the loops connect
// again by themselves.
TEST_F(Scaled, ReadsOnTheLoopsFailInTimeAndComeBack) {
    std::string board; // each case's player heads it
    int points = 0;
    for (bool database : {true, false}) {
        SCOPED_TRACE(database ? "PostgreSQL" : "Redis");
        TcpProxy proxy(database ? portOfUrl(shared->adminUrl) : parseRedisUrl(shared->rawRedisUrl)->port);
        Backends backends = openBackends({database ? withPort(shared->pgUrl, proxy.port()) : shared->pgUrl,
                                          database ? shared->redisUrl : redisUrlAt(proxy.port()), 2});
        HttpOptions http;
        http.reactors = 1;
        RunningServer server(*backends.store, *backends.ranking, 0, http);
        points += 5;
        std::string rex = server.registerPlayer("Rex", points);
        board = publicId(rex) + ";Rex;" + std::to_string(points) + ";" + board;
        const std::string rank = "f=gr&pid=" + rex, page = "f=lb&p=0", first = "1;" + std::to_string(points);
        auto onTheLoop = [&](const std::string& body, const std::string& expected) {
            return eventually([&] {
                uint64_t before = server.service().readsOnLoops();
                return server.post(body).body == expected && server.service().readsOnLoops() > before;
            });
        };
        ASSERT_TRUE(onTheLoop(rank, first));
        ASSERT_TRUE(onTheLoop(page, board));

        proxy.setStalled(true);
        for (const auto& body : {rank, page}) {
            auto start = Clock::now();
            EXPECT_EQ(server.post(body).status, 503) << body;
            EXPECT_LT(Clock::now() - start, kNoHang) << body;
        }
        proxy.setStalled(false);
        proxy.cutAll();
        EXPECT_TRUE(onTheLoop(rank, first));
        EXPECT_TRUE(onTheLoop(page, board));
    }
}

TEST_F(Scaled, ALostRankSetHealsAndIsRebuiltByCommand) {
    std::vector<std::string> ids;
    {
        Backends backends = openBackends({shared->pgUrl, shared->redisUrl, 2});
        RunningServer server(*backends.store, *backends.ranking);
        for (int points : {30, 10, 20, 10}) ids.push_back(server.registerPlayer("p", points));
        deleteRankSet();
        EXPECT_EQ(server.post("f=lb&p=0").body, "");
        // The player's own rank puts it back from the database.
        EXPECT_EQ(server.post("f=gr&pid=" + ids[1]).body, "1;10");
    }
    TempDir dir;
    Child rebuild({CLUTCH_SCORES_BINARY, "rebuild-ranks", "--db", shared->pgUrl, "--rank", shared->redisUrl},
                  {}, dir.path / "out.txt");
    EXPECT_EQ(rebuild.wait(30s), 0) << rebuild.output();
    EXPECT_NE(rebuild.output().find("ranked 4 players"), std::string::npos) << rebuild.output();

    Backends backends = openBackends({shared->pgUrl, shared->redisUrl, 2});
    RunningServer server(*backends.store, *backends.ranking);
    auto rows = parsePage(server.post("f=lb&p=0").body);
    ASSERT_EQ(rows.size(), 4u);
    const size_t order[] = {0, 2, 1, 3};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i][0], publicId(ids[order[i]]));
    EXPECT_EQ(server.post("f=gr&pid=" + ids[3]).body, "4;10");
}

TEST_F(Scaled, RefusesADatabaseFromANewerServer) {
    PGconn* pg = PQconnectdb(shared->pgUrl.c_str());
    PQclear(PQexec(
        pg,
        "CREATE TABLE schema_version (version INTEGER NOT NULL); INSERT INTO schema_version VALUES (99)"));
    PQfinish(pg);
    try {
        PostgresStore store(shared->pgUrl, 1);
        FAIL() << "opened a newer schema";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(RedisUrls, Parse) {
    auto t = parseRedisUrl("redis://:secret@10.0.0.5:6380/2?key=game:ranks");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->host, "10.0.0.5");
    EXPECT_EQ(t->port, 6380);
    EXPECT_EQ(t->db, 2);
    EXPECT_EQ(t->password, "secret");
    EXPECT_EQ(t->key, "game:ranks");
    auto v6 = parseRedisUrl("redis://[::1]:7000");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->host, "::1");
    EXPECT_EQ(v6->port, 7000);
    EXPECT_EQ(parseRedisUrl("redis://127.0.0.1")->port, 6379);
    for (const char* bad : {"http://x", "redis://h:port", "redis://h/x", "redis://h?key=", "redis://[::1"})
        EXPECT_FALSE(parseRedisUrl(bad)) << bad;
}

} // namespace
} // namespace clutch::scores::test
