// The HTTP(S) front of the score server: an event-driven HTTP/1.1 core on Boost.Beast and
// Boost.Asio. A few reactor threads own every connection (a slow client costs a socket and a few
// KiB, never a thread); each parsed request is handed to a bounded pool of worker threads, which
// run the route's handler (the database work) and hand the reply back to the connection's reactor.
//
// Routing is a plain table the server is handed: a request (method, path, query, headers, body,
// peer) goes to the first route whose path matches, and that route's handler returns the reply
// (status, headers, body). The core knows no route of its own: the score server's are made in
// ScoreRoutes.cpp and WebRoutes.cpp, and a new route is one more entry there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AccessLog.h"
#include "Address.h"

namespace boost::asio {
class io_context;
} // namespace boost::asio

namespace clutch::scores {

// What a route keeps on a reactor's event loop for itself (connections of its own, say): made on the
// loop's thread, used only there, and destroyed when the server stops, after the loop has stopped
// and before it is torn down.
class LoopLocal {
  public:
    virtual ~LoopLocal() = default;
};
// On a reactor's thread (a here-handler's): its event loop; null on any other thread.
boost::asio::io_context* currentLoop();
// What owner keeps on the current reactor's loop (null: nothing yet, or not on a reactor's thread),
// and keeping it there.
LoopLocal* loopLocal(const void* owner);
void keepOnLoop(const void* owner, std::unique_ptr<LoopLocal> local);

constexpr char kPlainText[] = "text/plain; charset=utf-8";
// A request body larger than this is answered 413 unless the server is told otherwise.
constexpr size_t kDefaultBodyLimit = 8 * 1024;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method; // as sent: "GET", "POST", …
    std::string path;   // the target before any "?"
    std::string query;  // after the "?", without it
    HeaderList headers; // in the order received, names as sent
    std::string body;
    std::string peer;   // the connection's address
    std::string client; // the client's address: the peer, or the forwarded one from a trusted proxy
    // The first header of that name (case-insensitive), or empty.
    std::string_view header(std::string_view name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType; // empty: kPlainText
    HeaderList headers;      // more headers; Content-Length and Connection are the core's
    std::string body;
    // When set, the body is this shared buffer instead (a cached page or a file written without a
    // copy), or the part of it from sharedOffset on, sharedLength bytes long.
    std::shared_ptr<const std::string> sharedBody;
    size_t sharedOffset = 0, sharedLength = std::string::npos;
    // What the access log shows as the message kind ("-" when empty); a string of static lifetime.
    std::string_view kind;

    std::string_view bodyText() const {
        return sharedBody ? std::string_view(*sharedBody).substr(sharedOffset, sharedLength)
                          : std::string_view(body);
    }
};

using Handler = std::function<HttpResponse(const HttpRequest&)>;
// Answers a request, exactly once, from any thread.
using Respond = std::function<void(HttpResponse)>;
// Starts on a worker and answers through respond, then or later from another thread (a write that
// waits for a disk sync need not hold the worker meanwhile). The request stays as it is until then.
using DeferredHandler = std::function<void(const HttpRequest&, Respond)>;
// The same on the connection's own thread, for a request that needs no waiting there (its answer is
// ready at once, or comes later from a thread that does the waiting). False: it took nothing (the
// respond is left as it was), and the request goes to a worker.
using HereHandler = std::function<bool(const HttpRequest&, Respond&)>;
using QuickHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;

struct Route {
    std::string path;
    bool prefix = false;              // the path and everything under it
    std::vector<std::string> methods; // any other method on this path is answered 405 with Allow
    Handler handler;                  // runs on a worker thread: it may block
    // Optional: answers on the connection's own thread when that needs no waiting at all (a
    // cached reply); nothing, and the handler runs on a worker as usual.
    QuickHandler quick = nullptr;
    // What the access log shows as the path of a request this route serves (never the path as
    // sent, which could carry anything a client put there). Empty: the route's path, followed by
    // "*" for a prefix route.
    std::string logName = {};
    // Optional: runs instead of the handler, answering when it is ready.
    DeferredHandler deferred = nullptr;
    // Optional: tried first, on the connection's thread.
    HereHandler here = nullptr;
};

struct HttpOptions {
    std::string host = "127.0.0.1";
    int port = 0;        // 0: any free port
    std::string tlsCert; // both set: HTTPS; both empty: plain HTTP, on a loopback address only
    std::string tlsKey;
    // Threads owning the connections; 0: one for every two cores, at least 4 (or one per core).
    int reactors = 0;
    int workers = 16; // threads running the handlers (the database work)
    // After its last event a reactor keeps polling for this long before it sleeps: under load the
    // next request is taken at once, without a wake-up (which costs the client's side of a loopback
    // connection more than the polling costs here). 0: it sleeps at once.
    std::chrono::microseconds busyPoll{50};
    size_t headerLimit = 16 * 1024;       // request line and headers; more is answered 431
    size_t bodyLimit = kDefaultBodyLimit; // more is answered 413
    // The whole request (head and body) must arrive within this time of its first byte (else 408).
    std::chrono::milliseconds requestTimeout{5000};
    // A kept-alive connection with no request started is closed after this long.
    std::chrono::milliseconds idleTimeout{30000};
    // A client that does not take its reply within this time is dropped.
    std::chrono::milliseconds writeTimeout{5000};
    // Open connections in all and from one address; at the cap the oldest idle one is closed for a
    // new one, and a new one is refused when none is idle.
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
    // On stop, replies being made are given this long to be written before the connections close.
    std::chrono::milliseconds stopGrace{2000};
    AccessLog* accessLog = nullptr;
    // Proxies whose X-Forwarded-For is believed (the client address is its right-most entry that is
    // not one of them); from any other peer the header is ignored.
    std::vector<Cidr> trustedProxies;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(const std::string& host);

class HttpServer {
  public:
    // Serves the routes; the first that matches a path serves it. Throws std::runtime_error: TLS
    // files that do not load, plain HTTP off loopback.
    HttpServer(HttpOptions options, std::vector<Route> routes);
    ~HttpServer();

    // Adds a route after the others (before bind()).
    void addRoute(Route route);
    // Binds the listening socket and returns its port; throws std::runtime_error when it cannot.
    int bind();
    // Serves until stop(); replies being made are written (within stopGrace) before it returns.
    void run();
    // From any thread, also before run() (which then returns at once).
    void stop();
    bool isRunning() const { return running_; }
    bool tls() const { return !options_.tlsCert.empty(); }

    // What the connections have cost so far, from any thread.
    struct Counts {
        uint64_t open = 0;
        // Connections a cap cost: closed to make room for a new one, or the new one refused when
        // none could close; at the cap in all and at the cap from one address.
        uint64_t connectionCap = 0, addressCap = 0;
        uint64_t acceptErrors = 0; // accepting failed (out of file descriptors, …)
        uint64_t overloaded = 0;   // requests answered 503 at once: every worker busy, too many waiting
    };
    Counts counts() const;

    struct Core;

  private:
    HttpOptions options_;
    std::unique_ptr<Core> core_;
    std::atomic<bool> running_{false};
    std::mutex stopMutex_;
    std::condition_variable stopWake_;
    bool stopRequested_ = false;
};

} // namespace clutch::scores
