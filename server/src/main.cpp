// clutch-scores: the score server executable (serve, or rebuild the shared rank set).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <thread>

#include "AccessLog.h"
#include "Backends.h"
#include "Config.h"
#include "HttpServer.h"
#include "LeaderboardPage.h"
#include "WebFiles.h"
#include "RateLimiter.h"
#include "ScoreService.h"

using namespace clutch::scores;

namespace {

constexpr int kExitUsage = 2;

int serve(const Config& config, Backends& backends) {
    auto listen = *parseListen(config.listen);
    std::unique_ptr<AccessLog> log;
    if (config.accessLog != "off") log = AccessLog::open(config.accessLog);
    std::unique_ptr<RateLimiter> limiter;
    if (config.registerLimit > 0) limiter = std::make_unique<RateLimiter>(config.registerLimit);
    ScoreService service(*backends.store, *backends.ranking, limiter.get(), !backends.sharedRanking);

    HttpOptions http;
    http.host = listen.host;
    http.port = listen.port;
    http.tlsCert = config.tlsCert;
    http.tlsKey = config.tlsKey;
    http.threads = config.threads;
    http.accessLog = log.get();
    http.trustForwardedFor = config.trustForwardedFor;
    std::unique_ptr<WebFiles> web;
    if (!config.webDir.empty()) web = std::make_unique<WebFiles>(config.webDir);
    http.webFiles = web.get();
    LeaderboardPage leaderboardPage(*backends.store, *backends.ranking);
    http.leaderboardPage = &leaderboardPage;
    HttpServer server(service, http);
    int port = server.bind();

    // SIGTERM and SIGINT are taken by one thread, which stops the server; every other thread
    // (the HTTP workers included) inherits the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        if (sig != 0) std::fprintf(stderr, "clutch-scores: stopping\n");
        server.stop();
    });
    std::fprintf(stderr, "clutch-scores %s: serving %s on %s:%d\n", CLUTCH_SCORES_VERSION,
                 server.tls() ? "HTTPS" : "HTTP", listen.host.c_str(), port);
    server.run();
    // run() returned: either by a signal, or because listening failed; wake the waiter either way.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    std::fprintf(stderr, "clutch-scores: stopped\n");
    return 0;
}

int rebuildRanks(Backends& backends) {
    if (!backends.sharedRanking) {
        std::fprintf(stderr, "clutch-scores: the in-process ranking is rebuilt at every start; "
                             "rebuild-ranks is for --rank redis://…\n");
        return kExitUsage;
    }
    int64_t n = backends.ranking->rebuild(*backends.store);
    std::printf("ranked %lld players\n", static_cast<long long>(n));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Config config;
    std::string error = parseConfig(
        argc, argv, [](const char* name) { return std::getenv(name); }, config);
    if (config.help) {
        std::cout << usageText();
        return 0;
    }
    if (config.version) {
        std::cout << "clutch-scores " << CLUTCH_SCORES_VERSION << "\n";
        return 0;
    }
    if (!error.empty()) {
        std::cerr << "clutch-scores: " << error << "\n"
                  << "Try clutch-scores --help\n";
        return kExitUsage;
    }
    try {
        Backends backends = openBackends({config.db, config.rank, config.connections});
        return config.command == "rebuild-ranks" ? rebuildRanks(backends) : serve(config, backends);
    } catch (const std::exception& e) {
        std::cerr << "clutch-scores: " << e.what() << "\n";
        return 1;
    }
}
