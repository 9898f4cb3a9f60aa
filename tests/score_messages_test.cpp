// The score server's messages as the game sends them, and how its replies are read.
#include "online/ScoreServer.h"

#include <gtest/gtest.h>

using namespace clutch;

namespace {

// Pins the exact text of the requests and the reading of the replies, calling the builders and
// parsers directly on literals with no world, store or connection. Bodies are compared as whole
// strings, so a changed key, order or separator fails, and an empty id still keeps its field.
TEST(ScoreMessages, BodiesCarryTheirFieldsInOrder) {
    struct Case {
        std::string body, expected;
    } cases[] = {
        {message::l(""), "f=l&pid="},
        {message::l("ID_42"), "f=l&pid=ID_42"},
        {message::u("ID_7", "Rex", 1520), "f=u&pid=ID_7&n=Rex&s=1520"},
        {message::u("", "Rex", 0), "f=u&pid=&n=Rex&s=0"},
        {message::cl("ID_7", 0), "f=cl&pid=ID_7&s=0"},
        {message::egg("ID_7", 12), "f=egg&pid=ID_7&s=12"},
        {message::ad("ID_7"), "f=ad&pid=ID_7"},
        {message::lb(0), "f=lb&p=0"},
        {message::lb(20), "f=lb&p=20"},
        {message::gr("ID_7"), "f=gr&pid=ID_7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.body, c.expected);
    EXPECT_EQ(scoreEndpoint("https://scores.example:8443"),
              "https://scores.example:8443/Shellquake/sq_player.php?");
}

TEST(ScoreReplies, PagesAreReadRowByRowWhileASemicolonRemains) {
    // A row begins while a semicolon is left: after "A;x;5;" the rest "B;y" has one, giving id B,
    // but "y" has none behind it and is dropped, leaving name and score empty.
    auto rows = parseLeaderboardPage("A;x;5;B;y");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "A");
    EXPECT_EQ(rows[0].name, "x");
    EXPECT_EQ(rows[0].score, "5");
    EXPECT_EQ(rows[1].id, "B");
    EXPECT_EQ(rows[1].name, "");
    EXPECT_EQ(rows[1].score, "");
    EXPECT_TRUE(parseLeaderboardPage("").empty());
    EXPECT_TRUE(parseLeaderboardPage("no rows here").empty());
    EXPECT_EQ(parseLeaderboardPage("ID_7;Rex;1520;ID_9;Ann;900;").size(), 2u);
}

TEST(ScoreReplies, OwnRankSplitsAtTheFirstSemicolon) {
    auto r = parseOwnRank("3;1200;");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, "3");
    // Later semicolons stay in the second part.
    EXPECT_EQ(r->second, "1200;");
    EXPECT_FALSE(parseOwnRank("31200"));
    EXPECT_TRUE(isAccountReply("ID_42"));
    EXPECT_FALSE(isAccountReply("42"));
    EXPECT_TRUE(isAcknowledgement("1"));
    // The acknowledgement must match exactly; a trailing newline refuses it.
    EXPECT_FALSE(isAcknowledgement("1\n"));
}

TEST(ScoreReplies, PlayerIdsAreMaskedForTheLog) {
    EXPECT_EQ(maskPlayerId("ID_0123456789abcdef"), "ID_…cdef");
    // Too short to show four characters, so none appear.
    EXPECT_EQ(maskPlayerId("ID_42"), "ID_…");
}

} // namespace
