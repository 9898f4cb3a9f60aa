// The embedded server the game starts: its URL, its restarts on the same file, and its refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "clutch_scores/EmbeddedServer.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

int portOf(const std::string& url) {
    std::smatch m;
    static const std::regex shape(R"(^http://127\.0\.0\.1:(\d+)/Shellquake/sq_player\.php\?$)");
    return std::regex_match(url, m, shape) ? std::stoi(m[1]) : 0;
}

TEST(Embedded, ServesOnLoopbackAndKeepsPlayersAndRanksAcrossRestarts) {
    TempDir dir;
    auto db = dir.path / "scores.db";
    std::vector<std::string> ids;
    {
        std::string error;
        auto server = EmbeddedServer::start(db, &error);
        ASSERT_TRUE(server) << error;
        int port = portOf(server->url());
        ASSERT_GT(port, 0) << server->url();
        for (auto [name, points] : {std::pair{"Rex", 1520}, {"Ann", 900}, {"Bo", 900}})
            ids.push_back(registerAt(port, name, points));
    }
    std::string error;
    auto again = EmbeddedServer::start(db, &error);
    ASSERT_TRUE(again) << error;
    int port = portOf(again->url());
    EXPECT_EQ(postTo(port, "f=l&pid=" + ids[0]).body, "1");
    // The in-process ranking is rebuilt from the file at start.
    EXPECT_EQ(postTo(port, "f=gr&pid=" + ids[0]).body, "1;1520");
    EXPECT_EQ(postTo(port, "f=gr&pid=" + ids[1]).body, "2;900");
    EXPECT_EQ(postTo(port, "f=gr&pid=" + ids[2]).body, "3;900");
    EXPECT_EQ(postTo(port, "f=lb&p=0").body, publicId(ids[0]) + ";Rex;1520;" + publicId(ids[1]) +
                                                 ";Ann;900;" + publicId(ids[2]) + ";Bo;900;");
}

TEST(Embedded, ServesTheWebBuildAndTheLeaderboardWhenGivenAFolder) {
    TempDir dir;
    auto web = dir.path / "web";
    std::filesystem::create_directories(web);
    std::ofstream(web / "index.html") << "<p>the game</p>";
    std::string error;
    auto server = EmbeddedServer::start(dir.path / "scores.db", web, &error);
    ASSERT_TRUE(server) << error;
    int port = portOf(server->url());
    std::string id = postTo(port, "f=u&pid=&n=Rex&s=40").body;
    EXPECT_EQ(getFrom(port, "/").body, "<p>the game</p>");
    auto page = getFrom(port, "/leaderboard");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Rex"), std::string::npos);
    EXPECT_EQ(getFrom(port, "/healthz").body, "ok");

    // Without a folder there are no files, and the protocol is as it was.
    auto bare = EmbeddedServer::start(dir.path / "other.db", {}, &error);
    ASSERT_TRUE(bare) << error;
    EXPECT_EQ(getFrom(portOf(bare->url()), "/").status, 404);
    EXPECT_EQ(getFrom(portOf(bare->url()), "/leaderboard").status, 200);
}

TEST(Embedded, RefusesWithAReason) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(EmbeddedServer::start(dir.path / "no" / "such" / "folder" / "scores.db", &error));
    EXPECT_FALSE(error.empty());

    // A second server on the same file would keep a ranking that misses the first one's writes.
    auto first = EmbeddedServer::start(dir.path / "scores.db", &error);
    ASSERT_TRUE(first) << error;
    error.clear();
    EXPECT_FALSE(EmbeddedServer::start(dir.path / "scores.db", &error));
    EXPECT_NE(error.find("another"), std::string::npos) << error;
}

TEST(Embedded, RefusesADatabaseFromANewerServer) {
    TempDir dir;
    auto db = dir.path / "scores.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_exec(raw, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    std::string error;
    EXPECT_FALSE(EmbeddedServer::start(db, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST(Embedded, StopsAtOnceWithSlowConnectionsOpen) {
    TempDir dir;
    std::string error;
    auto server = EmbeddedServer::start(dir.path / "scores.db", &error);
    ASSERT_TRUE(server) << error;
    int port = portOf(server->url());
    // Connections that started a request and went quiet, as a stalled network leaves them.
    std::vector<int> fds;
    for (int i = 0; i < 8; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        ::send(fd, "POST /Shellquake/sq_player.php HTTP/1.1\r\nHo", 44, MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    EXPECT_EQ(postTo(port, "f=l&pid=").status, 200);
    auto began = std::chrono::steady_clock::now();
    server.reset();
    // The game's close waits for this; a stop that waited on a slow client would take seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    for (int fd : fds) ::close(fd);
}

} // namespace
} // namespace clutch::scores::test
