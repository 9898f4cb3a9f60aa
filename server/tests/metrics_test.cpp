// The admin listener's /metrics on both backends: what the server counts and times, checked by
// Prometheus's own promtool and scraped by a real Prometheus on loopback, which answers a query.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "Form.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A loopback port free a moment ago (Prometheus's own web port).
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A connection to the port from another loopback address (its own per-address cap); -1 if it fails.
int connectFrom(const char* from, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The value of a sample line of the metrics text ("NAME{LABELS} VALUE"); -1 when it is not there.
double sample(const std::string& text, const std::string& series) {
    auto at = text.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 2));
}

// Where a program is on the PATH; empty when it is not installed.
std::string installed(const char* program) {
    for (std::string_view dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        std::filesystem::path p = std::filesystem::path(dir) / program;
        if (::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

class MetricsTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        for (const char* program : {"promtool", "prometheus"})
            if (installed(program).empty()) {
                if (underCi()) GTEST_FAIL() << program << " is not installed (CI=true)";
                GTEST_SKIP() << program << " is not installed: scripts/install-deps test";
            }
        if (GetParam() == "postgres+redis") {
            CLUTCH_REQUIRE_SERVICE(pg, "CLUTCH_TEST_PG_URL");
            CLUTCH_REQUIRE_SERVICE(redis, "CLUTCH_TEST_REDIS_URL");
            shared = std::make_unique<SharedBackends>(pg, redis);
            db = {"--db", shared->pgUrl, "--rank", shared->redisUrl};
        } else {
            db = {"--db", "sqlite:" + (dir.path / "scores.db").string()};
        }
    }
    TempDir dir;
    std::unique_ptr<SharedBackends> shared;
    std::vector<std::string> db;
};

TEST_P(MetricsTest, PromtoolAcceptsThemAndPrometheusScrapesThem) {
    std::vector<std::string> args = {CLUTCH_SCORES_BINARY,
                                     "--listen",
                                     "127.0.0.1:0",
                                     "--admin-listen",
                                     "127.0.0.1:0",
                                     "--access-log",
                                     "off",
                                     "--post-burst",
                                     "2",
                                     "--max-connections-per-address",
                                     "3"};
    args.insert(args.end(), db.begin(), db.end());
    Child server(args, {}, dir.path / "server.txt");
    int port = server.waitForPort(20s);
    ASSERT_GT(port, 0) << server.output();
    std::smatch m;
    std::string out = server.output();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(admin listener on 127\.0\.0\.1:(\d+))"))) << out;
    const int adminPort = std::stoi(m[1]);

    // A registration, posts over the player's limit, a page read until the cache serves it, a held
    // post, the HTML board, a bad request.
    std::string id = registerAt(port, "Rex", 10);
    for (int i = 0; i < 3; ++i) postTo(port, "f=cl&pid=" + id + "&s=" + std::to_string(i));
    std::string cheat = registerAt(port, "Cheat", 0);
    EXPECT_EQ(postTo(port, "f=u&pid=" + cheat + "&n=Cheat&s=999999999999").body, "1");
    // The page is read until two reads came from the cache. On a shared ranking the change
    // notices of the posts above arrive a moment after their replies: a page rendered before
    // they came is rendered again once, as a page from before a change must be.
    httplib::Client admin("127.0.0.1", adminPort);
    const std::string twoHits = R"(clutch_cache_hits_total{kind="lb"} 2)";
    postTo(port, "f=lb&p=0");
    for (auto until = Clock::now() + 30s; Clock::now() < until;) {
        postTo(port, "f=lb&p=0");
        auto now = admin.Get("/metrics");
        ASSERT_TRUE(now);
        if (now->body.find(twoHits + "\n") != std::string::npos) break;
    }
    postTo(port, "f=zz");
    httplib::Client site("127.0.0.1", port);
    ASSERT_TRUE(site.Get("/leaderboard"));

    // Three connections from one address, then a fourth: the cap from one address closes one of
    // the first three to make room.
    // Each loop accepts on its own, so the fourth is connected only once the first three are in
    // the table: otherwise it could be taken in first and be the oldest there.
    auto openConnections = [&admin] {
        auto r = admin.Get("/metrics");
        std::smatch open;
        std::string body = r ? r->body : "";
        return std::regex_search(body, open, std::regex(R"(\nclutch_open_connections (\d+))"))
                   ? std::stoi(open[1])
                   : -1;
    };
    const int before = openConnections();
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(connectFrom("127.0.0.2", port));
    for (auto until = Clock::now() + 20s; openConnections() < before + 3 && Clock::now() < until;)
        std::this_thread::yield();
    held.push_back(connectFrom("127.0.0.2", port));
    for (int fd : held) ASSERT_GE(fd, 0);
    bool oneClosed = false;
    for (auto until = Clock::now() + 20s; !oneClosed && Clock::now() < until;) {
        std::vector<pollfd> first;
        for (int i = 0; i < 3; ++i) first.push_back({held[static_cast<size_t>(i)], POLLIN, 0});
        oneClosed = ::poll(first.data(), first.size(), 100) > 0;
    }
    EXPECT_TRUE(oneClosed) << "the address's cap closed none of its connections";

    auto res = admin.Get("/metrics");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_TRUE(res->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
    const std::string text = res->body;
    for (const std::string& line : {
             std::string(
                 R"(clutch_requests_total{kind="u",route="/Shellquake/sq_player.php",status="200"} 4)"),
             std::string(
                 R"(clutch_requests_total{kind="cl",route="/Shellquake/sq_player.php",status="429"} 1)"),
             std::string(
                 R"(clutch_requests_total{kind="-",route="/Shellquake/sq_player.php",status="400"} 1)"),
             std::string(R"(clutch_requests_total{kind="-",route="/leaderboard",status="200"} 1)"),
             std::string(R"(clutch_rate_limit_refusals_total{kind="cl"} 1)"),
             std::string(R"(clutch_held_posts_total 1)"),
             std::string(R"(clutch_cache_hits_total{kind="lb"} 2)"),
         })
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    EXPECT_GE(sample(text, R"(clutch_refused_connections_total{reason="address_cap"})"), 1) << text;
    EXPECT_EQ(sample(text, R"(clutch_refused_connections_total{reason="connection_cap"})"), 0) << text;
    EXPECT_GE(sample(text, "clutch_open_connections"), 3) << text;
    for (int fd : held) ::close(fd);
    for (const char* name :
         {"clutch_request_duration_seconds_bucket{kind=\"lb\"",
          "clutch_backend_call_duration_seconds_count{backend=\"database\",operation=\"update\"}"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    if (shared) {
        EXPECT_NE(
            text.find("clutch_backend_call_duration_seconds_count{backend=\"redis\",operation=\"set\"}"),
            std::string::npos);
        EXPECT_NE(text.find("clutch_rank_keeper_rebuilds_total"), std::string::npos);
    } else {
        EXPECT_NE(text.find("clutch_sqlite_wal_bytes "), std::string::npos);
    }

    // Prometheus's own check of the text format and its names.
    const auto file = dir.path / "metrics.txt";
    std::ofstream(file) << text;
    Child check({"/bin/sh", "-c", installed("promtool") + " check metrics < '" + file.string() + "'"}, {},
                dir.path / "promtool.txt");
    EXPECT_EQ(check.wait(60s), 0) << check.output();

    // A real Prometheus scrapes the admin listener every half second and answers a query.
    const int webPort = freePort();
    std::ofstream(dir.path / "prometheus.yml")
        << "global:\n  scrape_interval: 500ms\n"
           "scrape_configs:\n  - job_name: clutch\n    static_configs:\n"
           "      - targets: ['127.0.0.1:"
        << adminPort << "']\n";
    Child prometheus({installed("prometheus"), "--config.file=" + (dir.path / "prometheus.yml").string(),
                      "--storage.tsdb.path=" + (dir.path / "tsdb").string(),
                      "--web.listen-address=127.0.0.1:" + std::to_string(webPort)},
                     {}, dir.path / "prometheus.txt");
    httplib::Client query("127.0.0.1", webPort);
    const std::string q = "/api/v1/query?query=" + encodeFormValue("clutch_held_posts_total");
    std::string answer;
    for (auto until = Clock::now() + 60s; Clock::now() < until;) {
        if (auto r = query.Get(q); r && r->status == 200) {
            answer = r->body;
            if (answer.find("\"value\"") != std::string::npos) break;
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(answer.find("\"job\":\"clutch\""), std::string::npos) << answer << prometheus.output();
    EXPECT_NE(answer.find("\"1\"]"), std::string::npos) << "one held post: " << answer;
    prometheus.signal(SIGTERM);
    EXPECT_TRUE(prometheus.wait(30s).has_value());
}

INSTANTIATE_ON_EACH_BACKEND(MetricsTest);

} // namespace
} // namespace clutch::scores::test
