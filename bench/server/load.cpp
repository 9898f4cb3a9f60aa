// clutch_scores_load: seeds players straight into a store and drives a running clutch-scores over
// loopback HTTP, printing the figures bench/server/run.sh reports.
//
//   seed    --db URL --players N --out PREFIX    N players (PREFIX.lowest: the last-ranked id,
//                                                PREFIX.ids: a sample of ids for score posts,
//                                                PREFIX.every.ids: every id, up to 2 M players)
//   latency --port P --body BODY --requests N --connections C [--expect-rows R]
//           [--pages FROM:TO] [--ids FILE]   {page} in BODY: a random offset in [FROM, TO) each
//                                            request; {id}: a random id of the file
//   posts   --port P --ids FILE --rate R --seconds S --connections C
//   posts   … [--window S]                      also the p99 of each S-second window
//   crash   --port P --seconds S --connections C --journal FILE
//   verify  --port P --journal FILE
//   slow    --port P --trickling N --idle M --endless E --seconds S
//                                                N connections sending one header byte a second, M
//                                                idle ones, E sending an endless header section, each
//                                                reopened when the server closes it; meanwhile a
//                                                legitimate client's latency and failures
//   cap     --port P --idle N --addresses A --trickling T --seconds S
//                                                N idle connections from A addresses, each reopened
//                                                when the server closes it, and T sending one header
//                                                byte a second; meanwhile a new connection for each
//                                                legitimate request (its latency, connecting included)
//                                                and a kept-alive client (how often it was closed)
//   redis-watch --port P --seconds S             PING latency of another Redis client (during a rebuild)
#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "PlayerId.h"
#include "PostgresStore.h"
#include "SqliteStore.h"

using namespace clutch::scores;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kPath[] = "/Shellquake/sq_player.php?";
constexpr char kFormType[] = "application/x-www-form-urlencoded";
constexpr int kSeedBatch = 50000;
constexpr int64_t kSeedPointRange = 1000000; // a million players over a million point values: many ties
constexpr size_t kSampleIds = 20000;
constexpr long kEveryIdPlayers = 2'000'000;

std::map<std::string, std::string> parseArgs(int argc, char** argv) {
    std::map<std::string, std::string> a;
    for (int i = 2; i + 1 < argc; i += 2) a[argv[i]] = argv[i + 1];
    return a;
}

std::string need(std::map<std::string, std::string>& a, const std::string& k) {
    if (!a.count(k)) {
        std::fprintf(stderr, "missing %s\n", k.c_str());
        std::exit(2);
    }
    return a[k];
}

std::unique_ptr<httplib::Client> client(int port) {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port);
    c->set_tcp_nodelay(true);
    c->set_keep_alive(true);
    c->set_connection_timeout(std::chrono::seconds(2));
    c->set_read_timeout(std::chrono::seconds(10));
    return c;
}

double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
    return v[i];
}

void printLatencies(const char* what, std::vector<double> ms, double seconds) {
    std::printf("%s: %zu requests in %.2f s = %.0f/s; latency ms p50 %.3f p90 %.3f p99 %.3f max %.3f\n", what,
                ms.size(), seconds, static_cast<double>(ms.size()) / seconds, percentile(ms, 50),
                percentile(ms, 90), percentile(ms, 99), percentile(ms, 100));
}

// Seeds SQLite through one connection of its own: the server's store makes the schema, then one
// transaction of prepared inserts with the journal off and a large page cache (seeding is not a
// durability figure: the file is synced once at the end), then the file goes back to WAL.
class SqliteSeeder {
  public:
    explicit SqliteSeeder(const std::string& path) {
        { SqliteStore schema(path, 1); }
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) fail("open");
        exec("PRAGMA journal_mode = OFF");
        exec("PRAGMA synchronous = OFF");
        exec("PRAGMA cache_size = -1048576"); // 1 GiB: the id index's pages stay in memory
        exec("BEGIN");
        if (sqlite3_prepare_v2(db_,
                               "INSERT INTO players (id, name, points, created_at, updated_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?4)",
                               -1, &insert_, nullptr) != SQLITE_OK)
            fail("prepare");
        now_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    }
    ~SqliteSeeder() {
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }
    void add(const NewPlayer& p) {
        sqlite3_bind_text(insert_, 1, p.id.data(), static_cast<int>(p.id.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert_, 2, p.name.data(), static_cast<int>(p.name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(insert_, 3, p.points);
        sqlite3_bind_int64(insert_, 4, now_);
        if (sqlite3_step(insert_) != SQLITE_DONE) fail("insert");
        sqlite3_reset(insert_);
    }
    void finish() {
        exec("COMMIT");
        exec("PRAGMA journal_mode = WAL");
    }

  private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
    }
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "seed: %s: %s\n", what, db_ ? sqlite3_errmsg(db_) : "");
        std::exit(1);
    }
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    int64_t now_ = 0;
};

int seed(std::map<std::string, std::string> a) {
    std::string db = need(a, "--db");
    long players = std::stol(need(a, "--players"));
    std::string out = need(a, "--out");
    std::unique_ptr<Store> store;
    std::unique_ptr<SqliteSeeder> sqlite;
    if (db.starts_with("sqlite:"))
        sqlite = std::make_unique<SqliteSeeder>(db.substr(7));
    else
        store = std::make_unique<PostgresStore>(db, 1);
    std::mt19937_64 rng(1);
    std::ofstream ids(out + ".ids");
    // Every player's id too, on a board small enough (36 bytes a player): a rank asked of players
    // from the whole board is one no cache has kept yet.
    std::ofstream every;
    if (players <= kEveryIdPlayers) every.open(out + ".every.ids");
    std::string lowest;
    auto start = Clock::now();
    for (long done = 0; done < players;) {
        std::vector<NewPlayer> batch;
        for (int i = 0; i < kSeedBatch && done < players; ++i, ++done) {
            NewPlayer p{newPlayerId(), std::string("p").append(std::to_string(done)),
                        static_cast<int64_t>(rng() % kSeedPointRange)};
            // The last one has the fewest points and, registered last, loses every tie: rank N.
            if (done == players - 1) {
                p.points = 0;
                lowest = p.id;
            }
            if (done % (players / static_cast<long>(kSampleIds) + 1) == 0) ids << p.id << "\n";
            if (every.is_open()) every << p.id << "\n";
            batch.push_back(std::move(p));
        }
        if (sqlite)
            for (const auto& p : batch) sqlite->add(p);
        else
            store->insertMany(batch);
    }
    if (sqlite) sqlite->finish();
    std::ofstream(out + ".lowest") << lowest << "\n";
    std::chrono::duration<double> took = Clock::now() - start;
    std::printf("seeded %ld players in %.1f s (%.0f a second)\n", players, took.count(),
                static_cast<double>(players) / took.count());
    return 0;
}

std::vector<std::string> readIds(const std::string& file) {
    std::vector<std::string> ids;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ids.push_back(line);
    return ids;
}

int latency(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    std::string body = need(a, "--body");
    long requests = std::stol(need(a, "--requests"));
    int connections = std::stoi(a.count("--connections") ? a["--connections"] : "1");
    long expectRows = a.count("--expect-rows") ? std::stol(a["--expect-rows"]) : -1;
    // {page} in the body: a random offset from --pages FROM:TO each request; {id}: a random id of --ids.
    long pagesFrom = 0, pagesTo = 0;
    if (a.count("--pages")) {
        const std::string& r = a["--pages"];
        pagesFrom = std::stol(r.substr(0, r.find(':')));
        pagesTo = std::stol(r.substr(r.find(':') + 1));
    }
    std::vector<std::string> ids;
    if (a.count("--ids")) ids = readIds(a["--ids"]);
    auto bodyFor = [&](std::mt19937_64& rng) {
        std::string b = body;
        if (auto at = b.find("{page}"); at != std::string::npos && pagesTo > pagesFrom)
            b.replace(at, 6,
                      std::to_string(pagesFrom +
                                     static_cast<long>(rng() % static_cast<uint64_t>(pagesTo - pagesFrom))));
        if (auto at = b.find("{id}"); at != std::string::npos && !ids.empty())
            b.replace(at, 4, ids[rng() % ids.size()]);
        return b;
    };
    std::vector<std::vector<double>> perThread(static_cast<size_t>(connections));
    std::atomic<long> bad{0};
    std::string sample;
    std::mutex sampleMutex;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto c = client(port);
            auto& mine = perThread[static_cast<size_t>(t)];
            std::mt19937_64 rng(static_cast<uint64_t>(t) + 1);
            for (long i = t; i < requests; i += connections) {
                std::string b = bodyFor(rng);
                auto s = Clock::now();
                auto r = c->Post(kPath, b, kFormType);
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
                long rows = r ? static_cast<long>(std::count(r->body.begin(), r->body.end(), ';')) / 3 : -1;
                if (!r || r->status != 200 || (expectRows >= 0 && rows != expectRows)) ++bad;
                if (r && i == t && t == 0) {
                    std::lock_guard lock(sampleMutex);
                    sample = r->body;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    std::chrono::duration<double> took = Clock::now() - start;
    std::vector<double> all;
    for (auto& v : perThread) all.insert(all.end(), v.begin(), v.end());
    printLatencies(("POST " + body + " (" + std::to_string(connections) + " connections)").c_str(), all,
                   took.count());
    std::printf("  reply: %.120s%s\n", sample.c_str(), sample.size() > 120 ? "…" : "");
    std::printf("  wrong replies: %ld\n", bad.load());
    return bad == 0 ? 0 : 1;
}

int posts(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    auto ids = readIds(need(a, "--ids"));
    double rate = std::stod(need(a, "--rate"));
    double seconds = std::stod(need(a, "--seconds"));
    int connections = std::stoi(need(a, "--connections"));
    // Each connection sends on its own fixed schedule; latency counts from the scheduled moment,
    // so a server that falls behind shows it (no coordinated omission).
    double interval = connections / rate;
    double window = a.count("--window") ? std::stod(a["--window"]) : 0;
    std::vector<std::vector<double>> lat(static_cast<size_t>(connections));
    std::vector<std::vector<double>> dueAt(static_cast<size_t>(connections)); // seconds from the start
    std::mutex statusMutex;
    std::map<int, long> statuses;
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto c = client(port);
            std::mt19937_64 rng(static_cast<uint64_t>(t) + 1);
            std::map<int, long> mine;
            for (long i = 0;; ++i) {
                auto due =
                    start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                interval * (static_cast<double>(i) + static_cast<double>(t) / connections)));
                if (due - start > std::chrono::duration<double>(seconds)) break;
                std::this_thread::sleep_until(due);
                const std::string& id = ids[rng() % ids.size()];
                std::string body = "f=u&pid=" + id + "&n=bench&s=" + std::to_string(rng() % kSeedPointRange);
                auto r = c->Post(kPath, body, kFormType);
                lat[static_cast<size_t>(t)].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - due).count());
                dueAt[static_cast<size_t>(t)].push_back(std::chrono::duration<double>(due - start).count());
                ++mine[r ? r->status : 0];
            }
            std::lock_guard lock(statusMutex);
            for (auto& [k, v] : mine) statuses[k] += v;
        });
    }
    for (auto& t : threads) t.join();
    std::chrono::duration<double> took = Clock::now() - start;
    std::vector<double> all;
    for (auto& v : lat) all.insert(all.end(), v.begin(), v.end());
    printLatencies(("score posts at " + std::to_string(static_cast<long>(rate)) + "/s target (" +
                    std::to_string(connections) + " connections)")
                       .c_str(),
                   all, took.count());
    std::printf("  statuses:");
    for (auto& [k, v] : statuses) std::printf(" %s=%ld", k == 0 ? "no-answer" : std::to_string(k).c_str(), v);
    std::printf("\n");
    if (window > 0) {
        std::map<long, std::vector<double>> windows;
        for (size_t t = 0; t < lat.size(); ++t)
            for (size_t i = 0; i < lat[t].size(); ++i)
                windows[static_cast<long>(dueAt[t][i] / window)].push_back(lat[t][i]);
        std::printf("  p99 per %.0f s window (ms):", window);
        for (auto& [w, v] : windows) std::printf(" %.2f", percentile(v, 99));
        std::printf("\n  max per window (ms):");
        for (auto& [w, v] : windows) std::printf(" %.2f", percentile(v, 100));
        std::printf("\n");
    }
    return 0;
}

// A loopback connection from a source address of its own, non-blocking.
int openFrom(int port, uint32_t source) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(source);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Connections that hold a server's room without being useful: idle, trickling one header byte a
// second, or sending an endless header section.
enum class SlowKind { Trickle, Idle, Endless };
struct SlowSock {
    int fd;
    SlowKind kind;
    uint32_t source;
    size_t sent = 0;
};

void raiseFileLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

struct HeldCounts {
    long reopened = 0, endlessRefused = 0;
};

// Keeps the connections at it for the time given; each one the server closes is opened again.
HeldCounts holdConnections(int port, std::vector<SlowSock>& socks, double seconds) {
    const std::string head = "POST /Shellquake/sq_player.php HTTP/1.1\r\nHost: scores\r\nX-Slow: ";
    HeldCounts counts;
    std::string pad(16384, 'a');
    auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    auto nextTrickle = Clock::now();
    char buf[4096];
    while (Clock::now() < until) {
        bool trickleNow = Clock::now() >= nextTrickle;
        if (trickleNow) nextTrickle += std::chrono::seconds(1);
        for (auto& s : socks) {
            if (s.fd < 0) {
                s.fd = openFrom(port, s.source);
                s.sent = 0;
                ++counts.reopened;
                continue;
            }
            // A reply or a close from the server: read it, and reopen.
            ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
                if (s.kind == SlowKind::Endless && s.sent > 0) ++counts.endlessRefused;
                ::close(s.fd);
                s.fd = -1;
                continue;
            }
            if (n > 0 && s.kind == SlowKind::Endless &&
                std::string_view(buf, static_cast<size_t>(n)).find(" 431 ") != std::string_view::npos)
                ++counts.endlessRefused;
            if (s.kind == SlowKind::Trickle && trickleNow) {
                char c = s.sent < head.size() ? head[s.sent] : 'a';
                if (::send(s.fd, &c, 1, MSG_NOSIGNAL) == 1) ++s.sent;
            } else if (s.kind == SlowKind::Endless) {
                // Header lines that never end the section, as fast as the server takes them.
                std::string chunk = s.sent == 0 ? head + "x\r\n" : "X-More: " + pad + "\r\n";
                ssize_t w = ::send(s.fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (w > 0) s.sent += static_cast<size_t>(w);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& s : socks)
        if (s.fd >= 0) ::close(s.fd);
    return counts;
}

int slow(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    int trickling = std::stoi(need(a, "--trickling"));
    int idle = std::stoi(need(a, "--idle"));
    int endless = std::stoi(need(a, "--endless"));
    double seconds = std::stod(need(a, "--seconds"));
    raiseFileLimit();
    // Each slow connection has a source address of its own in 127.1.0.0/16, as from many clients.
    std::vector<SlowSock> socks;
    uint32_t nextSource = (127u << 24) | (1u << 16) | 1u;
    auto add = [&](SlowKind k) {
        uint32_t src = nextSource++;
        socks.push_back({openFrom(port, src), k, src});
    };
    for (int i = 0; i < trickling; ++i) add(SlowKind::Trickle);
    for (int i = 0; i < idle; ++i) add(SlowKind::Idle);
    for (int i = 0; i < endless; ++i) add(SlowKind::Endless);

    std::atomic<bool> done{false};
    std::vector<double> lat;
    long failures = 0;
    std::thread legitimate([&] {
        auto c = client(port);
        c->set_read_timeout(std::chrono::seconds(5));
        while (!done) {
            auto s = Clock::now();
            auto r = c->Post(kPath, "f=lb&p=0", kFormType);
            lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
            if (!r || r->status != 200) ++failures;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    HeldCounts held = holdConnections(port, socks, seconds);
    done = true;
    legitimate.join();
    printLatencies("legitimate client, lb p=0 every 10 ms", lat, seconds);
    std::printf("  legitimate client failures: %ld; slow connections reopened after the server closed them: "
                "%ld; endless header sections refused: %ld\n",
                failures, held.reopened, held.endlessRefused);
    return failures == 0 ? 0 : 1;
}

// One request on a blocking connection and its whole reply; false when the connection closed.
bool exchange(int fd, const std::string& request) {
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        return false;
    std::string in;
    char buf[4096];
    for (;;) {
        auto end = in.find("\r\n\r\n");
        if (end != std::string::npos) {
            auto cl = in.find("Content-Length: ");
            size_t length = cl == std::string::npos ? 0 : std::stoul(in.substr(cl + 16));
            if (in.size() >= end + 4 + length) return in.compare(9, 3, "200") == 0;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, static_cast<size_t>(n));
    }
}

int blockingConnect(int port, uint32_t source) {
    int fd = openFrom(port, source);
    if (fd < 0) return -1;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 5000);
    int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// At the connection cap: idle connections from many addresses that come back as soon as they are
// closed, and tricklers that never complete a request.
int cap(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    int idle = std::stoi(need(a, "--idle"));
    int addresses = std::max(1, std::stoi(need(a, "--addresses")));
    int trickling = std::stoi(need(a, "--trickling"));
    double seconds = std::stod(need(a, "--seconds"));
    raiseFileLimit();
    const std::string request =
        "POST /Shellquake/sq_player.php HTTP/1.1\r\nHost: scores\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 8\r\n\r\nf=lb&p=0";
    std::vector<SlowSock> socks;
    const uint32_t idleNet = (127u << 24) | (2u << 16), trickleNet = (127u << 24) | (3u << 16);
    // Ten tricklers an address, each idle connection on one of the given addresses.
    for (int i = 0; i < trickling; ++i) {
        uint32_t src = trickleNet + 1 + static_cast<uint32_t>(i / 10);
        socks.push_back({openFrom(port, src), SlowKind::Trickle, src});
    }
    for (int i = 0; i < idle; ++i) {
        uint32_t src = idleNet + 1 + static_cast<uint32_t>(i % addresses);
        socks.push_back({openFrom(port, src), SlowKind::Idle, src});
    }
    std::atomic<bool> done{false};
    std::vector<double> fresh;
    long freshFailures = 0, keptRequests = 0, keptClosed = 0;
    std::thread newcomer([&] {
        while (!done) {
            auto s = Clock::now();
            int fd = blockingConnect(port, (127u << 24) | (4u << 16) | 1u);
            bool ok = fd >= 0 && exchange(fd, request);
            fresh.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
            if (!ok) ++freshFailures;
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::thread keptAlive([&] {
        int fd = blockingConnect(port, (127u << 24) | (5u << 16) | 1u);
        while (!done) {
            ++keptRequests;
            if (!exchange(fd, request)) {
                ++keptClosed;
                ::close(fd);
                fd = blockingConnect(port, (127u << 24) | (5u << 16) | 1u);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    HeldCounts held = holdConnections(port, socks, seconds);
    done = true;
    newcomer.join();
    keptAlive.join();
    printLatencies("a new connection for each request (connect, lb p=0, reply)", fresh, seconds);
    std::printf(
        "  new connections that failed: %ld; kept-alive client: %ld requests, closed by the server %ld "
        "times; idle and trickling connections reopened after the server closed them: %ld\n",
        freshFailures, keptRequests, keptClosed, held.reopened);
    return freshFailures == 0 && keptClosed == 0 ? 0 : 1;
}

std::atomic<bool> gStop{false};

// Watches until the time is up or SIGTERM/SIGINT comes, then prints what it saw.
int redisWatch(std::map<std::string, std::string> a) {
    std::signal(SIGTERM, [](int) { gStop = true; });
    std::signal(SIGINT, [](int) { gStop = true; });
    int port = std::stoi(need(a, "--port"));
    double seconds = std::stod(need(a, "--seconds"));
    redisContext* c = redisConnect("127.0.0.1", port);
    if (!c || c->err) return 1;
    std::vector<double> lat;
    auto start = Clock::now();
    auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < until && !gStop) {
        auto s = Clock::now();
        freeReplyObject(redisCommand(c, "PING"));
        lat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    redisFree(c);
    std::chrono::duration<double> took = Clock::now() - start;
    printLatencies("another Redis client's PING", lat, took.count());
    return 0;
}

// One player of the crash run: what the server acknowledged, and what was in flight when it stopped.
struct Tracked {
    std::string id;
    long acked = -1;
    std::vector<long> unacknowledged; // sent since the last acknowledgement: each may have been stored
};

int crash(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    double seconds = std::stod(need(a, "--seconds"));
    int connections = std::stoi(need(a, "--connections"));
    std::string journal = need(a, "--journal");
    std::vector<std::vector<Tracked>> players(static_cast<size_t>(connections));
    std::atomic<long> acks{0}, failures{0};
    auto until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
        threads.emplace_back([&, t] {
            auto c = client(port);
            c->set_read_timeout(std::chrono::seconds(3));
            auto& mine = players[static_cast<size_t>(t)];
            long step = 0;
            while (Clock::now() < until) {
                ++step;
                // Every fourth post registers a player; the others raise a known player's score.
                if (step % 4 == 1 || mine.empty()) {
                    auto r = c->Post(kPath, "f=u&pid=&n=crash&s=0", kFormType);
                    if (r && r->status == 200 && r->body.starts_with("ID_")) {
                        mine.push_back({r->body, 0, {}});
                        ++acks;
                    } else {
                        ++failures;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    continue;
                }
                Tracked& p = mine[static_cast<size_t>(step) % mine.size()];
                long next = (p.unacknowledged.empty() ? p.acked : p.unacknowledged.back()) + 1;
                p.unacknowledged.push_back(next);
                auto r = c->Post(kPath, "f=u&pid=" + p.id + "&n=crash&s=" + std::to_string(next), kFormType);
                if (r && r->status == 200 && r->body == "1") {
                    p.acked = next;
                    p.unacknowledged.clear();
                    ++acks;
                } else {
                    ++failures;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    std::ofstream out(journal);
    long n = 0;
    for (auto& v : players)
        for (auto& p : v) {
            out << p.id << " " << p.acked << " " << p.unacknowledged.size();
            for (long v : p.unacknowledged) out << " " << v;
            out << "\n";
            ++n;
        }
    std::printf(
        "write load: %ld acknowledged writes, %ld refused or unanswered, %ld registered players journaled\n",
        acks.load(), failures.load(), n);
    return 0;
}

int verify(std::map<std::string, std::string> a) {
    int port = std::stoi(need(a, "--port"));
    std::ifstream in(need(a, "--journal"));
    auto c = client(port);
    long players = 0, lostPlayers = 0, lostScores = 0, unanswered = 0;
    std::string id;
    long acked;
    size_t pending;
    while (in >> id >> acked >> pending) {
        std::vector<long> maybe(pending);
        for (auto& v : maybe) in >> v;
        ++players;
        auto known = c->Post(kPath, "f=l&pid=" + id, kFormType);
        auto rank = c->Post(kPath, "f=gr&pid=" + id, kFormType);
        if (!known || !rank) {
            ++unanswered;
            continue;
        }
        if (known->body != "1") ++lostPlayers;
        auto semi = rank->body.find(';');
        long points = semi == std::string::npos ? -1 : std::stol(rank->body.substr(semi + 1));
        // The acknowledged value, or a later one the server stored but could not acknowledge.
        if (points != acked && std::find(maybe.begin(), maybe.end(), points) == maybe.end()) ++lostScores;
    }
    std::printf(
        "verify: %ld acknowledged players checked; lost registrations %ld, lost scores %ld, unanswered %ld\n",
        players, lostPlayers, lostScores, unanswered);
    return lostPlayers == 0 && lostScores == 0 && unanswered == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: clutch_scores_load seed|latency|posts|crash|verify|slow|cap|redis-watch ...\n");
        return 2;
    }
    std::string cmd = argv[1];
    auto args = parseArgs(argc, argv);
    if (cmd == "seed") return seed(args);
    if (cmd == "latency") return latency(args);
    if (cmd == "posts") return posts(args);
    if (cmd == "crash") return crash(args);
    if (cmd == "verify") return verify(args);
    if (cmd == "slow") return slow(args);
    if (cmd == "cap") return cap(args);
    if (cmd == "redis-watch") return redisWatch(args);
    std::fprintf(stderr, "unknown command %s\n", cmd.c_str());
    return 2;
}
