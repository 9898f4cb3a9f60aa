// The HTTP(S) front: routes, limits, time-outs, the access log.
#include "HttpServer.h"

#include "LeaderboardPage.h"
#include "WebFiles.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "Form.h"

namespace clutch::scores {

namespace {

using namespace std::chrono_literals;

// A client that sends nothing for this long, mid-request, is dropped: a slow client must not
// hold a thread (each connection has one) for long.
constexpr auto kReadTimeout = 3s;
constexpr auto kWriteTimeout = 3s;
// An idle kept-alive connection gives its thread back after this long.
constexpr time_t kKeepAliveSeconds = 2;
// cpp-httplib closes a kept-alive connection after 5 requests by default, which costs a new
// connection (and a TLS handshake) every 5 requests under load.
constexpr size_t kKeepAliveRequests = 100000;
// cpp-httplib listens with a backlog of 5; a burst of new connections then waits on SYN retries.
constexpr int kListenBacklog = 1024;
constexpr char kPlainText[] = "text/plain; charset=utf-8";

// What the logger knows about the request being served on this thread.
struct RequestNote {
    std::chrono::steady_clock::time_point start;
    std::string_view kind;
    bool started = false;
};
thread_local RequestNote tlNote;

std::string reasonFor(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "body too large (at most " + std::to_string(kMaxBodyBytes) + " bytes)";
    case 414:
        return "request line too long";
    case 429:
        return "too many requests";
    case 503:
        return "service unavailable";
    default:
        return status >= 500 ? "internal error" : "error";
    }
}

std::string clientAddress(const httplib::Request& req, bool trustForwardedFor) {
    if (trustForwardedFor) {
        std::string xff = req.get_header_value("X-Forwarded-For");
        if (!xff.empty()) {
            size_t comma = xff.rfind(',');
            std::string last = comma == std::string::npos ? xff : xff.substr(comma + 1);
            size_t b = last.find_first_not_of(' ');
            size_t e = last.find_last_not_of(' ');
            if (b != std::string::npos) return last.substr(b, e - b + 1);
        }
    }
    return req.remote_addr;
}

// Only our own paths are logged as they are; any other could carry what a client put there.
std::string_view loggedPath(const std::string& path) {
    if (path == kProtocolPath) return kProtocolPath;
    if (path == kHealthPath) return kHealthPath;
    return "(other)";
}

std::string_view loggedMethod(const std::string& method) {
    static constexpr std::string_view kKnown[] = {"GET", "POST", "HEAD", "PUT", "DELETE", "OPTIONS", "PATCH"};
    for (auto m : kKnown)
        if (method == m) return m;
    return "(other)";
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

} // namespace

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4;
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6;
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

HttpServer::HttpServer(ScoreService& service, HttpOptions options)
    : service_(service), options_(std::move(options)) {
    if (options_.tlsCert.empty() != options_.tlsKey.empty())
        throw std::runtime_error("--tls-cert and --tls-key go together");
    if (options_.tlsCert.empty()) {
        if (!isLoopbackHost(options_.host))
            throw std::runtime_error("plain HTTP is served on loopback only; give --tls-cert and --tls-key");
        server_ = std::make_unique<httplib::Server>();
    } else {
        auto tls = std::make_unique<httplib::SSLServer>(options_.tlsCert.c_str(), options_.tlsKey.c_str());
        if (!tls->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
        SSL_CTX_set_min_proto_version(tls->ssl_context(), TLS1_2_VERSION);
        server_ = std::move(tls);
    }
    setUp();
}

HttpServer::~HttpServer() = default;

void HttpServer::setUp() {
    auto& s = *server_;
    s.set_tcp_nodelay(true); // else a kept-alive reply waits ~40 ms on Nagle and delayed ACKs
    s.set_payload_max_length(kMaxBodyBytes);
    s.set_read_timeout(kReadTimeout);
    s.set_write_timeout(kWriteTimeout);
    s.set_keep_alive_timeout(kKeepAliveSeconds);
    s.set_keep_alive_max_count(kKeepAliveRequests);
    int threads = std::max(1, options_.threads);
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    s.set_socket_options([this](socket_t fd) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listenFd_ = fd;
    });

    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tlNote = {std::chrono::steady_clock::now(), {}, true};
        return httplib::Server::HandlerResponse::Unhandled;
    });

    std::string pattern = "/Shellquake/sq_player\\.php";
    s.Post(pattern, [this](const httplib::Request& req, httplib::Response& res) {
        std::string_view kind;
        Reply reply;
        try {
            reply = service_.handle(req.body, clientAddress(req, options_.trustForwardedFor), &kind);
        } catch (const Unavailable&) {
            reply = {503, "storage unavailable, try again later"};
        } catch (const std::exception&) {
            reply = {500, "internal error"};
        }
        tlNote.kind = kind;
        res.status = reply.status;
        res.set_content(std::move(reply.body), kPlainText);
    });
    s.Get(pattern, [](const httplib::Request&, httplib::Response& res) {
        res.status = 405;
        res.set_header("Allow", "POST");
        res.set_content("use POST", kPlainText);
    });
    s.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
        std::string why = service_.health();
        res.status = why.empty() ? 200 : 503;
        res.set_content(why.empty() ? "ok" : why, kPlainText);
    });

    // The plain handlers: registered last, so that the paths above come first.
    auto plainHandler = [](auto&& handle) {
        return [handle](const httplib::Request& req, httplib::Response& res) {
            WebRequest in{req.method, req.target, {req.headers.begin(), req.headers.end()}};
            WebResponse out = handle(in);
            res.status = out.status;
            for (auto& [k, v] : out.headers)
                if (k != "Content-Type") res.set_header(k, v);
            res.set_content(std::move(out.body), out.header("Content-Type"));
        };
    };
    if (options_.leaderboardPage)
        s.Get(std::string(kLeaderboardPath),
              plainHandler([this](const WebRequest& r) { return options_.leaderboardPage->handle(r); }));
    if (options_.webFiles)
        s.Get("/.*", plainHandler([this](const WebRequest& r) { return options_.webFiles->handle(r); }));

    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(reasonFor(res.status), kPlainText);
    });
    s.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("internal error", kPlainText);
    });

    if (options_.accessLog) {
        s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
            // Method, path, kind and address are each printed only in a known shape; the body, the
            // query and the headers never are, so no player id reaches the log.
            std::string line = utcNow();
            line += ' ';
            line += loggedAddress(clientAddress(req, options_.trustForwardedFor));
            line += ' ';
            line += loggedMethod(req.method);
            line += ' ';
            line += loggedPath(req.path);
            line += " f=";
            line += tlNote.started && !tlNote.kind.empty() ? tlNote.kind : std::string_view("-");
            line += ' ';
            line += std::to_string(res.status);
            line += ' ';
            line += std::to_string(res.body.size());
            line += "B ";
            if (tlNote.started) {
                auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - tlNote.start)
                              .count();
                line += std::to_string(us) + "us";
            } else {
                line += '-';
            }
            tlNote = {};
            options_.accessLog->write(line);
        });
    }
}

int HttpServer::bind() {
    int port = options_.port == 0
                   ? server_->bind_to_any_port(options_.host)
                   : (server_->bind_to_port(options_.host, options_.port) ? options_.port : -1);
    if (port < 0)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    // Listening again on a listening socket only changes its backlog.
    if (listenFd_ >= 0) ::listen(listenFd_, kListenBacklog);
    return port;
}

void HttpServer::run() {
    running_ = true;
    if (!stopRequested_) server_->listen_after_bind();
    running_ = false;
}

void HttpServer::stop() {
    // cpp-httplib's stop() does nothing until its loop has marked itself running, so a stop that
    // comes right after the start waits for that moment (or for run() to give up).
    stopRequested_ = true;
    while (running_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server_->stop();
}

bool HttpServer::isRunning() const {
    return server_->is_running();
}

} // namespace clutch::scores
