// Test support: services, temporary folders, a server on loopback, child processes, a TCP proxy.
#include "support.h"

#include "Form.h"
#include "RedisRanking.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

extern char** environ;

namespace clutch::scores::test {

namespace {
// Sixteen hex digits, plus the terminator, fill the 17 bytes. The mutex guards the generator that
// callers share; the suffix keeps folders, schemas and keys of different tests apart.
std::string randomSuffix() {
    static std::mt19937_64 rng(std::random_device{}());
    static std::mutex m;
    std::lock_guard lock(m);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(rng()));
    return buf;
}

// Replaces libpq's default, which prints notices to stderr, such as those that DROP SCHEMA with
// CASCADE sends about dropped objects.
void quiet(void*, const char*) {}

// Runs one statement on a connection of its own and throws if it fails. The error text is copied
// before the result and the connection are freed, because libpq owns that memory.
void adminExec(const std::string& url, const std::string& sql) {
    PGconn* pg = PQconnectdb(url.c_str());
    PQsetNoticeProcessor(pg, quiet, nullptr);
    if (PQstatus(pg) != CONNECTION_OK) {
        std::string msg = PQerrorMessage(pg);
        PQfinish(pg);
        throw std::runtime_error("admin connection failed: " + msg);
    }
    PGresult* r = PQexec(pg, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(pg);
    if (!ok) throw std::runtime_error("admin statement failed: " + msg);
}

// A request that got no response becomes a default HttpReply, so callers see the failure in its
// fields and not as an exception.
HttpReply toReply(const httplib::Result& r) {
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Content-Type")};
}
} // namespace

// Only the exact value "true" counts; CI=1 does not.
bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string serviceUrl(const char* variable) {
    const char* v = std::getenv(variable);
    return v ? v : "";
}

TempDir::TempDir() {
    path = std::filesystem::temp_directory_path() / ("clutch-scores-test-" + randomSuffix());
    std::filesystem::create_directories(path);
}

TempDir::~TempDir() {
    // With an error code, remove_all reports a failed removal without throwing, which a destructor
    // must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Gives a test its own schema and Redis key on services that others may share. The schema is
// created first, through the plain admin URL, because the URL built next makes it the search path.
SharedBackends::SharedBackends(const std::string& pg, const std::string& redis)
    : adminUrl(pg), schema("t_" + randomSuffix()), rawRedisUrl(redis), key("clutch:test:" + randomSuffix()) {
    adminExec(adminUrl, "CREATE SCHEMA " + schema);
    // The %3D is an equals sign inside the value of options, so a session opened with this URL
    // starts with search_path set to the schema. The parameter is joined with "&" if the URL
    // already has a query, otherwise with "?".
    pgUrl = adminUrl + (adminUrl.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
            schema;
    // The raw Redis URL must come without a query, since one is added here.
    redisUrl = rawRedisUrl + "?key=" + key;
}

SharedBackends::~SharedBackends() {
    if (auto t = parseRedisUrl(rawRedisUrl)) {
        if (redisContext* c = redisConnect(t->host.c_str(), t->port)) {
            // Deletes the main key and the three names derived from it. %b takes a pointer and a
            // length, so the key is passed as it is, whatever bytes it has.
            for (const std::string& k : {key, key + ":rebuild", key + ":old", key + ":built"})
                freeReplyObject(redisCommand(c, "DEL %b", k.data(), k.size()));
            redisFree(c);
        }
    }
    // An exception must not leave the destructor, so if the database cannot be reached by now the
    // schema stays behind.
    try {
        adminExec(adminUrl, "DROP SCHEMA " + schema + " CASCADE");
    } catch (...) {
    }
}

// Builds from the inside out: limiter, service, HTTP server, then the thread that runs it. A
// registerLimit of 0 or less leaves the limiter null.
RunningServer::RunningServer(Store& store, Ranking& ranking, int registerLimit, HttpOptions http,
                             bool cachePages) {
    if (registerLimit > 0) limiter_ = std::make_unique<RateLimiter>(registerLimit);
    service_ = std::make_unique<ScoreService>(store, ranking, limiter_.get(), cachePages);
    // Port 0 lets the system choose a free port. Binding happens before the thread starts, so
    // port_ is known when the constructor returns.
    http.port = 0;
    http_ = std::make_unique<HttpServer>(http, scoreRoutes(*service_));
    port_ = http_->bind();
    thread_ = std::thread([this] { http_->run(); });
}

// The server must be told to stop before the join, which waits for run() to return; destroying a
// thread that is still joinable would end the process.
RunningServer::~RunningServer() {
    http_->stop();
    thread_.join();
}

HttpReply postTo(int port, const std::string& body, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(2));
    client.set_read_timeout(std::chrono::seconds(10));
    return toReply(client.Post(path.c_str(), body, "application/x-www-form-urlencoded"));
}

// The shared services come first, since openBackendsAgain reads their URLs. The server runs
// without a registration limit and with page caching on.
void OnEachBackend::SetUp() {
    if (postgres()) {
        CLUTCH_REQUIRE_SERVICE(pg, "CLUTCH_TEST_PG_URL");
        CLUTCH_REQUIRE_SERVICE(redis, "CLUTCH_TEST_REDIS_URL");
        shared = std::make_unique<SharedBackends>(pg, redis);
    }
    backends = openBackendsAgain();
    server = std::make_unique<RunningServer>(*backends.store, *backends.ranking, 0, HttpOptions{}, true);
}

// Uses the same URLs or database file each time, so a test can open a second set of backends on
// the data of the first.
Backends OnEachBackend::openBackendsAgain() {
    if (postgres()) return openBackends({shared->pgUrl, shared->redisUrl, 4});
    return openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
}

// An empty pid registers a player, and the reply's body is the new id. Points above 0 take a
// second post with that id. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::string registerAt(int port, const std::string& name, int64_t points) {
    HttpReply r = postTo(port, "f=u&pid=&n=" + encodeFormValue(name) + "&s=0");
    EXPECT_EQ(r.status, 200) << r.body;
    if (points > 0) {
        EXPECT_EQ(
            postTo(port, "f=u&pid=" + r.body + "&n=" + encodeFormValue(name) + "&s=" + std::to_string(points))
                .body,
            "1");
    }
    return r.body;
}

std::string RunningServer::registerPlayer(const std::string& name, int64_t points) {
    return registerAt(port_, name, points);
}

HttpReply RunningServer::post(const std::string& body, const std::string& path) {
    return postTo(port_, body, path);
}

HttpReply getFrom(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(2));
    return toReply(client.Get(path.c_str()));
}

HttpReply RunningServer::get(const std::string& path) {
    return getFrom(port_, path);
}

Child::Child(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             const std::filesystem::path& output)
    : outputPath_(output) {
    // These pointers lead into args, which outlives the spawn call. The list must end with a null
    // pointer, as must envp.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Filled completely before pointers into it are taken: a vector that grows moves its strings,
    // and the pointers would dangle.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const auto& e : extraEnv) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file first, then standard error is duplicated from it. Both
    // share one file offset, so neither overwrites the other.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The test binary may block signals; the child starts with none blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // No PATH search is made, so the first argument must be a path to the program. On failure pid_
    // becomes -1, which makes signal() and the destructor do nothing.
    if (posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

// Kills a child that is still running and reaps it, so no zombie is left. Once exited_ is set the
// pid may belong to another process and must not be signalled.
Child::~Child() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Child::signal(int sig) {
    if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

// Polls every 10 ms and returns nothing on timeout, with the child left running. An exit code is
// returned as it is; death by a signal gives 128 plus its number, as in a shell, so SIGKILL (9)
// gives 137.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

std::string Child::output() const {
    std::ifstream in(outputPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Child::waitForPort(std::chrono::milliseconds timeout) {
    static const std::regex serving(R"(serving HTTPS? on [^ ]+:(\d+))");
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::smatch m;
        std::string out = output();
        if (std::regex_search(out, m, serving)) return std::stoi(m[1]);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// Binds to port 0 on loopback and reads the chosen port back with getsockname. The socket is
// listening before the accept thread starts, so a client that connects at once waits in the
// backlog.
TcpProxy::TcpProxy(int targetPort) : targetPort_(targetPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listenFd_, 64);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// The order matters: once the accept thread has ended, no connection or pump thread can be added,
// so cutAll reaches them all and the joins miss none.
TcpProxy::~TcpProxy() {
    stop_ = true;
    acceptThread_.join();
    cutAll();
    for (auto& t : threads_) t.join();
    ::close(listenFd_);
}

void TcpProxy::acceptLoop() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop_ even when nobody connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // The client's connect succeeds and the connection then closes, so it sees a dropped
        // connection and not a refused one.
        if (refusing_) {
            ::close(client);
            continue;
        }
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(targetPort_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        // The lock keeps cutAll, called from another thread, from walking the list while it grows.
        std::lock_guard lock(mutex_);
        fds_.push_back(client);
        fds_.push_back(server);
        threads_.emplace_back([this, client, server] { pump(client, server); });
    }
}

void TcpProxy::pump(int a, int b) {
    char buf[16384];
    for (;;) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        int n = ::poll(p, 2, 50);
        if (stop_) break;
        // While stalled, nothing is read: bytes wait in the socket buffers with both connections
        // open, and flow on when the stall ends.
        if (n <= 0 || stalled_) continue;
        bool closed = false;
        for (int i = 0; i < 2; ++i) {
            // A hangup or an error also leads to the read, whose result of 0 or -1 then marks the
            // pair closed.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(p[i].fd, buf, sizeof buf);
            // What one side sent goes to the other, index 1 - i. MSG_NOSIGNAL turns a write to a
            // closed peer into an error, where SIGPIPE would end the test process. A failure on
            // either side ends both.
            if (got <= 0 || ::send(p[1 - i].fd, buf, static_cast<size_t>(got), MSG_NOSIGNAL) != got)
                closed = true;
        }
        if (closed) break;
    }
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
}

// Shuts the sockets down without closing them, so their numbers cannot be reused while a pump
// still holds them. Connections made afterwards are accepted as before.
void TcpProxy::cutAll() {
    std::lock_guard lock(mutex_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
}

// Affects new connections only; those already open keep flowing.
void TcpProxy::setRefusing(bool on) {
    refusing_ = on;
}
void TcpProxy::setStalled(bool on) {
    stalled_ = on;
}

void writeSelfSignedCert(const std::filesystem::path& certPath, const std::filesystem::path& keyPath) {
    constexpr long kValiditySeconds = 24 * 3600;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), kValiditySeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // The issuer is the subject itself, and the signature below is made with the certificate's own
    // key: that is what makes it self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients that verify an IP address look for it among the subject alternative names, so the
    // common name alone would not do.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, san, -1);
    X509_EXTENSION_free(san);
    // Signed last, because the signature covers the fields and the extension set above.
    X509_sign(cert, key, EVP_sha256());
    FILE* f = std::fopen(certPath.c_str(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    f = std::fopen(keyPath.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(key);
}

std::vector<std::array<std::string, 3>> parsePage(const std::string& reply) {
    // The game's reading: fields up to each ";", three to a row.
    std::vector<std::array<std::string, 3>> rows;
    size_t pos = 0;
    // Text after the last ";" is ignored. "a;10;1;b;9;2;" gives two rows, while "a;10;" gives one
    // row whose third field stays empty.
    while (reply.find(';', pos) != std::string::npos) {
        std::array<std::string, 3> row;
        for (auto& field : row) {
            size_t semi = reply.find(';', pos);
            if (semi == std::string::npos) break;
            field = reply.substr(pos, semi - pos);
            pos = semi + 1;
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace clutch::scores::test
