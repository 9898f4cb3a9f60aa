// The HTTP(S) core: the acceptor, the reactors, each connection's state machine (TLS handshake,
// idle wait, request read, handler, reply write), the limits, strict framing and the access log.
#include "HttpServer.h"

#include "AsciiText.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <list>
#include <optional>
#include <thread>
#include <unordered_map>

namespace clutch::scores {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Reactors by default: one for every two cores, and at least four (or one per core on a smaller
// machine). Each takes well over 100,000 requests a second; more of them than the load keeps busy
// only sleep and wake between requests, and a wake-up costs more (on both ends of a connection)
// than the request itself.
int defaultReactors(int cores) {
    cores = std::max(1, cores);
    return std::max(std::min(cores, 4), cores / 2);
}

constexpr int kListenBacklog = 4096; // the kernel caps it at net.core.somaxconn
// Handlers queued beyond this many per worker are answered 503 at once instead of waiting.
constexpr int kQueuedPerWorker = 64;
// What one idle wait reads at most; the request's own reads go through the parser.
constexpr size_t kIdleReadBytes = 2048;
// Pipelined requests that are read ahead, beyond one request's limits.
constexpr size_t kReadAhead = 16 * 1024;
// How long, and how much, a connection closed after a reply still reads what the client sends.
constexpr auto kLinger = std::chrono::milliseconds(1000);
constexpr size_t kMaxDrainBytes = 256 * 1024;

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

// The body of a reply the core makes itself.
std::string errorText(int status, size_t bodyLimit) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 408:
        return "request timeout";
    case 413:
        return "body too large (at most " + std::to_string(bodyLimit) + " bytes)";
    case 431:
        return "request header fields too large";
    case 501:
        return "transfer coding not implemented";
    case 503:
        return "service unavailable";
    case 505:
        return "HTTP version not supported";
    default:
        return status >= 500 ? "internal error" : "error";
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only our own paths are logged as they are; any other could carry what a client put there.
std::string_view loggedPath(const std::string& path) {
    if (path == kProtocolPath) return kProtocolPath;
    if (path == kHealthPath) return kHealthPath;
    return "(other)";
}

std::string_view loggedMethod(std::string_view method) {
    static constexpr std::string_view kKnown[] = {"GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH"};
    for (auto m : kKnown)
        if (method == m) return m;
    return method.empty() ? std::string_view("-") : std::string_view("(other)");
}

// Addresses are printed only when they parse as addresses.
std::string loggedAddress(const std::string& addr) {
    in6_addr v6;
    in_addr v4;
    if (inet_pton(AF_INET, addr.c_str(), &v4) == 1 || inet_pton(AF_INET6, addr.c_str(), &v6) == 1)
        return addr;
    return "(unparsed)";
}

std::string utcNow() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return buf;
}

// A request parser that keeps only what the routes need and refuses every ambiguous framing:
// a repeated Content-Length (even with the same value), Transfer-Encoding with Content-Length,
// any transfer coding but a lone "chunked", a missing or repeated Host on HTTP/1.1, a NUL.
// It fills a request the connection keeps from one request to the next, so that the strings
// keep their room.
class RequestParser : public http::basic_parser<true> {
  public:
    explicit RequestParser(HttpRequest& into) : request(into) {
        request.method.clear();
        request.path.clear();
        request.query.clear();
        request.body.clear();
        request.peer.clear();
        request.client.clear();
    }
    HttpRequest& request;
    int version = 11;
    int refusal = 0; // the status for a refusal this parser made itself

    // Drops the headers left from an earlier request when this one ends before its header does.
    void dropStaleHeaders() { request.headers.resize(std::min(fields_, request.headers.size())); }

  private:
    int contentLengths_ = 0, transferEncodings_ = 0, hosts_ = 0;
    size_t fields_ = 0;
    bool chunkedOnly_ = false;

    void refuse(int status, beast::error_code& ec) {
        refusal = status;
        ec = http::error::bad_value;
    }

    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int v,
                         beast::error_code& ec) override {
        if (v != 10 && v != 11) return refuse(505, ec);
        version = v;
        request.method.assign(method.data(), method.size());
        std::string_view t(target.data(), target.size());
        auto q = t.find('?');
        request.path.assign(t.substr(0, q));
        if (q != std::string_view::npos) request.query.assign(t.substr(q + 1));
    }

    void on_response_impl(int, beast::string_view, int, beast::error_code& ec) override {
        ec = http::error::bad_method;
    }

    void on_field_impl(http::field f, beast::string_view name, beast::string_view value,
                       beast::error_code& ec) override {
        std::string_view v(value.data(), value.size());
        if (v.find('\0') != std::string_view::npos || name.find('\0') != beast::string_view::npos)
            return refuse(400, ec);
        if (f == http::field::content_length) {
            // One length, digits only: no lists, no repeats, however equal.
            if (++contentLengths_ > 1 || v.empty() ||
                v.find_first_not_of("0123456789") != std::string_view::npos)
                return refuse(400, ec);
        }
        if (f == http::field::host && ++hosts_ > 1) return refuse(400, ec);
        if (f == http::field::transfer_encoding) {
            ++transferEncodings_;
            chunkedOnly_ = iequals(trim(v), "chunked");
        }
        if (fields_ < request.headers.size()) {
            request.headers[fields_].first.assign(name.data(), name.size());
            request.headers[fields_].second.assign(v);
        } else {
            request.headers.emplace_back(std::string(name.data(), name.size()), std::string(v));
        }
        ++fields_;
    }

    void on_header_impl(beast::error_code& ec) override {
        request.headers.resize(fields_);
        if (transferEncodings_ > 0 && contentLengths_ > 0) return refuse(400, ec);
        if (transferEncodings_ > 1 || (transferEncodings_ == 1 && !chunkedOnly_)) return refuse(501, ec);
        if (version == 11 && hosts_ == 0) return refuse(400, ec);
    }

    void on_body_init_impl(boost::optional<std::uint64_t> const& length, beast::error_code&) override {
        if (length) request.body.reserve(static_cast<size_t>(*length));
    }

    size_t on_body_impl(beast::string_view body, beast::error_code&) override {
        request.body.append(body.data(), body.size());
        return body.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code&) override {}

    size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code&) override {
        request.body.append(body.data(), body.size());
        return body.size();
    }

    void on_finish_impl(beast::error_code&) override {}
};

int statusForParseError(const beast::error_code& ec, int refusal) {
    if (refusal) return refusal;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
    if (ec == http::error::body_limit) return 413;
    return 400;
}

// The client's address: the peer's, or from X-Forwarded-For when the peer is a trusted proxy.
std::string clientOf(const HttpRequest& req, const std::vector<Cidr>& trusted) {
    if (trusted.empty()) return req.peer;
    std::vector<std::string_view> forwarded;
    for (const auto& [n, v] : req.headers)
        if (iequals(n, "X-Forwarded-For")) forwarded.push_back(v);
    return clientBehindProxies(req.peer, forwarded, trusted);
}

} // namespace

std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return {};
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The connection table: counts per address and in all, and the idle connections to close first.

class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    // From any thread: close it if it waits for a request, else once its reply is written.
    virtual void closeSoon() = 0;
    // On its reactor's thread, when its deadline has passed: ends what it waits on.
    virtual void expire() = 0;
    // Nanoseconds (steady clock) since it began to wait for a request; 0 while busy.
    std::atomic<int64_t> idleSince{0};
    uint64_t id = 0;
    std::string address;

    // Owned by the connection's reactor (used on its thread only): the sweep tick by which the
    // current phase must end (0: none), and the links of the reactor's list of connections.
    uint64_t deadline = 0;
    ConnectionBase* prev = nullptr;
    ConnectionBase* next = nullptr;
    bool linked = false;
};

class ConnectionTable {
  public:
    ConnectionTable(int maxTotal, int maxPerAddress)
        : maxTotal_(std::max(1, maxTotal)), maxPerAddress_(std::max(1, maxPerAddress)) {}

    // Admits a new connection from address, closing the oldest idle one when a cap is reached.
    // False: the cap is reached and nothing is idle.
    bool admit(const std::shared_ptr<ConnectionBase>& c) {
        std::lock_guard lock(mutex_);
        int& fromAddress = perAddress_[c->address];
        if (fromAddress >= maxPerAddress_ && !evictOldestIdle(&c->address)) {
            if (fromAddress == 0) perAddress_.erase(c->address);
            return false;
        }
        if (static_cast<int>(entries_.size()) >= maxTotal_ && !evictOldestIdle(nullptr)) {
            if (fromAddress == 0) perAddress_.erase(c->address);
            return false;
        }
        c->id = ++nextId_;
        entries_.emplace(c->id, c);
        ++perAddress_[c->address];
        return true;
    }

    void remove(const ConnectionBase& c) {
        std::lock_guard lock(mutex_);
        if (entries_.erase(c.id)) release(c.address);
    }

    size_t size() {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    void closeAll() {
        std::vector<std::shared_ptr<ConnectionBase>> all;
        {
            std::lock_guard lock(mutex_);
            for (auto& [id, weak] : entries_)
                if (auto c = weak.lock()) all.push_back(std::move(c));
        }
        for (auto& c : all) c->closeSoon();
    }

  private:
    void release(const std::string& address) {
        auto it = perAddress_.find(address);
        if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }

    bool evictOldestIdle(const std::string* address) {
        std::shared_ptr<ConnectionBase> oldest;
        int64_t oldestSince = 0;
        for (auto& [id, weak] : entries_) {
            auto c = weak.lock();
            if (!c || (address && c->address != *address)) continue;
            int64_t since = c->idleSince.load(std::memory_order_relaxed);
            if (since != 0 && (!oldest || since < oldestSince)) {
                oldest = c;
                oldestSince = since;
            }
        }
        if (!oldest) return false;
        entries_.erase(oldest->id);
        release(oldest->address);
        oldest->closeSoon();
        return true;
    }

    std::mutex mutex_;
    int maxTotal_, maxPerAddress_;
    uint64_t nextId_ = 0;
    std::unordered_map<uint64_t, std::weak_ptr<ConnectionBase>> entries_;
    std::unordered_map<std::string, int> perAddress_;
};

// ---------------------------------------------------------------------------------------------
// A reactor: one thread's io_context and the connections it owns. Their time-outs are not timers
// of their own (re-armed at every phase, each a system call): each connection notes the tick by
// which its phase must end, and one sweep a tick ends those that are late.

using Executor = asio::io_context::executor_type;
using Socket = asio::basic_stream_socket<tcp, Executor>;
using TlsStream = ssl::stream<Socket>;
using Acceptor = asio::basic_socket_acceptor<tcp, Executor>;
using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Executor>;

struct alignas(64) Reactor {
    // Before the io_context: the connections its queued handlers own unlink themselves as they go.
    ConnectionBase* first = nullptr;
    uint64_t tick = 1;
    // Its requests being handled or replies being written (counted here, not in one counter of
    // all reactors, whose cache line every request would take from the others).
    std::atomic<int> busy{0};
    asio::io_context io{1};
    Timer sweeper{io.get_executor()};
    std::optional<asio::executor_work_guard<Executor>> guard{io.get_executor()};

    void link(ConnectionBase& c) {
        c.prev = nullptr;
        c.next = first;
        if (first) first->prev = &c;
        first = &c;
        c.linked = true;
    }

    void unlink(ConnectionBase& c) {
        if (!c.linked) return;
        (c.prev ? c.prev->next : first) = c.next;
        if (c.next) c.next->prev = c.prev;
        c.prev = c.next = nullptr;
        c.linked = false;
    }

    void sweep() {
        ++tick;
        for (ConnectionBase* c = first; c;) {
            ConnectionBase* next = c->next; // expire() may unlink c, never another
            if (c->deadline != 0 && c->deadline <= tick) c->expire();
            c = next;
        }
    }
};

// Ticks of the given period enough for a time-out of the given length, counted from any moment
// between two ticks: it ends at most two ticks late, never early.
static uint64_t ticksFor(std::chrono::milliseconds timeout, std::chrono::milliseconds period) {
    return static_cast<uint64_t>((std::max<int64_t>(0, timeout.count()) + period.count() - 1) /
                                 period.count()) +
           1;
}

struct HttpServer::Core {
    Core(ScoreService& service, const HttpOptions& o)
        : options(o), routes(scoreRoutes(service)), table(o.maxConnections, o.maxConnectionsPerAddress),
          workers(static_cast<size_t>(std::max(1, o.workers))),
          maxQueued(std::max(1, o.workers) * kQueuedPerWorker) {
        int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        int n = o.reactors > 0 ? o.reactors : defaultReactors(cores);
        for (int i = 0; i < n; ++i) reactors.push_back(std::make_unique<Reactor>());
        acceptor.emplace(reactors[0]->io.get_executor());
        // A tick of an eighth of the shortest time-out, within 5–100 ms.
        auto shortest = std::min({o.requestTimeout, o.idleTimeout, o.writeTimeout, kLinger});
        sweepPeriod = std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
        requestTicks = ticksFor(o.requestTimeout, sweepPeriod);
        idleTicks = ticksFor(o.idleTimeout, sweepPeriod);
        writeTicks = ticksFor(o.writeTimeout, sweepPeriod);
        lingerTicks = ticksFor(kLinger, sweepPeriod);
    }

    const HttpOptions& options;
    std::vector<Route> routes;
    std::optional<ssl::context> tls;
    ConnectionTable table;
    std::atomic<bool> stopping{false};
    std::atomic<int> queued{0};
    // Declared after what the connections use, so that they go first.
    asio::thread_pool workers;
    int maxQueued;
    std::vector<std::unique_ptr<Reactor>> reactors;
    std::optional<Acceptor> acceptor;
    size_t nextReactor = 0;
    std::chrono::milliseconds sweepPeriod{100};
    uint64_t requestTicks = 0, idleTicks = 0, writeTicks = 0, lingerTicks = 0;

    const Route* find(const std::string& path) const {
        for (const auto& r : routes) {
            if (r.prefix ? path.compare(0, r.path.size(), r.path) == 0 : path == r.path) return &r;
        }
        return nullptr;
    }

    void accept();

    // Runs the reactor until it is stopped. After an event it keeps polling for options.busyPoll
    // before it sleeps in the kernel: under load the next request is then taken without a wake-up.
    void runReactor(Reactor& r) {
        if (options.busyPoll.count() <= 0) return (void)r.io.run();
        auto last = Clock::now();
        while (!r.io.stopped()) {
            if (r.io.poll() > 0) {
                last = Clock::now();
            } else if (Clock::now() - last >= options.busyPoll) {
                r.io.run_one();
                last = Clock::now();
            }
        }
    }

    void startSweeping(Reactor& r) {
        r.sweeper.expires_after(sweepPeriod);
        r.sweeper.async_wait([this, &r](beast::error_code ec) { onSweep(r, ec); });
    }

    void onSweep(Reactor& r, beast::error_code ec) {
        if (ec) return;
        r.sweep();
        // From now, not from the planned expiry: a reactor that fell behind must not catch up with
        // ticks in quick succession, which would end time-outs early.
        startSweeping(r);
    }

    void log(const std::string& peer, const std::string& client, std::string_view method,
             const std::string& path, std::string_view kind, int status, size_t bytes,
             std::optional<Clock::time_point> start) {
        if (!options.accessLog) return;
        // Method, path, kind and addresses are each printed only in a known shape; the body, the
        // query and the headers never are, so no player id reaches the log.
        std::string line = utcNow();
        line += ' ';
        line += loggedAddress(peer);
        if (!client.empty() && client != peer) {
            line += " for=";
            line += loggedAddress(client);
        }
        line += ' ';
        line += loggedMethod(method);
        line += ' ';
        line += path.empty() ? std::string_view("-") : loggedPath(path);
        line += " f=";
        line += kind.empty() ? std::string_view("-") : kind;
        line += ' ';
        line += std::to_string(status);
        line += ' ';
        line += std::to_string(bytes);
        line += "B ";
        if (start) {
            line += std::to_string(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - *start).count());
            line += "us";
        } else {
            line += '-';
        }
        options.accessLog->write(line);
    }
};

namespace {

using Core = HttpServer::Core;

// Appends a number without a temporary string.
void appendNumber(std::string& to, size_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    to.append(digits, end);
}

template <class Stream>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    static constexpr bool kPlain = std::is_same_v<Stream, Socket>;

    template <class... Args>
    Connection(Core& core, Reactor& reactor, Socket socket, Args&&... args)
        : core_(core), reactor_(reactor), stream_(std::move(socket), std::forward<Args>(args)...),
          buffer_(core.options.headerLimit + core.options.bodyLimit + kReadAhead) {}

    ~Connection() override {
        if (!closed_) core_.table.remove(*this);
        reactor_.unlink(*this);
    }

    void start() {
        asio::post(reactor_.io, [self = this->shared_from_this()] { self->begin(); });
    }

    void closeSoon() override {
        asio::post(reactor_.io, [self = this->shared_from_this()] {
            if (self->phase_ == Phase::Idle || self->phase_ == Phase::Handshake ||
                self->phase_ == Phase::Reading || self->phase_ == Phase::Draining)
                self->close();
            else
                self->closeAfterReply_ = true;
        });
    }

    // The phase's time is up: what the connection waits on is cancelled, and its handler sees
    // timedOut_.
    void expire() override {
        deadline = 0;
        if (phase_ == Phase::Closed || phase_ == Phase::Handling) return;
        timedOut_ = true;
        beast::error_code ignored;
        socket().cancel(ignored);
        // A reply that cannot be written in time is abandoned with its connection.
        if (phase_ == Phase::Writing || phase_ == Phase::Handshake || phase_ == Phase::Draining)
            socket().close(ignored);
    }

  private:
    enum class Phase { Handshake, Idle, Reading, Handling, Writing, Draining, Closed };
    // Pipelined requests answered one after another without returning to the reactor; then the
    // next one waits its turn behind the other connections.
    static constexpr int kInlineRequests = 16;

    Socket& socket() { return beast::get_lowest_layer(stream_); }

    void setDeadline(uint64_t ticks) {
        timedOut_ = false;
        deadline = reactor_.tick + ticks;
    }

    void begin() {
        reactor_.link(*this);
        if constexpr (kPlain) {
            waitForRequest();
        } else {
            phase_ = Phase::Handshake;
            setDeadline(core_.requestTicks);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (self->phase_ == Phase::Closed) return;
                                        if (ec || self->timedOut_) return self->close();
                                        self->waitForRequest();
                                    });
        }
    }

    // Waits for the first byte of the next request (one may already be buffered, pipelined).
    void waitForRequest() {
        if (closeAfterReply_ || core_.stopping) return close();
        if (buffer_.size() > 0) {
            if (++inlineRequests_ <= kInlineRequests) return startRequest();
            inlineRequests_ = 0;
            phase_ = Phase::Reading;
            asio::post(reactor_.io, [self = this->shared_from_this()] {
                if (self->phase_ != Phase::Closed) self->startRequest();
            });
            return;
        }
        phase_ = Phase::Idle;
        idleSince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        setDeadline(core_.idleTicks);
        readSome(kIdleReadBytes);
    }

    void readSome(size_t bytes) {
        inlineRequests_ = 0;
        stream_.async_read_some(
            buffer_.prepare(bytes),
            [self = this->shared_from_this()](beast::error_code ec, size_t n) { self->onReadSome(ec, n); });
    }

    void onReadSome(beast::error_code ec, size_t n) {
        if (phase_ == Phase::Closed) return;
        buffer_.commit(n);
        if (phase_ == Phase::Idle) {
            idleSince.store(0, std::memory_order_relaxed);
            if (ec || timedOut_ || n == 0) return close();
            return startRequest();
        }
        if (timedOut_) return refuse(408);
        if (ec == asio::error::eof)
            ec = parser_->got_some() ? http::error::partial_message : http::error::end_of_stream;
        if (ec) return onParseError(ec);
        parse();
    }

    void startRequest() {
        phase_ = Phase::Reading;
        if (core_.options.accessLog) requestStart_ = Clock::now();
        setDeadline(core_.requestTicks);
        parser_.emplace(request_);
        parser_->header_limit(static_cast<std::uint32_t>(core_.options.headerLimit));
        parser_->body_limit(core_.options.bodyLimit);
        parser_->eager(true);
        parse();
    }

    // Feeds what is buffered to the parser; reads more only when the request is not all there.
    void parse() {
        for (;;) {
            if (buffer_.size() > 0) {
                beast::error_code ec;
                size_t used = parser_->put(buffer_.data(), ec);
                buffer_.consume(used);
                if (!ec && parser_->is_done()) return onRequest();
                if (ec && ec != http::error::need_more) return onParseError(ec);
                if (!ec && used > 0) continue;
            }
            size_t room = beast::read_size(buffer_, 65536);
            if (room == 0) return onParseError(http::error::buffer_overflow);
            return readSome(room);
        }
    }

    void onParseError(beast::error_code ec) {
        parser_->dropStaleHeaders();
        // The client went away: no one to answer.
        if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
            ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted || ec == ssl::error::stream_truncated) {
            logClosed();
            return close();
        }
        refuse(statusForParseError(ec, parser_->refusal));
    }

    void onRequest() {
        HttpRequest& req = request_;
        deadline = 0;
        phase_ = Phase::Handling;
        reactor_.busy.fetch_add(1, std::memory_order_relaxed);
        keepAlive_ = parser_->keep_alive() && !core_.stopping;
        req.peer = address;
        req.client = clientOf(req, core_.options.trustedProxies);
        const Route* route = core_.find(req.path);
        if (!route) return respondNow(errorReply(404));
        bool allowed = false;
        for (const auto& m : route->methods) allowed = allowed || m == req.method;
        if (!allowed) {
            HttpResponse res = errorReply(405);
            std::string allow;
            for (const auto& m : route->methods) allow += (allow.empty() ? "" : ", ") + m;
            res.headers.emplace_back("Allow", allow);
            return respondNow(std::move(res));
        }
        if (route->quick) {
            if (auto res = route->quick(req)) return respondNow(std::move(*res));
        }
        if (core_.queued.fetch_add(1) >= core_.maxQueued) {
            --core_.queued;
            return respondNow(errorReply(503));
        }
        asio::post(core_.workers, [self = this->shared_from_this(), route] {
            --self->core_.queued;
            HttpResponse res;
            try {
                res = route->handler(self->request_);
            } catch (const std::exception&) {
                res = self->errorReply(500);
            }
            auto& io = self->reactor_.io;
            asio::post(io, [self = std::move(self), res = std::move(res)]() mutable {
                self->respondNow(std::move(res));
            });
        });
    }

    HttpResponse errorReply(int status) const {
        HttpResponse res;
        res.status = status;
        res.body = errorText(status, core_.options.bodyLimit);
        return res;
    }

    // A request the core refuses before it reaches a route: answered, then the connection closes,
    // as what follows it on the connection cannot be trusted to be a request.
    void refuse(int status) {
        reactor_.busy.fetch_add(1, std::memory_order_relaxed);
        keepAlive_ = false;
        request_.peer = address;
        respondNow(errorReply(status));
    }

    void logClosed() {
        if (!request_.method.empty() || buffer_.size() > 0)
            core_.log(address, {}, request_.method, request_.path, {}, 0, 0, requestStart_);
    }

    void respondNow(HttpResponse res) {
        if (phase_ == Phase::Closed) {
            reactor_.busy.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        const HttpRequest& req = request_;
        if (closeAfterReply_ || core_.stopping) keepAlive_ = false;
        phase_ = Phase::Writing;
        response_ = std::move(res);
        const std::string& body = response_.bodyText();
        bool http10 = parser_ && parser_->version == 10;
        // A plain reply like the last one (a keep-alive connection asking for the same page) has the
        // same head: it is kept as it is.
        bool plainReply = response_.headers.empty() && response_.contentType.empty();
        HeadKey key{response_.status, body.size(), http10, keepAlive_};
        if (!plainReply || !(key == headKey_)) {
            head_.clear();
            head_ += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
            appendNumber(head_, static_cast<size_t>(response_.status));
            head_ += ' ';
            head_ += reasonPhrase(response_.status);
            head_ += "\r\nContent-Type: ";
            head_ += response_.contentType.empty() ? std::string_view(kPlainText) : response_.contentType;
            head_ += "\r\nContent-Length: ";
            appendNumber(head_, body.size());
            head_ += "\r\n";
            for (const auto& [n, v] : response_.headers) {
                head_ += n;
                head_ += ": ";
                head_ += v;
                head_ += "\r\n";
            }
            if (!keepAlive_)
                head_ += "Connection: close\r\n";
            else if (http10)
                head_ += "Connection: keep-alive\r\n";
            head_ += "\r\n";
            headKey_ = plainReply ? key : HeadKey{};
        }
        core_.log(address, req.client, req.method, req.path, response_.kind, response_.status, body.size(),
                  requestStart_);
        bool withBody = req.method != "HEAD";
        std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                                  withBody ? asio::buffer(body) : asio::const_buffer()};
        if constexpr (kPlain) {
            // Most replies fit the socket's send buffer at once: written now, with no wait.
            beast::error_code ec;
            size_t n = socket().write_some(buffers, ec);
            if (!ec && n == buffers[0].size() + buffers[1].size()) return onWritten(ec);
            if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return onWritten(ec);
            if (n >= buffers[0].size()) {
                buffers[1] += n - buffers[0].size();
                buffers[0] = asio::const_buffer();
            } else {
                buffers[0] += n;
            }
        }
        setDeadline(core_.writeTicks);
        asio::async_write(stream_, buffers, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            self->onWritten(ec);
        });
    }

    void onWritten(beast::error_code ec) {
        reactor_.busy.fetch_sub(1, std::memory_order_relaxed);
        if (phase_ == Phase::Closed) return;
        if (ec || timedOut_) return close();
        if (!keepAlive_) return linger();
        deadline = 0;
        parser_.reset();
        response_.sharedBody.reset();
        response_.body.clear();
        response_.headers.clear();
        response_.contentType.clear();
        response_.kind = {};
        waitForRequest();
    }

    // After a reply with "Connection: close": stop sending, and read (and drop) what the client still
    // sends for a moment, so that closing with unread data does not reset the connection before the
    // client has read its reply.
    void linger() {
        phase_ = Phase::Draining;
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        setDeadline(core_.lingerTicks);
        drain();
    }

    void drain() {
        socket().async_read_some(asio::buffer(scratch_),
                                 [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                     self->drained_ += n;
                                     if (ec || self->timedOut_ || self->drained_ > kMaxDrainBytes)
                                         return self->close();
                                     self->drain();
                                 });
    }

    void close() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        closed_ = true;
        idleSince.store(0, std::memory_order_relaxed);
        deadline = 0;
        reactor_.unlink(*this);
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
        core_.table.remove(*this);
    }

    Core& core_;
    Reactor& reactor_;
    Stream stream_;
    beast::flat_buffer buffer_;
    HttpRequest request_;
    std::optional<RequestParser> parser_;
    HttpResponse response_;
    std::string head_;
    // What head_ was made for, when it was a plain reply (status 0: anything else).
    struct HeadKey {
        int status = 0;
        size_t bodySize = 0;
        bool http10 = false, keepAlive = false;
        bool operator==(const HeadKey&) const = default;
    } headKey_;
    Phase phase_ = Phase::Idle;
    Clock::time_point requestStart_{};
    bool timedOut_ = false;
    bool keepAlive_ = true;
    bool closeAfterReply_ = false;
    bool closed_ = false;
    int inlineRequests_ = 0;
    std::array<char, 512> scratch_{};
    size_t drained_ = 0;
};

} // namespace

void HttpServer::Core::accept() {
    auto& target = *reactors[nextReactor++ % reactors.size()];
    acceptor->async_accept(target.io, [this, &target](beast::error_code ec, Socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open() || stopping) return;
        if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto remote = socket.remote_endpoint(ignored);
            std::string address = ignored ? std::string() : remote.address().to_string();
            if (tls) {
                auto conn = std::make_shared<Connection<TlsStream>>(*this, target, std::move(socket), *tls);
                conn->address = address;
                if (table.admit(conn)) conn->start();
            } else {
                // Replies are first written at once, without waiting; see respondNow().
                socket.non_blocking(true, ignored);
                auto conn = std::make_shared<Connection<Socket>>(*this, target, std::move(socket));
                conn->address = address;
                if (table.admit(conn)) conn->start();
            }
            // A refused connection is closed as its last owner goes, here.
        }
        accept();
    });
}

// ---------------------------------------------------------------------------------------------

HttpServer::HttpServer(ScoreService& service, HttpOptions options)
    : options_(std::move(options)), core_(std::make_unique<Core>(service, options_)) {
    if (options_.tlsCert.empty() != options_.tlsKey.empty())
        throw std::runtime_error("--tls-cert and --tls-key go together");
    if (options_.tlsCert.empty()) {
        if (!isLoopbackHost(options_.host))
            throw std::runtime_error("plain HTTP is served on loopback only; give --tls-cert and --tls-key");
    } else {
        auto& ctx = core_->tls.emplace(ssl::context::tls_server);
        ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::single_dh_use);
        SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
        beast::error_code ec;
        ctx.use_certificate_chain_file(options_.tlsCert, ec);
        if (!ec) ctx.use_private_key_file(options_.tlsKey, ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(ctx.native_handle()) != 1)
            throw std::runtime_error("cannot load the TLS certificate or key");
    }
}

HttpServer::~HttpServer() {
    stop();
    core_->stopping = true;
    core_->table.closeAll();
    // Handlers still running finish before the connections they answer are destroyed.
    core_->workers.join();
    for (auto& r : core_->reactors) {
        r->guard.reset();
        r->io.stop();
    }
    core_->acceptor.reset();
    // Destroying a reactor destroys the connections its queued handlers still hold.
    core_->reactors.clear();
}

void HttpServer::addRoute(Route route) {
    core_->routes.push_back(std::move(route));
}

int HttpServer::bind() {
    std::string host = options_.host == "localhost" ? "127.0.0.1" : options_.host;
    beast::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    auto& acc = *core_->acceptor;
    tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
    if (!ec) acc.open(endpoint.protocol(), ec);
    if (!ec) acc.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acc.bind(endpoint, ec);
    if (!ec) acc.listen(kListenBacklog, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    return acc.local_endpoint().port();
}

void HttpServer::run() {
    {
        std::lock_guard lock(stopMutex_);
        if (stopRequested_) return;
        running_ = true;
    }
    auto& core = *core_;
    asio::post(core.reactors[0]->io, [&core] { core.accept(); });
    for (auto& r : core.reactors) asio::post(r->io, [&core, &r = *r] { core.startSweeping(r); });
    std::vector<std::thread> threads;
    for (auto& r : core.reactors) threads.emplace_back([&core, &r = *r] { core.runReactor(r); });
    {
        std::unique_lock lock(stopMutex_);
        stopWake_.wait(lock, [this] { return stopRequested_; });
    }
    core.stopping = true;
    asio::post(core.reactors[0]->io, [&core] {
        beast::error_code ignored;
        core.acceptor->close(ignored);
    });
    core.table.closeAll();
    // Replies being made get their grace; idle and half-read connections are already closing.
    auto until = Clock::now() + options_.stopGrace;
    auto busy = [&core] {
        int n = 0;
        for (auto& r : core.reactors) n += r->busy.load(std::memory_order_relaxed);
        return n;
    };
    while ((busy() > 0 || core.table.size() > 0) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (auto& r : core.reactors) r->io.stop();
    for (auto& t : threads) t.join();
    running_ = false;
}

void HttpServer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    stopWake_.notify_all();
}

} // namespace clutch::scores
