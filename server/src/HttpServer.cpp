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

constexpr int kListenBacklog = 1024;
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
class RequestParser : public http::basic_parser<true> {
  public:
    HttpRequest request;
    int version = 11;
    int refusal = 0; // the status for a refusal this parser made itself

  private:
    int contentLengths_ = 0, transferEncodings_ = 0, hosts_ = 0;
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
        request.headers.emplace_back(std::string(name.data(), name.size()), std::string(v));
    }

    void on_header_impl(beast::error_code& ec) override {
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
    // Nanoseconds (steady clock) since it began to wait for a request; 0 while busy.
    std::atomic<int64_t> idleSince{0};
    uint64_t id = 0;
    std::string address;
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

struct HttpServer::Core {
    Core(ScoreService& service, const HttpOptions& o)
        : options(o), routes(scoreRoutes(service)), table(o.maxConnections, o.maxConnectionsPerAddress),
          workers(static_cast<size_t>(std::max(1, o.workers))),
          maxQueued(std::max(1, o.workers) * kQueuedPerWorker) {
        int n =
            o.reactors > 0 ? o.reactors : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        for (int i = 0; i < n; ++i) {
            reactors.push_back(std::make_unique<asio::io_context>(1));
            guards.emplace_back(asio::make_work_guard(*reactors.back()));
        }
        acceptor.emplace(*reactors[0]);
    }

    const HttpOptions& options;
    std::vector<Route> routes;
    std::optional<ssl::context> tls;
    ConnectionTable table;
    std::atomic<bool> stopping{false};
    std::atomic<int> busy{0}; // requests being handled or replies being written
    std::atomic<int> queued{0};
    // Declared after what the connections use, so that they go first.
    asio::thread_pool workers;
    int maxQueued;
    std::vector<std::unique_ptr<asio::io_context>> reactors;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;
    size_t nextReactor = 0;

    const Route* find(const std::string& path) const {
        for (const auto& r : routes) {
            if (r.prefix ? path.compare(0, r.path.size(), r.path) == 0 : path == r.path) return &r;
        }
        return nullptr;
    }

    void accept();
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

template <class Stream>
class Connection : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    template <class... Args>
    Connection(Core& core, tcp::socket socket, Args&&... args)
        : core_(core), executor_(socket.get_executor()),
          stream_(std::move(socket), std::forward<Args>(args)...), timer_(executor_),
          buffer_(core.options.headerLimit + core.options.bodyLimit + kReadAhead) {}

    ~Connection() override {
        if (!closed_) core_.table.remove(*this);
    }

    void start() {
        asio::post(executor_, [self = this->shared_from_this()] { self->begin(); });
    }

    void closeSoon() override {
        asio::post(executor_, [self = this->shared_from_this()] {
            if (self->phase_ == Phase::Idle || self->phase_ == Phase::Handshake ||
                self->phase_ == Phase::Reading || self->phase_ == Phase::Draining)
                self->close();
            else
                self->closeAfterReply_ = true;
        });
    }

  private:
    enum class Phase { Handshake, Idle, Reading, Handling, Writing, Draining, Closed };

    tcp::socket& socket() { return beast::get_lowest_layer(stream_); }

    void begin() {
        if constexpr (std::is_same_v<Stream, tcp::socket>) {
            waitForRequest();
        } else {
            phase_ = Phase::Handshake;
            arm(core_.options.requestTimeout);
            stream_.async_handshake(ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec || self->timedOut_) return self->close();
                                        self->waitForRequest();
                                    });
        }
    }

    // Waits for the first byte of the next request (one may already be buffered, pipelined).
    void waitForRequest() {
        if (closeAfterReply_ || core_.stopping) return close();
        if (buffer_.size() > 0) return readRequest();
        phase_ = Phase::Idle;
        idleSince.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        arm(core_.options.idleTimeout);
        stream_.async_read_some(buffer_.prepare(kIdleReadBytes),
                                [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                    self->idleSince.store(0, std::memory_order_relaxed);
                                    if (ec || self->timedOut_ || n == 0) return self->close();
                                    self->buffer_.commit(n);
                                    self->readRequest();
                                });
    }

    void readRequest() {
        phase_ = Phase::Reading;
        requestStart_ = Clock::now();
        arm(core_.options.requestTimeout);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(core_.options.headerLimit));
        parser_->body_limit(core_.options.bodyLimit);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (phase_ == Phase::Closed) return;
        HttpRequest& req = parser_->request;
        if (timedOut_) return refuse(408, req);
        if (ec) {
            // The client went away: no one to answer.
            if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
                ec == asio::error::eof || ec == asio::error::connection_reset ||
                ec == asio::error::operation_aborted || ec == ssl::error::stream_truncated) {
                logClosed(req);
                return close();
            }
            return refuse(statusForParseError(ec, parser_->refusal), req);
        }
        timer_.cancel();
        phase_ = Phase::Handling;
        ++core_.busy;
        keepAlive_ = parser_->keep_alive() && !core_.stopping;
        req.peer = address;
        req.client = clientOf(req, core_.options.trustedProxies);
        const Route* route = core_.find(req.path);
        if (!route) return respondNow(errorReply(404), req);
        bool allowed = false;
        for (const auto& m : route->methods) allowed = allowed || m == req.method;
        if (!allowed) {
            HttpResponse res = errorReply(405);
            std::string allow;
            for (const auto& m : route->methods) allow += (allow.empty() ? "" : ", ") + m;
            res.headers.emplace_back("Allow", allow);
            return respondNow(std::move(res), req);
        }
        if (route->quick) {
            if (auto res = route->quick(req)) return respondNow(std::move(*res), req);
        }
        if (core_.queued.fetch_add(1) >= core_.maxQueued) {
            --core_.queued;
            return respondNow(errorReply(503), req);
        }
        asio::post(core_.workers, [self = this->shared_from_this(), route] {
            --self->core_.queued;
            HttpResponse res;
            try {
                res = route->handler(self->parser_->request);
            } catch (const std::exception&) {
                res = self->errorReply(500);
            }
            asio::post(self->executor_, [self, res = std::move(res)]() mutable {
                self->respondNow(std::move(res), self->parser_->request);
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
    void refuse(int status, HttpRequest& req) {
        ++core_.busy;
        keepAlive_ = false;
        req.peer = address;
        respondNow(errorReply(status), req);
    }

    void logClosed(const HttpRequest& req) {
        if (!req.method.empty() || buffer_.size() > 0)
            core_.log(address, {}, req.method, req.path, {}, 0, 0, requestStart_);
    }

    void respondNow(HttpResponse res, const HttpRequest& req) {
        if (phase_ == Phase::Closed) {
            --core_.busy;
            return;
        }
        if (closeAfterReply_ || core_.stopping) keepAlive_ = false;
        phase_ = Phase::Writing;
        response_ = std::move(res);
        const std::string& body = response_.bodyText();
        head_.clear();
        head_ += parser_ && parser_->version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
        head_ += std::to_string(response_.status);
        head_ += ' ';
        head_ += reasonPhrase(response_.status);
        head_ += "\r\nContent-Type: ";
        head_ += response_.contentType;
        head_ += "\r\nContent-Length: ";
        head_ += std::to_string(body.size());
        head_ += "\r\n";
        for (const auto& [n, v] : response_.headers) {
            head_ += n;
            head_ += ": ";
            head_ += v;
            head_ += "\r\n";
        }
        if (!keepAlive_)
            head_ += "Connection: close\r\n";
        else if (parser_ && parser_->version == 10)
            head_ += "Connection: keep-alive\r\n";
        head_ += "\r\n";
        core_.log(address, req.client, req.method, req.path, response_.kind, response_.status, body.size(),
                  requestStart_);
        bool withBody = req.method != "HEAD";
        std::array<asio::const_buffer, 2> buffers{asio::buffer(head_),
                                                  withBody ? asio::buffer(body) : asio::const_buffer()};
        arm(core_.options.writeTimeout);
        asio::async_write(stream_, buffers, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            --self->core_.busy;
            if (ec || self->timedOut_) return self->close();
            if (!self->keepAlive_) return self->linger();
            self->timer_.cancel();
            self->parser_.reset();
            self->response_ = {};
            self->waitForRequest();
        });
    }

    // After a reply with "Connection: close": stop sending, and read (and drop) what the client still
    // sends for a moment, so that closing with unread data does not reset the connection before the
    // client has read its reply.
    void linger() {
        phase_ = Phase::Draining;
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_send, ignored);
        arm(kLinger);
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

    // (Re)starts the one timer of this connection; expiring, it cancels what the connection waits on.
    void arm(std::chrono::milliseconds after) {
        timedOut_ = false;
        timer_.expires_after(after);
        timer_.async_wait([self = this->shared_from_this()](beast::error_code ec) {
            if (ec || self->phase_ == Phase::Closed) return;
            self->timedOut_ = true;
            beast::error_code ignored;
            self->socket().cancel(ignored);
            // A reply that cannot be written in time is abandoned with its connection.
            if (self->phase_ == Phase::Writing || self->phase_ == Phase::Handshake ||
                self->phase_ == Phase::Draining)
                self->socket().close(ignored);
        });
    }

    void close() {
        if (phase_ == Phase::Closed) return;
        phase_ = Phase::Closed;
        closed_ = true;
        idleSince.store(0, std::memory_order_relaxed);
        timer_.cancel();
        beast::error_code ignored;
        socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket().close(ignored);
        core_.table.remove(*this);
    }

    Core& core_;
    asio::any_io_executor executor_;
    Stream stream_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<RequestParser> parser_;
    HttpResponse response_;
    std::string head_;
    Phase phase_ = Phase::Idle;
    Clock::time_point requestStart_{};
    bool timedOut_ = false;
    bool keepAlive_ = true;
    bool closeAfterReply_ = false;
    bool closed_ = false;
    std::array<char, 512> scratch_{};
    size_t drained_ = 0;
};

} // namespace

void HttpServer::Core::accept() {
    auto& target = *reactors[nextReactor++ % reactors.size()];
    acceptor->async_accept(target, [this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor->is_open() || stopping) return;
        if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto remote = socket.remote_endpoint(ignored);
            std::string address = ignored ? std::string() : remote.address().to_string();
            std::shared_ptr<ConnectionBase> c;
            if (tls) {
                auto conn =
                    std::make_shared<Connection<ssl::stream<tcp::socket>>>(*this, std::move(socket), *tls);
                conn->address = address;
                if (table.admit(conn)) conn->start();
            } else {
                auto conn = std::make_shared<Connection<tcp::socket>>(*this, std::move(socket));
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
    core_->guards.clear();
    for (auto& r : core_->reactors) r->stop();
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
    asio::post(*core.reactors[0], [&core] { core.accept(); });
    std::vector<std::thread> threads;
    for (auto& r : core.reactors) threads.emplace_back([&r] { r->run(); });
    {
        std::unique_lock lock(stopMutex_);
        stopWake_.wait(lock, [this] { return stopRequested_; });
    }
    core.stopping = true;
    asio::post(*core.reactors[0], [&core] {
        beast::error_code ignored;
        core.acceptor->close(ignored);
    });
    core.table.closeAll();
    // Replies being made get their grace; idle and half-read connections are already closing.
    auto until = Clock::now() + options_.stopGrace;
    while ((core.busy > 0 || core.table.size() > 0) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    for (auto& r : core.reactors) r->stop();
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
