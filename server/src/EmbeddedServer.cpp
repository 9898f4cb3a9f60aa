// The embedded server: SQLite, the in-process ranking and HTTP on an ephemeral loopback port,
// with the standalone server's routes.
#include "clutch_scores/EmbeddedServer.h"

#include <thread>

#include "HttpServer.h"
#include "LeaderboardPage.h"
#include "MemoryRanking.h"
#include "ScoreRoutes.h"
#include "SqliteStore.h"
#include "WebFiles.h"
#include "WebRoutes.h"

namespace clutch::scores {

namespace {
// One player on one machine: one reactor and two workers are plenty.
constexpr int kEmbeddedReactors = 1;
constexpr int kEmbeddedWorkers = 2;
// The game's close waits for this at most.
constexpr auto kEmbeddedStopGrace = std::chrono::milliseconds(100);
constexpr int kEmbeddedReaders = 2;
} // namespace

struct EmbeddedServer::Impl {
    std::unique_ptr<SqliteStore> store;
    MemoryRanking ranking;
    // No registration limit: the only client is the game on this machine.
    std::unique_ptr<ScoreService> service;
    std::unique_ptr<LeaderboardPage> page;
    std::unique_ptr<WebFiles> files; // null: no web folder
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    int port = 0;

    ~Impl() {
        if (http) {
            http->stop();
            if (thread.joinable()) thread.join();
        }
        http.reset();
        files.reset();
        page.reset();
        service.reset();
        store.reset();
    }
};

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

EmbeddedServer::~EmbeddedServer() = default;

std::unique_ptr<EmbeddedServer> EmbeddedServer::start(const std::filesystem::path& dbPath,
                                                      std::string* error) {
    return start(dbPath, {}, error);
}

std::unique_ptr<EmbeddedServer> EmbeddedServer::start(const std::filesystem::path& dbPath,
                                                      const std::filesystem::path& webDir,
                                                      std::string* error) {
    try {
        auto impl = std::make_unique<Impl>();
        impl->store = std::make_unique<SqliteStore>(dbPath, kEmbeddedReaders);
        impl->ranking.rebuild(*impl->store);
        impl->service = std::make_unique<ScoreService>(*impl->store, impl->ranking, nullptr, true);
        impl->page = std::make_unique<LeaderboardPage>(*impl->store, impl->ranking);
        if (!webDir.empty()) impl->files = std::make_unique<WebFiles>(webDir);
        HttpOptions http;
        http.host = "127.0.0.1";
        http.port = 0;
        http.reactors = kEmbeddedReactors;
        http.workers = kEmbeddedWorkers;
        http.stopGrace = kEmbeddedStopGrace;
        http.busyPoll = {}; // one player's requests: no load worth keeping a core awake for
        impl->http =
            std::make_unique<HttpServer>(http, serverRoutes(*impl->service, *impl->page, impl->files.get()));
        impl->port = impl->http->bind();
        HttpServer* server = impl->http.get();
        impl->thread = std::thread([server] { server->run(); });
        // A connection made now is accepted once the loop runs; the socket already listens.
        return std::unique_ptr<EmbeddedServer>(new EmbeddedServer(std::move(impl)));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

std::string EmbeddedServer::url() const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(kProtocolPath) + "?";
}

} // namespace clutch::scores
