// A connection's state machine: each phase, its deadline, and the reply's head.
#include "Connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/read_size.hpp>

#include <charconv>

#include "AsciiText.h"
#include "HttpDate.h"

namespace clutch::scores {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;

namespace {

// What one idle wait reads at most; the request's own reads go through the parser.
constexpr size_t kIdleReadBytes = 2048;
// Pipelined requests that are read ahead, beyond one request's limits.
constexpr size_t kReadAhead = 16 * 1024;
constexpr size_t kMaxDrainBytes = 256 * 1024;
// Pipelined requests answered one after another without returning to the reactor; then the next
// one waits its turn behind the other connections.
constexpr int kInlineRequests = 16;

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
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
    case 416:
        return "Range Not Satisfiable";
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

// Appends a number without a temporary string.
void appendNumber(std::string& to, size_t n) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    to.append(digits, end);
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

namespace {
// The connection's stream, made in place (a TLS stream does not move).
template <class Stream> Stream openStream(Socket&& socket, ssl::context* tls) {
    if constexpr (std::is_same_v<Stream, Socket>)
        return Stream(std::move(socket));
    else
        return Stream(std::move(socket), *tls);
}
} // namespace

template <class Stream>
Connection<Stream>::Connection(Core& core, Reactor& reactor, Socket socket, ssl::context* tls)
    : core_(core), reactor_(reactor), stream_(openStream<Stream>(std::move(socket), tls)),
      buffer_(core.options.headerLimit + core.options.bodyLimit + kReadAhead) {}

template <class Stream> Connection<Stream>::~Connection() {
    if (!closed_) core_.table.remove(*this);
    reactor_.unlink(*this);
}

template <class Stream> void Connection<Stream>::start() {
    asio::post(reactor_.io, [self = this->shared_from_this()] { self->begin(); });
}

template <class Stream> void Connection<Stream>::closeSoon() {
    asio::post(reactor_.io, [self = this->shared_from_this()] {
        if (self->phase_ == Phase::Idle || self->phase_ == Phase::Handshake ||
            self->phase_ == Phase::Reading || self->phase_ == Phase::Draining)
            self->close();
        else
            self->closeAfterReply_ = true;
    });
}

template <class Stream> void Connection<Stream>::expire() {
    deadline = 0;
    if (phase_ == Phase::Closed || phase_ == Phase::Handling) return;
    timedOut_ = true;
    beast::error_code ignored;
    socket().cancel(ignored);
    // A reply that cannot be written in time is abandoned with its connection.
    if (phase_ == Phase::Writing || phase_ == Phase::Handshake || phase_ == Phase::Draining)
        socket().close(ignored);
}

template <class Stream> void Connection<Stream>::setDeadline(uint64_t ticks) {
    timedOut_ = false;
    deadline = reactor_.tick + ticks;
}

template <class Stream> void Connection<Stream>::begin() {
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
template <class Stream> void Connection<Stream>::waitForRequest() {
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
    setDeadline(core_.idleTicks);
    readSome(kIdleReadBytes);
}

template <class Stream> void Connection<Stream>::readSome(size_t bytes) {
    inlineRequests_ = 0;
    stream_.async_read_some(
        buffer_.prepare(bytes),
        [self = this->shared_from_this()](beast::error_code ec, size_t n) { self->onReadSome(ec, n); });
}

template <class Stream> void Connection<Stream>::onReadSome(beast::error_code ec, size_t n) {
    if (phase_ == Phase::Closed) return;
    buffer_.commit(n);
    if (phase_ == Phase::Idle) {
        if (ec || timedOut_ || n == 0) return close();
        return startRequest();
    }
    if (timedOut_) return refuse(408);
    if (ec == asio::error::eof)
        ec = parser_->got_some() ? http::error::partial_message : http::error::end_of_stream;
    if (ec) return onParseError(ec);
    parse();
}

template <class Stream> void Connection<Stream>::startRequest() {
    phase_ = Phase::Reading;
    skippedEmptyLine_ = false;
    if (core_.options.accessLog) requestStart_ = Clock::now();
    setDeadline(core_.requestTicks);
    parser_.emplace(request_);
    parser_->header_limit(static_cast<std::uint32_t>(core_.options.headerLimit));
    parser_->body_limit(core_.options.bodyLimit);
    parser_->eager(true);
    parse();
}

// Feeds what is buffered to the parser; reads more only when the request is not all there.
template <class Stream> void Connection<Stream>::parse() {
    for (;;) {
        if (buffer_.size() > 0 && !skipEmptyLine()) {
            beast::error_code ec;
            size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (!ec && parser_->is_done()) return onRequest();
            if (ec && ec != http::error::need_more) return onParseError(ec);
            if (!ec && used > 0) continue;
        }
        if (parser_->expectsContinue && parser_->is_header_done()) return sendContinue();
        size_t room = beast::read_size(buffer_, 65536);
        if (room == 0) return onParseError(http::error::buffer_overflow);
        return readSome(room);
    }
}

// One empty line before a request line is ignored (a client may end its last body with an extra
// CRLF). True: what is buffered is not enough to tell yet.
template <class Stream> bool Connection<Stream>::skipEmptyLine() {
    if (skippedEmptyLine_ || parser_->got_some()) return false;
    auto* bytes = static_cast<const char*>(buffer_.data().data());
    if (bytes[0] != '\r') return false;
    if (buffer_.size() < 2) return true;
    if (bytes[1] == '\n') {
        buffer_.consume(2);
        skippedEmptyLine_ = true;
    }
    return buffer_.size() == 0;
}

// The client asked to be told before it sends its body: "100 Continue", then the body is read.
template <class Stream> void Connection<Stream>::sendContinue() {
    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    parser_->expectsContinue = false;
    asio::async_write(stream_, asio::buffer(kContinue.data(), kContinue.size()),
                      [self = this->shared_from_this()](beast::error_code ec, size_t) {
                          if (self->phase_ == Phase::Closed) return;
                          if (ec || self->timedOut_) return self->close();
                          self->parse();
                      });
}

template <class Stream> void Connection<Stream>::onParseError(beast::error_code ec) {
    parser_->dropStaleHeaders();
    // The client went away: no one to answer.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted ||
        ec == ssl::error::stream_truncated) {
        logClosed();
        return close();
    }
    auto received = buffer_.data();
    refuse(statusForParseError(ec, parser_->refusal,
                               std::string_view(static_cast<const char*>(received.data()), received.size())));
}

template <class Stream> void Connection<Stream>::onRequest() {
    HttpRequest& req = request_;
    progress.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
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
    if (route->here) {
        Respond respond = responder();
        if (route->here(req, respond)) return;
        --core_.deferred;
    }
    handOff(route);
}

// Hands a reply made on any thread to this connection's reactor; written at once when it is made on
// the reactor's own thread.
template <class Stream> Respond Connection<Stream>::responder() {
    ++core_.deferred;
    return [self = this->shared_from_this()](HttpResponse res) {
        auto& io = self->reactor_.io;
        auto& core = self->core_;
        if (io.get_executor().running_in_this_thread())
            self->respondNow(std::move(res));
        else
            self->reactor_.deliver(
                [self, res = std::move(res)]() mutable { self->respondNow(std::move(res)); });
        --core.deferred;
    };
}

// The route's handler, on a worker; its reply is written back on this connection's reactor.
template <class Stream> void Connection<Stream>::handOff(const Route* route) {
    if (core_.queued.fetch_add(1) >= core_.maxQueued) {
        --core_.queued;
        core_.overloaded.fetch_add(1, std::memory_order_relaxed);
        return respondNow(errorReply(503));
    }
    asio::post(core_.workers, [self = this->shared_from_this(), route] {
        --self->core_.queued;
        if (route->deferred) return route->deferred(self->request_, self->responder());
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

template <class Stream> HttpResponse Connection<Stream>::errorReply(int status) const {
    HttpResponse res;
    res.status = status;
    res.body = errorText(status, core_.options.bodyLimit);
    return res;
}

// A request the core refuses before it reaches a route: answered, then the connection closes, as
// what follows it on the connection cannot be trusted to be a request.
template <class Stream> void Connection<Stream>::refuse(int status) {
    reactor_.busy.fetch_add(1, std::memory_order_relaxed);
    keepAlive_ = false;
    request_.peer = address;
    respondNow(errorReply(status));
}

template <class Stream> void Connection<Stream>::logClosed() {
    if (!request_.method.empty() || buffer_.size() > 0)
        core_.log(address, {}, request_.method, request_.path, {}, 0, 0, requestStart_);
}

template <class Stream> void Connection<Stream>::respondNow(HttpResponse res) {
    if (phase_ == Phase::Closed) {
        reactor_.busy.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    const HttpRequest& req = request_;
    if (closeAfterReply_ || core_.stopping) keepAlive_ = false;
    phase_ = Phase::Writing;
    response_ = std::move(res);
    std::string_view body = response_.bodyText();
    makeHead(body.size(), parser_ && parser_->version == 10);
    core_.log(address, req.client, req.method, req.path, response_.kind, response_.status, body.size(),
              requestStart_);
    bool withBody = req.method != "HEAD";
    std::array<asio::const_buffer, 2> buffers{
        asio::buffer(head_), withBody ? asio::buffer(body.data(), body.size()) : asio::const_buffer()};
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

// The reply's status line and headers. A plain reply like the last one in the same second (a
// keep-alive connection asking for the same page) has the same head: it is kept as it is.
template <class Stream> void Connection<Stream>::makeHead(size_t bodySize, bool http10) {
    bool plainReply = response_.headers.empty() && response_.contentType.empty();
    std::time_t second = 0;
    std::string_view date = currentHttpDate(&second);
    HeadKey key{response_.status, bodySize, http10, keepAlive_, second};
    if (plainReply && key == headKey_) return;
    head_.clear();
    head_ += http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    appendNumber(head_, static_cast<size_t>(response_.status));
    head_ += ' ';
    head_ += reasonPhrase(response_.status);
    head_ += "\r\nDate: ";
    head_ += date;
    head_ += "\r\nContent-Type: ";
    head_ += response_.contentType.empty() ? std::string_view(kPlainText) : response_.contentType;
    head_ += "\r\nContent-Length: ";
    appendNumber(head_, bodySize);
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

template <class Stream> void Connection<Stream>::onWritten(beast::error_code ec) {
    reactor_.busy.fetch_sub(1, std::memory_order_relaxed);
    if (phase_ == Phase::Closed) return;
    if (ec || timedOut_) return close();
    if (!keepAlive_) return linger();
    deadline = 0;
    parser_.reset();
    response_.sharedBody.reset();
    response_.sharedOffset = 0;
    response_.sharedLength = std::string::npos;
    response_.body.clear();
    response_.headers.clear();
    response_.contentType.clear();
    response_.kind = {};
    waitForRequest();
}

// After a reply with "Connection: close": stop sending, and read (and drop) what the client still
// sends for a moment, so that closing with unread data does not reset the connection before the
// client has read its reply.
template <class Stream> void Connection<Stream>::linger() {
    phase_ = Phase::Draining;
    beast::error_code ignored;
    socket().shutdown(tcp::socket::shutdown_send, ignored);
    setDeadline(core_.lingerTicks);
    drain();
}

template <class Stream> void Connection<Stream>::drain() {
    socket().async_read_some(asio::buffer(scratch_),
                             [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                 self->drained_ += n;
                                 if (ec || self->timedOut_ || self->drained_ > kMaxDrainBytes)
                                     return self->close();
                                 self->drain();
                             });
}

template <class Stream> void Connection<Stream>::close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    closed_ = true;
    deadline = 0;
    reactor_.unlink(*this);
    beast::error_code ignored;
    socket().shutdown(tcp::socket::shutdown_both, ignored);
    socket().close(ignored);
    core_.table.remove(*this);
}

template class Connection<Socket>;
template class Connection<TlsStream>;

} // namespace clutch::scores
