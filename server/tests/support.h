// What the score server's tests share: backends on demand (PostgreSQL and Redis from the
// test-services variables), a server on a loopback port, child processes and a TCP proxy.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backends.h"
#include "HttpServer.h"
#include "RateLimiter.h"
#include "ScoreRoutes.h"
#include "ScoreService.h"

namespace clutch::scores::test {

// The value of a test-services variable; empty when it is missing. A missing one skips the
// test, except under CI=true, where it fails it.
std::string serviceUrl(const char* variable);
#define CLUTCH_REQUIRE_SERVICE(var, name)                                                                    \
    std::string var = ::clutch::scores::test::serviceUrl(name);                                              \
    if (var.empty()) {                                                                                       \
        if (::clutch::scores::test::underCi()) GTEST_FAIL() << name << " is not set (CI=true)";              \
        GTEST_SKIP() << name << " is not set: run through scripts/test, which starts PostgreSQL and Redis";  \
    }
bool underCi();

// A fresh folder under the system's temporary folder, removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    std::filesystem::path path;
};

// A PostgreSQL schema and a Redis key of the test's own, so tests run side by side on one server.
struct SharedBackends {
    SharedBackends(const std::string& pgUrl, const std::string& redisUrl);
    ~SharedBackends();
    std::string pgUrl;    // with search_path set to the schema
    std::string redisUrl; // with ?key= set to the key
    std::string adminUrl;
    std::string schema;
    std::string rawRedisUrl;
    std::string key;
};

struct HttpReply {
    int status = 0; // 0: no answer at all
    std::string body;
    std::string contentType;
};

// A running ScoreService behind a real HttpServer on 127.0.0.1.
class RunningServer {
  public:
    RunningServer(Store& store, Ranking& ranking, int registerLimit = 0, HttpOptions http = {},
                  bool cachePages = false);
    ~RunningServer();
    int port() const { return port_; }
    ScoreService& service() { return *service_; }
    HttpReply post(const std::string& body, const std::string& path = std::string(kProtocolPath));
    HttpReply get(const std::string& path);
    // Registers a player as the game does (with 0 points), then posts these points if any: its id.
    std::string registerPlayer(const std::string& name, int64_t points);

  private:
    std::unique_ptr<RateLimiter> limiter_;
    std::unique_ptr<ScoreService> service_;
    std::unique_ptr<HttpServer> http_;
    std::thread thread_;
    int port_ = 0;
};

// A test run on each backend ("sqlite", "postgres+redis": INSTANTIATE_ON_EACH_BACKEND), with a
// server on them; the PostgreSQL one is skipped without the test-services variables (failed under
// CI=true).
class OnEachBackend : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override;
    bool postgres() const { return GetParam() == "postgres+redis"; }
    // Opens the backends again (another instance's, for PostgreSQL and Redis).
    Backends openBackendsAgain();

    TempDir dir;
    std::unique_ptr<SharedBackends> shared;
    Backends backends;
    std::unique_ptr<RunningServer> server;
};
#define INSTANTIATE_ON_EACH_BACKEND(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Backends, suite, ::testing::Values("sqlite", "postgres+redis"),                                      \
        [](const auto& info) { return info.param == "sqlite" ? "Sqlite" : "PostgresRedis"; })

// A plain-HTTP post to 127.0.0.1:port.
HttpReply postTo(int port, const std::string& body, const std::string& path = std::string(kProtocolPath));
// The same on any port: registers a player as the game does (with 0 points), then posts these points if any:
// its id.
std::string registerAt(int port, const std::string& name, int64_t points);
// A plain-HTTP GET from 127.0.0.1:port.
HttpReply getFrom(int port, const std::string& path);

// A child process with its standard output and error in a file.
class Child {
  public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
          const std::filesystem::path& output);
    ~Child(); // kills it if it still runs
    void signal(int sig);
    // The exit status, or nullopt if it has not exited within the time.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    std::string output() const;
    // Waits for "serving HTTP on HOST:PORT" in the output; 0 if it never comes.
    int waitForPort(std::chrono::milliseconds timeout);
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    bool exited_ = false;
    std::filesystem::path outputPath_;
};

// A loopback TCP relay to a target port that can cut its connections, refuse new ones, or stall:
// a database that restarts or stops answering, without touching the shared one.
class TcpProxy {
  public:
    explicit TcpProxy(int targetPort);
    ~TcpProxy();
    int port() const { return port_; }
    void cutAll();
    void setRefusing(bool on);
    void setStalled(bool on);

  private:
    void acceptLoop();
    void pump(int a, int b);
    int listenFd_ = -1;
    int port_ = 0;
    int targetPort_;
    std::atomic<bool> stop_{false}, refusing_{false}, stalled_{false};
    std::mutex mutex_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

// A self-signed certificate and key for 127.0.0.1, written as PEM files.
void writeSelfSignedCert(const std::filesystem::path& cert, const std::filesystem::path& key);

// Splits a leaderboard page reply into rows of (id, name, points).
std::vector<std::array<std::string, 3>> parsePage(const std::string& reply);

} // namespace clutch::scores::test
