// The HTTP(S) front of the score server, on cpp-httplib, with every default that matters set on purpose.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "AccessLog.h"
#include "ScoreService.h"

namespace httplib {
class Server;
}

namespace clutch::scores {

// The one path the game posts to.
constexpr std::string_view kProtocolPath = "/Shellquake/sq_player.php";
constexpr std::string_view kHealthPath = "/healthz";

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;        // 0: any free port
    std::string tlsCert; // both set: HTTPS; both empty: plain HTTP, on a loopback address only
    std::string tlsKey;
    // Each open connection holds one thread while it is served or kept alive, so this bounds the
    // connections served at once; more wait, accepted, until a thread is free.
    int threads = 64;
    AccessLog* accessLog = nullptr;
    // Take the client address from the last X-Forwarded-For entry (behind a load balancer that sets it).
    bool trustForwardedFor = false;
    // Plain request-to-response handlers beside the protocol: the game's files at / and the
    // leaderboard page; null: not served.
    const class WebFiles* webFiles = nullptr;
    class LeaderboardPage* leaderboardPage = nullptr;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

class HttpServer {
  public:
    // Throws std::runtime_error: TLS files that do not load, plain HTTP off loopback.
    HttpServer(ScoreService& service, HttpOptions options);
    ~HttpServer();

    // Binds the listening socket and returns its port; throws std::runtime_error when it cannot.
    int bind();
    // Serves until stop(); requests in progress are finished before it returns.
    void run();
    void stop();
    bool isRunning() const;
    bool tls() const { return !options_.tlsCert.empty(); }

  private:
    void setUp();

    ScoreService& service_;
    HttpOptions options_;
    std::unique_ptr<httplib::Server> server_;
    int listenFd_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
};

} // namespace clutch::scores
