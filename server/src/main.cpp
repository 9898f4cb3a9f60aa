// clutch-scores: the score server executable (serve, or rebuild the shared rank set).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include <httplib.h>

#include "AccessLog.h"
#include "AdminRoutes.h"
#include "Backends.h"
#include "Config.h"
#include "HttpServer.h"
#include "LeaderboardPage.h"
#include "Metrics.h"
#include "Moderation.h"
#include "RankAudit.h"
#include "RankKeeper.h"
#include "RateLimiter.h"
#include "RedisRanking.h"
#include "ScoreService.h"
#include "SqliteBackup.h"
#include "SqliteStore.h"
#include "TimedBackends.h"
#include "WebFiles.h"
#include "WebRoutes.h"

using namespace clutch::scores;

namespace {

// Exit status for a request that cannot be carried out as given; 1 is used for work that was tried
// and failed, or for a check that found differences.
constexpr int kExitUsage = 2;
// File descriptors kept for the database, Redis, the log and the listening socket.
constexpr rlim_t kReservedDescriptors = 128;

// Raises the open-file limit to its hard limit and returns the connections it leaves room for.
int connectionsTheFileLimitAllows() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) != 0) return 1;
    if (r.rlim_cur < r.rlim_max) {
        // A process may raise its soft limit up to the hard one without privileges. The limit is
        // read again afterwards, so the count below rests on what is in force even if the raise
        // did not take.
        r.rlim_cur = r.rlim_max;
        setrlimit(RLIMIT_NOFILE, &r);
        getrlimit(RLIMIT_NOFILE, &r);
    }
    if (r.rlim_cur == RLIM_INFINITY) return std::numeric_limits<int>::max();
    // The reserve is taken off only when more than twice its size is available; otherwise half is
    // kept back. A limit of 1024 leaves 896 connections, a limit of 200 leaves 100.
    rlim_t room = r.rlim_cur > 2 * kReservedDescriptors ? r.rlim_cur - kReservedDescriptors : r.rlim_cur / 2;
    return static_cast<int>(std::min<rlim_t>(room, std::numeric_limits<int>::max()));
}

// The store and ranking the service uses: the backends themselves, or, with the admin listener,
// the backends wrapped so that every call is measured for /metrics.
struct MeasuredBackends {
    // Declared before the wrappers because they hold references to it: members are destroyed in
    // reverse order, so the metrics go last. Null when there is no admin listener.
    std::unique_ptr<Metrics> metrics;
    std::unique_ptr<TimedStore> timedStore;
    std::unique_ptr<TimedRanking> timedRanking;
    // Not owned: these point either at the backends or at the wrappers above. Moving the struct
    // leaves them valid, since the wrappers stay where they are on the heap.
    Store* store = nullptr;
    Ranking* ranking = nullptr;
};

// Backends must outlive the result, which refers to its store and ranking in both cases.
MeasuredBackends measuredBackends(const Config& config, Backends& backends) {
    MeasuredBackends m;
    m.store = backends.store.get();
    m.ranking = backends.ranking.get();
    if (config.adminListen.empty()) return m;
    m.metrics = std::make_unique<Metrics>();
    // The wrapper is built on the pointer while it still names the backend, and the pointer is
    // switched afterwards; the other order would leave nothing to wrap.
    m.timedStore = std::make_unique<TimedStore>(*m.store, *m.metrics);
    m.store = m.timedStore.get();
    if (backends.sharedRanking) {
        m.timedRanking = std::make_unique<TimedRanking>(*m.ranking, *m.metrics);
        m.ranking = m.timedRanking.get();
    }
    return m;
}

// The protocol listener's settings.
HttpOptions protocolOptions(const Config& config, const ListenAddress& listen, const Backends& backends,
                            AccessLog* log) {
    HttpOptions http;
    http.host = listen.host;
    http.port = listen.port;
    http.tlsCert = config.tlsCert;
    http.tlsKey = config.tlsKey;
    // A configured number of loops is kept. With 0 and a store that has a reader address, the rule
    // below gives 3 loops on 15 cores and 2 on 8 cores, where 8 / 5 = 1 is lifted to the minimum;
    // an unknown core count, reported as 0, also gives 2.
    http.reactors = config.reactors;
    // Ranks and pages on PostgreSQL + Redis wait on them from the loops: fewer loops put more of
    // those reads in each query and pipeline (one for every five cores did some 1.6 times the
    // random ranks of one for every two, on a loaded 15-core machine).
    if (http.reactors == 0 && !backends.store->readerUrl().empty())
        http.reactors = std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 5);
    http.workers = workerThreads(config);
    http.headerLimit = static_cast<size_t>(config.headerLimit);
    http.bodyLimit = static_cast<size_t>(config.bodyLimit);
    http.requestTimeout = std::chrono::seconds(config.requestTimeout);
    http.idleTimeout = std::chrono::seconds(config.idleTimeout);
    // Writing has no setting of its own and follows the request timeout.
    http.writeTimeout = std::chrono::seconds(config.requestTimeout);
    // The smaller of the two wins, so a high setting cannot exceed what the descriptors allow. The
    // call also raises the open-file limit of the whole process.
    http.maxConnections = std::min(config.maxConnections, connectionsTheFileLimitAllows());
    http.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    http.accessLog = log;
    if (!config.trustedProxies.empty()) http.trustedProxies = *parseCidrList(config.trustedProxies);
    return http;
}

// The counters and gauges /metrics reads from the running server, besides the timings.
void exportCounts(Metrics& metrics, const Config& config, const PostLimiter& postLimiter,
                  const ScoreService& service, const HttpServer& server, const RankKeeper* keeper) {
    using Labels = prometheus::Labels;
    // The callbacks registered here keep references to the limiter, the service, the server and
    // the keeper. Those must outlive the last reading of the metrics, which is why serve() stops
    // the admin listener before they are destroyed.
    const char* refusals = "clutch_rate_limit_refusals_total";
    const char* refusalsHelp =
        "Posts refused by a rate limit, by kind (registration: per address or network)";
    // One metric name with a series per kind; the registration refusals join it below under the
    // same name and help. postKind is captured by value because the loop variable is gone when the
    // callback runs.
    for (auto [kind, postKind] : {std::pair{"u", PostKind::Score},
                                  {"cl", PostKind::Presses},
                                  {"egg", PostKind::Eggs},
                                  {"ad", PostKind::Video}})
        metrics.counterFrom(refusals, refusalsHelp, Labels{{"kind", kind}}, [&postLimiter, postKind] {
            return static_cast<double>(postLimiter.refused(postKind));
        });
    metrics.counterFrom(refusals, refusalsHelp, Labels{{"kind", "registration"}},
                        [&service] { return static_cast<double>(service.refusedRegistrations()); });
    metrics.gaugeFrom("clutch_open_connections", "Connections open to the protocol listener", {},
                      [&server] { return static_cast<double>(server.counts().open); });
    const char* refused = "clutch_refused_connections_total";
    const char* refusedHelp =
        "Connections refused or closed to make room, and requests refused at once, by reason";
    using Count = uint64_t HttpServer::Counts::*;
    // Each reason is paired with a pointer to a member of Counts, so a single callback body serves
    // the whole table: it takes a fresh counts() and picks its field from that.
    for (auto [reason, count] :
         {std::pair<const char*, Count>{"connection_cap", &HttpServer::Counts::connectionCap},
          {"address_cap", &HttpServer::Counts::addressCap},
          {"accept_error", &HttpServer::Counts::acceptErrors},
          {"overloaded", &HttpServer::Counts::overloaded}})
        metrics.counterFrom(refused, refusedHelp, Labels{{"reason", reason}},
                            [&server, count] { return static_cast<double>(server.counts().*count); });
    metrics.counterFrom("clutch_held_posts_total",
                        "Score posts held off the public board by the plausibility bound", {},
                        [&service] { return static_cast<double>(service.heldPosts()); });
    // Without a shared ranking there is no keeper, and these two series are absent rather than
    // zero.
    if (keeper) {
        metrics.counterFrom("clutch_rank_keeper_repairs_total", "Shared ranks set again from the database",
                            {}, [keeper] { return static_cast<double>(keeper->repairs()); });
        metrics.counterFrom("clutch_rank_keeper_rebuilds_total", "Rebuilds of the shared rank set", {},
                            [keeper] { return static_cast<double>(keeper->rebuilds()); });
    }
    if (config.db.starts_with("sqlite:")) {
        // SQLite keeps the log beside the database under the same name plus "-wal":
        // "sqlite:scores.db" gives "scores.db-wal". The callback holds its own copy of this
        // string.
        std::string wal = config.db.substr(std::string_view("sqlite:").size()) + "-wal";
        metrics.gaugeFrom("clutch_sqlite_wal_bytes", "Size of the SQLite write-ahead log file", {}, [wal] {
            std::error_code ec;
            auto size = std::filesystem::file_size(wal, ec);
            // A missing log file is normal, for instance before the first write, so an error reads
            // as 0 bytes instead of failing the whole reading.
            return ec ? 0.0 : static_cast<double>(size);
        });
    }
}

// The admin listener: the moderation commands and /metrics, on a loopback address only (checked
// with the settings), for the operator on this machine. It runs on a thread of its own until
// stop().
class AdminListener {
  public:
    AdminListener(const std::string& adminListen, Moderation& moderation, Metrics& metrics) {
        auto where = *parseListen(adminListen);
        HttpOptions adminHttp;
        adminHttp.host = where.host;
        adminHttp.port = where.port;
        // One event loop and two workers, fixed here whatever the protocol listener is given.
        adminHttp.reactors = 1;
        adminHttp.workers = 2;
        adminHttp.busyPoll = {};
        std::vector<Route> adminOnly = adminRoutes(moderation, &metrics);
        // The admin routes are metered too, so reading the metrics shows up in the metrics.
        for (Route& r : adminOnly) r = metrics.metered(std::move(r));
        server_ = std::make_unique<HttpServer>(adminHttp, std::move(adminOnly));
        // Binding happens on the caller's thread before the new one starts, so the port is already
        // known for the message below.
        const int port = server_->bind();
        thread_ = std::thread([this] { server_->run(); });
        std::fprintf(stderr, "clutch-scores: admin listener on %s:%d\n", where.host.c_str(), port);
    }
    ~AdminListener() { stop(); }
    // The running thread holds this, so the object must stay at its address. Deleting the copies
    // also rules out implicit moves.
    AdminListener(const AdminListener&) = delete;
    AdminListener& operator=(const AdminListener&) = delete;

    // Safe from any thread and more than once; the joining is the owner's (the destructor).
    void signalStop() { server_->stop(); }
    void stop() {
        server_->stop();
        // The check makes a second call harmless: serve() stops the listener itself and the
        // destructor then does so again.
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::unique_ptr<HttpServer> server_;
    // Must be joined before it is destroyed, since destroying a joinable std::thread ends the
    // process; the destructor's stop() sees to that.
    std::thread thread_;
};

// Builds the server from the backends up and runs it until it is stopped. Later locals hold
// references or pointers to earlier ones, and locals are destroyed in reverse, so the order of the
// declarations is part of the design: move one only after checking who refers to it.
int serve(const Config& config, Backends& backends) {
    auto listen = *parseListen(config.listen);
    std::unique_ptr<AccessLog> log;
    // The pointer stays null with "off", and the HTTP options then carry no log.
    if (config.accessLog != "off") log = AccessLog::open(config.accessLog);
    std::unique_ptr<RateLimiter> limiter;
    if (config.registerLimit > 0)
        limiter = std::make_unique<RateLimiter>(RegistrationLimits{
            config.registerLimit, config.registerNetworkLimit, config.registerOverallLimit});
    MeasuredBackends measured = measuredBackends(config, backends);
    Metrics* metrics = measured.metrics.get();
    Store* store = measured.store;
    Ranking* ranking = measured.ranking;
    ScoreService service(*store, *ranking, limiter.get(), true);
    if (metrics) service.meterWith(metrics);
    constexpr double kSecondsPerMinute = 60;
    // The setting is per minute and the limiter gets it per second: 30 becomes 0.5. It is built
    // even with a limit of 0, because exportCounts reads its refusals, but the service is told of
    // it only for a positive limit.
    PostLimiter postLimiter({config.postLimit / kSecondsPerMinute, config.postBurst});
    if (config.postLimit > 0) service.limitPostsWith(&postLimiter);
    // Built even when holding is off, since Moderation below takes its address; the service uses
    // it only with a positive factor.
    PlausibilityBound bound(config.holdFactor);
    if (config.holdFactor > 0) service.holdWith(&bound);
    std::unique_ptr<RankKeeper> keeper;
    if (backends.sharedRanking) {
        RankKeeper::Options keeping;
        keeping.auditInterval = std::chrono::seconds(config.rankAuditInterval);
        // The keeper gets the backends themselves, not the timed wrappers, so its own calls stay
        // out of the timings. The cast relies on sharedRanking meaning a RedisRanking. The lambda
        // names its return type because a deduced one would be a copy, and a mutex cannot be
        // copied.
        keeper = std::make_unique<RankKeeper>(
            *backends.store, static_cast<RedisRanking&>(*backends.ranking),
            [&service](const std::string& pid) -> std::mutex& { return service.playerLock(pid); }, keeping);
        service.keepRanksWith(keeper.get());
    }

    // Null without a web folder: webRoutes then adds no route for files, and the leaderboard page
    // is told that there are none.
    std::unique_ptr<WebFiles> web;
    if (!config.webDir.empty())
        web = std::make_unique<WebFiles>(config.webDir, static_cast<size_t>(config.webLimit));
    LeaderboardPage leaderboardPage(*store, *ranking, web != nullptr);
    std::vector<Route> routes = serverRoutes(service, leaderboardPage, web.get());
    // Metering replaces each route by a wrapped one, so it has to happen before the routes are
    // moved into the server.
    if (metrics)
        for (Route& r : routes) r = metrics->metered(std::move(r));
    HttpServer server(protocolOptions(config, listen, backends, log.get()), std::move(routes));
    int port = server.bind();

    if (metrics) exportCounts(*metrics, config, postLimiter, service, server, keeper.get());
    // Moderation writes through the same store as the service and reports each changed player back
    // to it, so the running service learns of edits it did not make itself.
    Moderation moderation(*store, &bound, [&service](int64_t seq, std::optional<int64_t> points) {
        service.changed(seq, points);
    });
    // Declared after what its routes and metrics read from, so on an early exit by exception it is
    // stopped and joined before those objects go.
    std::unique_ptr<AdminListener> admin;
    if (metrics) admin = std::make_unique<AdminListener>(config.adminListen, moderation, *metrics);

    // SIGTERM and SIGINT are taken by one thread, which stops the server; every other thread
    // (the HTTP workers included) inherits the blocked mask.
    sigset_t signals;
    // The same two signals that main() blocked; sigwait needs them blocked beforehand, or their
    // default action could end the process first.
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&signals, &sig);
        if (sig != 0) std::fprintf(stderr, "clutch-scores: stopping\n");
        server.stop();
        // Only signals the stop: joining is left to the main thread below, as two threads must not
        // join the same one.
        if (admin) admin->signalStop();
    });
    std::fprintf(stderr, "clutch-scores %s: serving %s on %s:%d\n", CLUTCH_SCORES_VERSION,
                 server.tls() ? "HTTPS" : "HTTP", listen.host.c_str(), port);
    // Blocks here for the life of the server.
    server.run();
    if (admin) admin->stop();
    // run() returned: either by a signal, or because listening failed; wake the waiter either way.
    pthread_kill(waiter.native_handle(), SIGTERM);
    // Must follow the wake-up above: without a signal the waiter would sleep in sigwait and this
    // join would never return. After it, no other thread uses server or admin, and both can be
    // destroyed.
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
    // Reads the players from the database and writes them to the shared ranks, so the database is
    // the side that is believed.
    int64_t n = backends.ranking->rebuild(*backends.store);
    std::printf("ranked %lld players\n", static_cast<long long>(n));
    return 0;
}

std::string pointsText(const std::optional<int64_t>& points) {
    // An empty value means that the player was not found on that side, which is different from
    // having 0 points.
    return points ? std::to_string(*points) + " points" : "absent";
}

// Every player on both sides: the ranks read by ZSCAN in chunks (Redis serves its other clients
// between them), the database streamed in seq order past them.
int verifyRanks(Backends& backends) {
    if (!backends.sharedRanking) {
        std::fprintf(stderr, "clutch-scores: the in-process ranking is built from the database at every "
                             "start; verify-ranks is for --rank redis://…\n");
        return kExitUsage;
    }
    // Valid because of the check above: a shared ranking is a RedisRanking, which has the
    // scanRanks and size used here.
    auto& ranking = static_cast<RedisRanking&>(*backends.ranking);
    auto started = std::chrono::steady_clock::now();
    int64_t foreign = 0;
    // foreign is filled in while auditRanks runs the first callback, so it can be used only after
    // this call. The max keeps a negative size from turning into a huge unsigned one.
    RankAudit d = auditRanks([&](const Store::Batch& batch) { foreign = ranking.scanRanks(batch); },
                             [&](const Store::Batch& batch) { backends.store->scan(batch); },
                             static_cast<size_t>(std::max<int64_t>(0, ranking.size())));
    // Members that are no player's are extra too, and outside both checksums.
    d.ranked += foreign;
    // Added before drift() is asked and the totals are printed: with 3 foreign members, 10 ranked
    // and 0 extra become 13 and 3.
    d.extra += foreign;
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("database: %lld players, checksum %016llx\n", static_cast<long long>(d.stored),
                static_cast<unsigned long long>(d.storedChecksum));
    std::printf("ranks:    %lld players, checksum %016llx\n", static_cast<long long>(d.ranked),
                static_cast<unsigned long long>(d.rankedChecksum));
    for (const auto& e : d.examples)
        std::printf("  player %lld: %s in the database, %s in the ranks\n", static_cast<long long>(e.seq),
                    pointsText(e.stored).c_str(), pointsText(e.ranked).c_str());
    std::printf("%lld players in the database, %lld ranked; %lld missing, %lld stale, %lld extra (%.1f s)\n",
                static_cast<long long>(d.stored), static_cast<long long>(d.ranked),
                static_cast<long long>(d.missing), static_cast<long long>(d.stale),
                static_cast<long long>(d.extra), took.count());
    // The exit status tells a script whether the two sides agree, without reading the text.
    return d.drift() ? 1 : 0;
}

// players … : moderation, through a running instance's admin listener or on the database.
int players(const Config& config) {
    // The same request serves both ways: it is sent as a form to a running server, or run here on
    // the database.
    ModerationRequest request{config.args, config.held, config.top};
    if (!config.server.empty()) {
        httplib::Client client(config.server);
        client.set_connection_timeout(std::chrono::seconds(5));
        client.set_read_timeout(std::chrono::seconds(60));
        auto res = client.Post(std::string(kAdminPlayersPath), adminForm(request),
                               "application/x-www-form-urlencoded");
        // False means that no HTTP reply came at all, for example on a refused connection or a
        // timeout; an error status from the server is handled below.
        if (!res) {
            std::fprintf(stderr, "clutch-scores: cannot reach the admin listener at %s\n",
                         config.server.c_str());
            return 1;
        }
        constexpr int kOk = 200, kNotFound = 404;
        std::fputs(res->body.c_str(), res->status == kOk ? stdout : stderr);
        // 200 gives 0, 404 gives 1, and another status, such as 400, gives 2. Text that is not a
        // success goes to stderr, so stdout holds results only.
        return res->status == kOk ? 0 : res->status == kNotFound ? 1 : kExitUsage;
    }
    Backends backends = openBackends({config.db, config.rank, poolSize(config)});
    PlausibilityBound bound(config.holdFactor);
    Ranking& ranking = *backends.ranking;
    const bool shared = backends.sharedRanking;
    // The in-process ranking is made again from the database at the next start; a shared one
    // follows at once.
    Moderation moderation(*backends.store, &bound, [&](int64_t seq, std::optional<int64_t> points) {
        // Without this return the edit would be applied to an in-process ranking that is thrown
        // away when the command ends.
        if (!shared) return;
        // An empty points takes the player out of the ranks; a value, 0 included, sets the score.
        if (points)
            ranking.set(seq, *points);
        else
            ranking.remove(seq);
    });
    ModerationResult out = moderation.run(request);
    std::fputs(out.text.c_str(), out.status == 0 ? stdout : stderr);
    return out.status;
}

// backup FILE: a consistent copy of the SQLite database, made while the server writes, checked.
int backup(const Config& config) {
    if (config.args.size() != 1) {
        std::fprintf(stderr, "clutch-scores: backup wants one FILE\n");
        return kExitUsage;
    }
    if (!config.db.starts_with("sqlite:")) {
        std::fprintf(stderr, "clutch-scores: backup copies a SQLite database; for PostgreSQL use pg_dump "
                             "(server/README.md)\n");
        return kExitUsage;
    }
    std::string source = config.db.substr(std::string_view("sqlite:").size());
    auto started = std::chrono::steady_clock::now();
    // The source is the path after "sqlite:", opened apart from the server, so no running instance
    // has to be asked.
    BackupCheck check = backupSqlite(source, config.args[0]);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::printf("backup %s: %lld players, integrity %s (%.1f s)\n", config.args[0].c_str(),
                static_cast<long long>(check.players), check.integrity.c_str(), took.count());
    // Just the exact text "ok" counts as success. The copy's check result has been printed by
    // then, and a script can go by the status.
    return check.integrity == "ok" ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Done before a thread is started, because new threads inherit the mask. A thread with these
    // signals unblocked could take one, and its default action would end the process without the
    // orderly stop in serve().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection that the client has closed then fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    Config config;
    // The error is looked at only after help and version, so both still answer when another
    // setting is wrong.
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
        // These two commands leave before the backends are opened below: players may need just the
        // admin listener, and backup works from the file's path.
        if (config.command == "players") return players(config);
        if (config.command == "backup") return backup(config);
        auto opening = std::chrono::steady_clock::now();
        // Only "normal" selects the lighter durability; another value gives Full.
        Backends backends =
            openBackends({config.db, config.rank, poolSize(config),
                          config.durability == "normal" ? Durability::Normal : Durability::Full});
        if (config.command == "rebuild-ranks") return rebuildRanks(backends);
        if (config.command == "verify-ranks") return verifyRanks(backends);
        std::chrono::duration<double> opened = std::chrono::steady_clock::now() - opening;
        std::string players;
        // Null for another kind of store, and the message then has no memory figures.
        if (auto* sqlite = dynamic_cast<SqliteStore*>(backends.store.get())) {
            const PlayerDirectory& d = sqlite->directory();
            char text[160];
            // The average is guarded against an empty directory, which prints 0. For 10000 players
            // in 2000000 bytes the text says 2.0 MB and 200 bytes a player.
            std::snprintf(text, sizeof text, "; %zu players in memory: %.1f MB, %.0f bytes a player",
                          d.size(), static_cast<double>(d.bytes()) / 1e6,
                          d.size() ? static_cast<double>(d.bytes()) / static_cast<double>(d.size()) : 0.0);
            players = text;
        }
        std::fprintf(stderr, "clutch-scores: database opened%s in %.2f s%s\n",
                     backends.sharedRanking ? "" : " and the ranks loaded into memory", opened.count(),
                     players.c_str());
        return serve(config, backends);
    } catch (const std::exception& e) {
        // Failures thrown while opening, serving or running a command end here as one line and
        // status 1, after the objects inside the try block have been destroyed.
        std::cerr << "clutch-scores: " << e.what() << "\n";
        return 1;
    }
}
