// Every message and reply form over real loopback HTTP, against each backend: SQLite with the
// in-process ranking, and PostgreSQL with the Redis ranking.
#include <gtest/gtest.h>

#include <algorithm>

#include "Form.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

// Each test runs once per backend name in GetParam(), on a fresh fixture, so players stored by one
// test do not count in another's totals or ranks.
class Protocol : public ::testing::TestWithParam<std::string> {
  protected:
    // With 0 no registration is refused, which the tests rely on: the leaderboard test alone
    // registers twelve players from one address.
    void SetUp() override { open(0); }

    // Can be called again within a test to restart the server with another limit. The temporary
    // directory and the shared backends are kept across calls, so a second call opens the same
    // storage.
    void open(int registerLimit) {
        // The server was built on the store and ranking in backends, so it has to go before they
        // do.
        server.reset();
        // Drops the old connections before new ones are made. Assigning the new backends directly
        // would open them while the old ones were still alive.
        backends = {};
        if (GetParam() == "postgres+redis") {
            CLUTCH_REQUIRE_SERVICE(pg, "CLUTCH_TEST_PG_URL");
            CLUTCH_REQUIRE_SERVICE(redis, "CLUTCH_TEST_REDIS_URL");
            // Made on the first call and reused by a later one, so both calls get the same two
            // URLs.
            if (!shared) shared = std::make_unique<SharedBackends>(pg, redis);
            backends = openBackends({shared->pgUrl, shared->redisUrl, 4});
        } else {
            backends = openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
        }
        // As the executable runs them: pages and ranks kept between changes.
        server = std::make_unique<RunningServer>(*backends.store, *backends.ranking, registerLimit,
                                                 HttpOptions{}, true);
    }

    HttpReply post(const std::string& body) { return server->post(body); }

    std::string registerPlayer(const std::string& name, int64_t points) {
        std::string id = server->registerPlayer(name, points);
        EXPECT_TRUE(id.starts_with("ID_")) << id;
        return id;
    }

    // A missing player fails the expectation and yields a default record, so the test carries on
    // to its other checks without reading an empty optional.
    PlayerRecord record(const std::string& id) {
        auto r = backends.store->record(id);
        EXPECT_TRUE(r.has_value());
        return r.value_or(PlayerRecord{});
    }

    // Members are destroyed in reverse order: the server stops first, then the backends close,
    // then the shared services go, and the directory holding the SQLite file goes last. Keep this
    // order when adding members.
    TempDir dir;
    std::unique_ptr<SharedBackends> shared;
    Backends backends;
    std::unique_ptr<RunningServer> server;
};

TEST_P(Protocol, NewPlayerRegistersAndIsThenKnown) {
    HttpReply first = post("f=l&pid=");
    EXPECT_EQ(first.status, 200);
    // Neither an account reply nor the acknowledgement: the start screen waits for the registration.
    EXPECT_NE(first.body, "1");
    EXPECT_FALSE(first.body.starts_with("ID_"));

    std::string id = registerPlayer("Rex", 0);
    // Three characters of "ID_" and 32 hex digits.
    EXPECT_EQ(id.size(), 3u + 32u);
    EXPECT_TRUE(std::all_of(id.begin() + 3, id.end(), [](char c) { return std::isxdigit(c); }));
    EXPECT_EQ(post("f=l&pid=" + id).body, "1");

    // This id has the right shape but was never issued, so the reply must depend on a lookup and
    // not on the form of the id.
    HttpReply unknown = post("f=l&pid=ID_00000000000000000000000000000000");
    EXPECT_NE(unknown.body, "1");
    EXPECT_FALSE(unknown.body.starts_with("ID_"));
    EXPECT_EQ(post("f=l").body, unknown.body); // no pid field at all reads as an empty one
}

TEST_P(Protocol, IdsAreRandomNotSequential) {
    std::string a = registerPlayer("A", 0), b = registerPlayer("B", 0);
    EXPECT_NE(a, b);
    // Two ids in a row share no long prefix, as two counter values would.
    size_t common = 0;
    while (common < a.size() && a[common] == b[common]) ++common;
    // The "ID_" prefix matches in any case, which leaves at most seven equal hex digits. Random
    // ids agree in eight about once in 16^8, or 4.3 billion, pairs, so a chance failure is
    // negligible.
    EXPECT_LT(common, 3u + 8u);
}

TEST_P(Protocol, ScorePostUpdatesAKnownPlayerAndRegistersAnUnknownOne) {
    std::string id = registerPlayer("Rex", 0);
    EXPECT_EQ(post("f=u&pid=" + id + "&n=Rexy&s=1520").body, "1");
    PlayerRecord r = record(id);
    EXPECT_EQ(r.name, "Rexy");
    EXPECT_EQ(r.points, 1520);
    // Still one player: the post changed the existing record, name included, and did not add a
    // second one.
    EXPECT_EQ(backends.store->count(), 1);

    // An id this server never issued cannot be claimed: a new one is issued instead, and a new
    // player starts with no points whatever the post says.
    HttpReply fresh = post("f=u&pid=ID_0123456789abcdef0123456789abcdef&n=Ann&s=900");
    ASSERT_EQ(fresh.status, 200);
    EXPECT_TRUE(fresh.body.starts_with("ID_"));
    EXPECT_NE(fresh.body, "ID_0123456789abcdef0123456789abcdef");
    EXPECT_EQ(record(fresh.body).points, 0);
    EXPECT_EQ(backends.store->count(), 2);
}

TEST_P(Protocol, ARegistrationIsStoredWithNoPoints) {
    // All three are valid values of s, so each post is accepted and the points are dropped without
    // an error.
    for (const char* s : {"0", "1520", "9007199254740991"}) {
        HttpReply r = post(std::string("f=u&pid=&n=Rex&s=") + s);
        ASSERT_TRUE(r.body.starts_with("ID_")) << r.body;
        EXPECT_EQ(record(r.body).points, 0) << s;
        std::string rank = post("f=gr&pid=" + r.body).body;
        // The rank differs from one pass to the next, so just the tail is compared. The ";"
        // matters: "1;1520" also ends in "0", but not in ";0".
        EXPECT_TRUE(rank.ends_with(";0")) << s << ": " << rank;
    }
    auto rows = parsePage(post("f=lb&p=0").body);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) EXPECT_EQ(row[2], "0");
}

TEST_P(Protocol, PlayCountsAreStoredAsLatestTotals) {
    std::string id = registerPlayer("Rex", 0);
    for (const char* body :
         {"f=cl&pid=%s&s=12", "f=egg&pid=%s&s=3", "f=ad&pid=%s", "f=cl&pid=%s&s=15", "f=ad&pid=%s"}) {
        // Each body holds one "%s", which is swapped for the id by hand; the text is never used as
        // a printf format.
        std::string b = body;
        b.replace(b.find("%s"), 2, id);
        EXPECT_EQ(post(b).body, "1") << b;
    }
    PlayerRecord r = record(id);
    // The game sends its running total, so 12 followed by 15 leaves 15, not 27. The f=ad message
    // carries no number and adds one each time, hence two videos from two posts.
    EXPECT_EQ(r.presses, 15);
    EXPECT_EQ(r.eggs, 3);
    EXPECT_EQ(r.videos, 2);

    // Unlike a score post, a count message with an unknown id registers nobody; the player count
    // below confirms it.
    for (const char* body : {"f=cl&pid=ID_nobody&s=1", "f=egg&pid=&s=1", "f=ad&pid=ID_nobody"})
        EXPECT_EQ(post(body).body, kUnknownPlayerReply) << body;
    EXPECT_EQ(backends.store->count(), 1);
}

TEST_P(Protocol, LeaderboardAndRanksOrderByPointsThenEarlierPlayer) {
    // Twelve players with ties, registered in this order.
    const std::vector<std::pair<std::string, int64_t>> players = {{"a", 50}, {"b", 70}, {"c", 50}, {"d", 90},
                                                                  {"e", 0},  {"f", 70}, {"g", 50}, {"h", 10},
                                                                  {"i", 90}, {"j", 0},  {"k", 30}, {"l", 50}};
    std::vector<std::string> ids;
    for (const auto& [name, points] : players) ids.push_back(registerPlayer(name, points));

    // Holds indexes into players in the expected ranking: d, i, b, f, a, c, g, l, k, h, e, j.
    std::vector<size_t> order(players.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stability supplies the tie rule: players with equal points stay in registration order, so d
    // comes before i at 90 points.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t x, size_t y) { return players[x].second > players[y].second; });

    // The p field is a row offset, not a page number. A page has at most ten rows, so twelve
    // players give ten rows from p=0 and two from p=10.
    auto first = parsePage(post("f=lb&p=0").body);
    auto second = parsePage(post("f=lb&p=10").body);
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(second.size(), 2u);
    first.insert(first.end(), second.begin(), second.end());
    // Joined together, the two pages must match the expected order row by row, with public id,
    // name and points in columns 0, 1 and 2. The f=gr reply must agree, counting ranks from 1.
    for (size_t rank = 0; rank < order.size(); ++rank) {
        size_t p = order[rank];
        EXPECT_EQ(first[rank][0], publicId(ids[p])) << "rank " << rank + 1;
        EXPECT_EQ(first[rank][1], players[p].first);
        EXPECT_EQ(first[rank][2], std::to_string(players[p].second));
        EXPECT_EQ(post("f=gr&pid=" + ids[p]).body,
                  std::to_string(rank + 1) + ";" + std::to_string(players[p].second));
    }
    // A page that starts in the middle, and pages past the end.
    auto middle = parsePage(post("f=lb&p=5").body);
    // Offset 5 leaves 12 - 5 = 7 rows, beginning with c, the sixth in the order.
    ASSERT_EQ(middle.size(), 7u);
    EXPECT_EQ(middle[0][0], publicId(ids[order[5]]));
    // 12 is the first offset past the last row. Running off the end gives an empty page, not an
    // error.
    EXPECT_EQ(post("f=lb&p=12").body, "");
    EXPECT_EQ(post("f=lb&p=9007199254740991").body, "");

    // No reply ever carries a player id: the id alone authorises a score post.
    std::string everything = post("f=lb&p=0").body + post("f=lb&p=10").body;
    for (const auto& id : ids) EXPECT_EQ(everything.find(id), std::string::npos);

    // A move: the last of the 0-point players jumps to the top, and the others move down.
    EXPECT_EQ(post("f=u&pid=" + ids[9] + "&n=j&s=100").body, "1");
    EXPECT_EQ(post("f=gr&pid=" + ids[9]).body, "1;100");
    // Player d led with 90 points and is now second. Its rank was asked for earlier in the test,
    // so an answer kept from before the move would show here as "1;90".
    EXPECT_EQ(post("f=gr&pid=" + ids[order[0]]).body, "2;90");
    // The first page was also fetched before the move, so this checks that a kept page is renewed
    // when the order changes.
    EXPECT_EQ(parsePage(post("f=lb&p=0").body)[0][0], publicId(ids[9]));
}

TEST_P(Protocol, APlayerDeletesTheirAccount) {
    std::string rex = registerPlayer("Rex", 50), ann = registerPlayer("Ann", 40);
    // The page and Ann's rank are read before the deletion on purpose: the server may keep them,
    // and the same requests afterwards must give new answers.
    ASSERT_EQ(post("f=lb&p=0").body.find(publicId(rex)), 0u);
    EXPECT_EQ(post("f=gr&pid=" + ann).body, "2;40");
    HttpReply r = post("f=del&pid=" + rex);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "1");
    EXPECT_FALSE(backends.store->record(rex).has_value());
    EXPECT_EQ(post("f=l&pid=" + rex).body, kUnknownPlayerReply);
    EXPECT_EQ(post("f=gr&pid=" + rex).body, kUnknownPlayerReply);
    // The whole page is one row, in which every field, the last included, is followed by ";".
    EXPECT_EQ(post("f=lb&p=0").body, publicId(ann) + ";Ann;40;");
    EXPECT_EQ(post("f=gr&pid=" + ann).body, "1;40");
    // Gone already, never known, or no id at all: the player is not there, which is what was asked.
    for (const std::string& pid :
         {rex, std::string("ID_0123456789abcdef0123456789abcdef"), std::string("ID_%FF"), std::string()})
        EXPECT_EQ(post("f=del&pid=" + pid).body, "1") << pid;
    EXPECT_EQ(post("f=del").body, "1");
    // Ann is the one player left; the repeated deletions removed nobody else.
    EXPECT_EQ(backends.store->count(), 1);
    // A later score post with the old id registers a new player.
    HttpReply again = post("f=u&pid=" + rex + "&n=Rex&s=5");
    EXPECT_TRUE(again.body.starts_with("ID_"));
    EXPECT_NE(again.body, rex);
}

TEST_P(Protocol, OwnRankOfAnUnknownPlayerIsNoRank) {
    registerPlayer("Rex", 10);
    for (const char* body : {"f=gr&pid=", "f=gr&pid=ID_nobody", "f=gr"}) {
        HttpReply r = post(body);
        EXPECT_EQ(r.status, 200);
        // Without ";" the leaderboard screen changes nothing.
        EXPECT_EQ(r.body.find(';'), std::string::npos) << body;
    }
}

struct NameCase {
    const char* encoded; // the n value as the game sends it
    const char* stored;
};

TEST_P(Protocol, NamesAreDecodedAndMadeSafeBeforeTheyAreStored) {
    // Line breaks and control characters each become one space, so CR LF gives two, and each
    // invalid byte becomes U+FFFD. U+200B and U+202E are removed outright. Names are cut to 24
    // characters, not bytes: the alphabet ends at x, while 24 two-byte letters are kept whole in
    // 48 bytes. A name of nothing but spaces is stored as "0".
    const NameCase cases[] = {
        {"Rex", "Rex"},
        {"T%26J+the+Rex", "T&J the Rex"}, // "&" and spaces arrive percent-encoded, as one value
        {"T%26J%20the%20Rex", "T&J the Rex"},
        {"Rex%3BID_1%3BHacker%3B99", "Rex ID_1 Hacker 99"}, // a ";" would split every client's rows
        {"two%0Alines%0D%0Ahere", "two lines  here"},
        {"bell%07tab%09del%7Fnel%C2%85", "bell tab del nel "},
        {"%E2%80%A8sep", " sep"},
        {"%FF%FEbad", "\xEF\xBF\xBD\xEF\xBF\xBD"
                      "bad"},
        {"Robert')%3B+DROP+TABLE+players%3B--", "Robert')  DROP TABLE pla"},
        {"'+OR+1%3D1+--", "' OR 1=1 --"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
        {"%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9"
         "%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9%C3%A9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {"", "0"},
        {"Ali%E2%80%8Bce", "Alice"},
        {"%E2%80%AEecilA", "ecilA"},
        {"+++", "0"},
    };
    int points = 0;
    // Two posts are needed per case, because a registration stores no points. The first obtains
    // the id and the second sends the same name with a score.
    for (const auto& c : cases) {
        // Each one scores more than the last, so it heads the first page.
        HttpReply r = post(std::string("f=u&pid=&n=") + c.encoded + "&s=0");
        ASSERT_EQ(r.status, 200) << c.encoded;
        ASSERT_EQ(post("f=u&pid=" + r.body + "&n=" + c.encoded + "&s=" + std::to_string(++points)).body, "1");
        EXPECT_EQ(record(r.body).name, c.stored) << c.encoded;
        auto rows = parsePage(post("f=lb&p=0").body);
        auto row = std::find_if(rows.begin(), rows.end(), [&](auto& x) { return x[0] == publicId(r.body); });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ((*row)[1], c.stored);
        EXPECT_EQ((*row)[2], std::to_string(points));
    }
    // One record per case: each second post updated the player that the first had registered.
    EXPECT_EQ(backends.store->count(), static_cast<int64_t>(std::size(cases)));
}

struct RejectCase {
    std::string body; // "{pid}" stands for a known player's id
    int status;
};

TEST_P(Protocol, RejectedRequestsStoreNothing) {
    std::string id = registerPlayer("Rex", 100);
    // The number cases cover signs, letters, exponents, fractions, hex and blanks. "+5" fails as "
    // 5" does, since "+" decodes to a space. 9007199254740992 is one more than the largest value
    // the registration test sends successfully. A repeated field and a broken percent escape also
    // reject the whole request. In the last case the name alone fills kMaxBodyBytes, so the body
    // must exceed it.
    const RejectCase cases[] = {
        {"f=u&pid={pid}&n=Evil&s=-1", 400},
        {"f=u&pid={pid}&n=Evil&s=abc", 400},
        {"f=u&pid={pid}&n=Evil&s=1e3", 400},
        {"f=u&pid={pid}&n=Evil&s=+5", 400},
        {"f=u&pid={pid}&n=Evil&s=%205", 400},
        {"f=u&pid={pid}&n=Evil&s=9007199254740992", 400},
        {"f=u&pid={pid}&n=Evil&s=99999999999999999999999999", 400},
        {"f=u&pid={pid}&n=Evil&s=", 400},
        {"f=u&pid={pid}&n=Evil", 400},
        {"f=u&pid={pid}&s=5", 400},
        {"f=u&pid=&n=Evil&s=1.5", 400},
        {"f=u&pid={pid}&n=Ev%zzil&s=5", 400},
        {"f=u&pid={pid}&n=Evil&s=5%", 400},
        {"f=u&pid={pid}&n=Evil&n=Other&s=5", 400},
        {"f=cl&pid={pid}&s=-3", 400},
        {"f=egg&pid={pid}&s=0x10", 400},
        {"f=lb&p=-10", 400},
        {"f=lb&p=ten", 400},
        {"f=lb", 400},
        {"f=zz&pid={pid}", 400},
        {"f=U&pid={pid}&n=Evil&s=5", 400},
        {"f=u%3B&pid={pid}&n=Evil&s=5", 400},
        {"pid={pid}&n=Evil&s=5", 400},
        {"", 400},
        {"f=u&pid={pid}&n=" + std::string(kMaxBodyBytes, 'x') + "&s=5", 413},
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        // The 5 is the length of "{pid}". Bodies without the marker are sent as they stand.
        if (auto at = body.find("{pid}"); at != std::string::npos) body.replace(at, 5, id);
        HttpReply r = post(body);
        // The message is cut to 80 characters because the oversized case would otherwise flood the
        // test output.
        EXPECT_EQ(r.status, c.status) << c.body.substr(0, 80);
        EXPECT_TRUE(r.contentType.starts_with("text/plain")) << c.body.substr(0, 80);
        EXPECT_FALSE(r.body.empty()) << c.body.substr(0, 80);
        EXPECT_EQ(r.body.find(id), std::string::npos) << "an error must not echo the id";
    }
    // Every field a rejected post tried to change must hold its old value, and a count of one
    // shows that the bad post with an empty pid registered nobody.
    PlayerRecord r = record(id);
    EXPECT_EQ(r.name, "Rex");
    EXPECT_EQ(r.points, 100);
    EXPECT_EQ(r.presses, 0);
    EXPECT_EQ(r.eggs, 0);
    EXPECT_EQ(backends.store->count(), 1);
    EXPECT_EQ(post("f=gr&pid=" + id).body, "1;100");
}

TEST_P(Protocol, IdsWithBytesNoIdHasAreUnknownIds) {
    std::string id = registerPlayer("Rex", 5);
    // The ids cover invalid UTF-8, a NUL, a valid non-ASCII character, and a real id with one byte
    // added. PostgreSQL refuses the invalid bytes and NUL in text values, yet the client must get
    // the ordinary unknown-player reply with status 200, not a server error.
    for (const std::string& pid : {std::string("ID_%FF"), std::string("ID_%C3%28"), id + "%FF",
                                   std::string("ID_%00abc"), std::string("ID_%E2%82%AC")}) {
        for (const std::string& body : {"f=l&pid=" + pid, "f=gr&pid=" + pid, "f=cl&pid=" + pid + "&s=1",
                                        "f=egg&pid=" + pid + "&s=1", "f=ad&pid=" + pid}) {
            HttpReply r = post(body);
            EXPECT_EQ(r.status, 200) << body;
            EXPECT_EQ(r.body, kUnknownPlayerReply) << body;
        }
        // A score post with such an id registers a new player, as for any unknown id.
        HttpReply u = post("f=u&pid=" + pid + "&n=x&s=1");
        EXPECT_EQ(u.status, 200) << pid;
        EXPECT_TRUE(u.body.starts_with("ID_")) << u.body;
    }
    // The id with "%FF" appended must not have been trimmed back to Rex's own, or his presses
    // would now be 1.
    EXPECT_EQ(record(id).presses, 0);
}

// The upper bound is inclusive and must survive storage, ranking and printing without losing a
// digit.
TEST_P(Protocol, LargestWholeNumberIsAccepted) {
    std::string id = registerPlayer("Rex", kMaxWholeNumber);
    EXPECT_EQ(post("f=gr&pid=" + id).body, "1;" + std::to_string(kMaxWholeNumber));
    EXPECT_EQ(post("f=cl&pid=" + id + "&s=" + std::to_string(kMaxWholeNumber)).body, "1");
}

TEST_P(Protocol, RegistrationsAreRateLimitedPerAddress) {
    constexpr int kLimit = 3;
    // Replaces the unlimited server that SetUp started.
    open(kLimit);
    // A skip inside open() returns from that function alone, so the test has to stop itself here.
    if (IsSkipped()) return;
    std::string id;
    // Uses up the whole allowance and keeps the last id for the known-player check further down.
    for (int i = 0; i < kLimit; ++i) id = registerPlayer("p" + std::to_string(i), 0);
    HttpReply limited = post("f=u&pid=&n=one+more&s=0");
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.contentType.starts_with("text/plain"));
    // An unknown id would register too, so it is limited as well.
    EXPECT_EQ(post("f=u&pid=ID_nobody&n=x&s=0").status, 429);
    // Known players keep posting.
    EXPECT_EQ(post("f=u&pid=" + id + "&n=p&s=5").body, "1");
    // Neither refused post left a player behind.
    EXPECT_EQ(backends.store->count(), kLimit);
}

TEST_P(Protocol, HealthAndOtherPaths) {
    HttpReply health = server->get("/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    EXPECT_EQ(server->get(std::string(kProtocolPath)).status, 405);
    // The first test gets status 200 for this same body, so the 404 can come from the path alone.
    HttpReply other = server->post("f=l&pid=", "/Shellquake/sq_playerXphp");
    EXPECT_EQ(other.status, 404);
    EXPECT_EQ(other.body, "not found");
}

// open() compares the parameter with "postgres+redis" and treats anything else as SQLite, so a new
// backend name needs a branch there too.
INSTANTIATE_TEST_SUITE_P(Backends, Protocol, ::testing::Values("sqlite", "postgres+redis"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "postgres+redis" cannot be used as it is.
                             return info.param == "sqlite" ? "Sqlite" : "PostgresRedis";
                         });

} // namespace
} // namespace clutch::scores::test
