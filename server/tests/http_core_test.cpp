// The HTTP core over real loopback sockets: framing refused or accepted, each limit and time-out,
// keep-alive and pipelining, the connection caps, slow clients beside a legitimate one, the access
// log's peer address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "HttpDate.h"
#include "LeaderboardPage.h"
#include "WebFiles.h"
#include "WebRoutes.h"
#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;

struct RawReply {
    int status = 0;
    std::string head;
    std::string body;
    bool has(std::string_view header) const { return head.find(header) != std::string::npos; }
};

// One client connection that sends exactly the bytes it is given.
class Raw {
  public:
    // receiveBuffer: a small one keeps the server from writing a large reply all at once.
    explicit Raw(int port, const char* from = "127.0.0.1", int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~Raw() {
        if (fd_ >= 0) ::close(fd_);
    }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // The next reply, or nothing when the connection closes or nothing comes within the time.
    std::optional<RawReply> reply(std::chrono::milliseconds timeout = 3s) {
        auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            auto end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                RawReply r;
                r.head = in_.substr(0, end + 2);
                r.status = std::atoi(r.head.c_str() + 9);
                size_t length = 0;
                if (auto cl = r.head.find("Content-Length: "); cl != std::string::npos)
                    length = std::stoul(r.head.substr(cl + 16));
                if (in_.size() >= end + 4 + length) {
                    r.body = in_.substr(end + 4, length);
                    in_.erase(0, end + 4 + length);
                    return r;
                }
            }
            if (!readSome(until)) return std::nullopt;
        }
    }

    // True when something comes to read within the time (it is left unread).
    bool readable(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
    }

    // True when the server closes the connection within the time (what it sends first is dropped).
    bool closedWithin(std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (readSome(until)) {
        }
        return closed_;
    }

    // Whether the server has begun to send, and whether it reset the connection within the time:
    // both seen without reading anything.
    bool sending() const {
        int n = 0;
        return ::ioctl(fd_, FIONREAD, &n) == 0 && n > 0;
    }
    bool resetWithin(std::chrono::milliseconds timeout) {
        pollfd p{fd_, 0, 0}; // only a reset or a hang-up wakes it
        return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1 && (p.revents & (POLLERR | POLLHUP));
    }

  private:
    bool readSome(std::chrono::steady_clock::time_point until) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        in_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string in_;
};

std::string postRequest(const std::string& body, const std::string& extra = "") {
    return "POST /Shellquake/sq_player.php? HTTP/1.1\r\nHost: scores\r\n" + extra +
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Room for the slow-client test's sockets, both ends of each in this process.
void raiseFileLimit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
}

// One reactor and one worker, writing to the access log.
HttpOptions oneThreadEach(AccessLog* log) {
    HttpOptions http;
    http.reactors = 1;
    http.workers = 1;
    http.accessLog = log;
    return http;
}

class HttpCore : public ::testing::Test {
  protected:
    void start(HttpOptions http) {
        server.reset();
        backends = {};
        backends = openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
        server = std::make_unique<RunningServer>(*backends.store, *backends.ranking, 0, http, true);
    }
    void SetUp() override {
        HttpOptions http;
        http.reactors = 2;
        http.workers = 2;
        http.requestTimeout = 400ms;
        http.idleTimeout = 500ms;
        start(http);
    }
    int port() const { return server->port(); }

    TempDir dir;
    Backends backends;
    std::unique_ptr<RunningServer> server;
};

struct FramingCase {
    const char* what;
    std::string request;
    int status;
};

TEST_F(HttpCore, FramingIsStrict) {
    const std::string kPath = "/Shellquake/sq_player.php";
    const std::string kBody = "f=l&pid=";
    const std::string kForm = "Content-Type: application/x-www-form-urlencoded\r\n";
    const FramingCase cases[] = {
        {"a plain post", postRequest(kBody), 200},
        {"a chunked post",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n" + kBody +
             "\r\n0\r\n\r\n",
         200},
        {"HTTP/1.0 without Host", "POST " + kPath + " HTTP/1.0\r\nContent-Length: 8\r\n\r\n" + kBody, 200},
        {"GET on the endpoint", "GET " + kPath + " HTTP/1.1\r\nHost: s\r\n\r\n", 405},
        {"PUT on the endpoint", "PUT " + kPath + " HTTP/1.1\r\nHost: s\r\nContent-Length: 8\r\n\r\n" + kBody,
         405},
        {"DELETE on the endpoint", "DELETE " + kPath + " HTTP/1.1\r\nHost: s\r\n\r\n", 405},
        {"another path",
         "POST /Shellquake/other.php HTTP/1.1\r\nHost: s\r\nContent-Length: 8\r\n\r\n" + kBody, 404},
        {"GET elsewhere", "GET /robots.txt HTTP/1.1\r\nHost: s\r\n\r\n", 404},
        {"two different lengths",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nContent-Length: 8\r\nContent-Length: 30\r\n\r\n" + kBody,
         400},
        {"the same length twice",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nContent-Length: 8\r\nContent-Length: 8\r\n\r\n" + kBody,
         400},
        {"a length list", "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nContent-Length: 8, 8\r\n\r\n" + kBody,
         400},
        {"chunked after a length",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nContent-Length: 8\r\nTransfer-Encoding: chunked\r\n\r\n" +
             kBody,
         400},
        {"a length after chunked",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\nContent-Length: 8\r\n\r\n" +
             kBody,
         400},
        {"gzip", "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: gzip\r\n\r\n" + kBody, 501},
        {"gzip then chunked",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501},
        {"a length after gzip",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: gzip\r\nContent-Length: 8\r\n\r\n" +
             kBody,
         400},
        {"no Host on HTTP/1.1", "POST " + kPath + " HTTP/1.1\r\nContent-Length: 8\r\n\r\n" + kBody, 400},
        {"two Hosts",
         "POST " + kPath + " HTTP/1.1\r\nHost: a\r\nHost: b\r\nContent-Length: 8\r\n\r\n" + kBody, 400},
        {"a header without a colon",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nX-Broken\r\nContent-Length: 8\r\n\r\n" + kBody, 400},
        {"a NUL in a header",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nX-Name: a" + std::string(1, '\0') +
             "b\r\nContent-Length: 8\r\n\r\n" + kBody,
         400},
        {"a bare LF line end", "POST " + kPath + " HTTP/1.1\nHost: s\nContent-Length: 8\n\n" + kBody, 400},
        {"HTTP/2.0", "POST " + kPath + " HTTP/2.0\r\nHost: s\r\nContent-Length: 8\r\n\r\n" + kBody, 505},
        {"HTTP/2's preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 505},
        {"HTTP/1.2", "POST " + kPath + " HTTP/1.2\r\nHost: s\r\nContent-Length: 8\r\n\r\n" + kBody, 505},
        {"HTTP/3 without a minor", "GET /healthz HTTP/3\r\nHost: s\r\n\r\n", 505},
        {"a malformed version", "GET /healthz HTTQ/1.1\r\nHost: s\r\n\r\n", 400},
        {"HTTP/1.0 chunked, kept alive",
         "POST " + kPath + " HTTP/1.0\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n" +
             kBody + "\r\n0\r\n\r\n",
         400},
        {"an empty line first", "\r\n" + postRequest(kBody), 200},
        {"two empty lines first", "\r\n\r\n" + postRequest(kBody), 400},
        {"an absolute-form target",
         "POST http://scores" + kPath + "? HTTP/1.1\r\nHost: scores\r\nContent-Length: 8\r\n\r\n" + kBody,
         200},
        {"an absolute-form target, scheme in capitals",
         "GET HTTPS://scores:443/healthz HTTP/1.1\r\nHost: s\r\n\r\n", 200},
        {"a head over the limit",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nX-Pad: " + std::string(17 * 1024, 'a') + "\r\n\r\n", 431},
        {"many headers over the limit",
         [] {
             std::string r = "GET /healthz HTTP/1.1\r\nHost: s\r\n";
             for (int i = 0; i < 2000; ++i) r += "X-" + std::to_string(i) + ": v\r\n";
             return r + "\r\n";
         }(),
         431},
        {"a length over the limit",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\n" + kForm + "Content-Length: 9000\r\n\r\n", 413},
        {"chunks over the limit",
         "POST " + kPath + " HTTP/1.1\r\nHost: s\r\nTransfer-Encoding: chunked\r\n\r\n2000\r\n" +
             std::string(0x2000, 'a') + "\r\n1\r\na\r\n0\r\n\r\n",
         413},
    };
    for (const auto& c : cases) {
        Raw client(port());
        ASSERT_TRUE(client.connected());
        client.send(c.request);
        auto r = client.reply();
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what;
        EXPECT_FALSE(r->body.empty()) << c.what;
        if (c.status == 405) {
            EXPECT_TRUE(r->has("\r\nAllow: POST\r\n")) << r->head;
        }
        // Nothing after a refused request can be trusted to be a request of its own.
        if (c.status >= 400 && c.status != 404 && c.status != 405) {
            EXPECT_TRUE(client.closedWithin(2s)) << c.what;
        }
    }
}

// "Expect: 100-continue" is answered "100 Continue" before the body is read, on HTTP/1.1 only.
TEST_F(HttpCore, AnExpectedBodyIsAskedForWithAHundredContinue) {
    const std::string body = "f=l&pid=";
    Raw client(port());
    client.send("POST /Shellquake/sq_player.php HTTP/1.1\r\nHost: s\r\nExpect: 100-Continue\r\n"
                "Content-Length: 8\r\n\r\n");
    auto interim = client.reply();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client.send(body);
    auto r = client.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The next request on the connection gets no interim reply of its own.
    client.send(postRequest(body));
    r = client.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // A body sent at once with the head needs no 100 (one may come first; the reply follows).
    Raw eager(port());
    eager.send(postRequest(body, "Expect: 100-continue\r\n"));
    r = eager.reply();
    ASSERT_TRUE(r);
    if (r->status == 100) r = eager.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    Raw old(port());
    old.send("POST /Shellquake/sq_player.php HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 8\r\n\r\n");
    old.send(body);
    r = old.reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << "no interim reply to HTTP/1.0";
}

TEST_F(HttpCore, KeepAliveAndPipelining) {
    Raw client(port());
    client.send(postRequest("f=l&pid="));
    auto first = client.reply();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_FALSE(first->has("Connection: close"));

    // Three requests in one write, answered in order on the same connection.
    client.send("GET /healthz HTTP/1.1\r\nHost: s\r\n\r\n" + postRequest("f=lb&p=x") +
                "GET /nowhere HTTP/1.1\r\nHost: s\r\n\r\n");
    std::vector<int> statuses;
    for (int i = 0; i < 3; ++i) {
        auto r = client.reply();
        ASSERT_TRUE(r) << i;
        statuses.push_back(r->status);
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 400, 404}));

    // Many in one write: more than the connection answers before it lets the others have a turn.
    std::string burst;
    for (int i = 0; i < 40; ++i)
        burst +=
            i % 2 ? "GET /nowhere HTTP/1.1\r\nHost: s\r\n\r\n" : "GET /healthz HTTP/1.1\r\nHost: s\r\n\r\n";
    client.send(burst);
    for (int i = 0; i < 40; ++i) {
        auto r = client.reply();
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, i % 2 ? 404 : 200) << i;
    }

    // A request that asks for the close gets it.
    client.send(postRequest("f=l&pid=", "Connection: close\r\n"));
    auto last = client.reply();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->has("Connection: close"));
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST(HttpDate, IsTheFixedFormInUtc) {
    struct Case {
        std::time_t seconds;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "Thu, 01 Jan 1970 00:00:00 GMT"}, Case{784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
          Case{951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
          Case{4102444799, "Thu, 31 Dec 2099 23:59:59 GMT"}})
        EXPECT_EQ(httpDate(c.seconds), c.text) << c.seconds;
}

// Every reply says when it was made, also a kept-alive connection's repeated reply in a later second.
TEST_F(HttpCore, EveryReplyCarriesTheDate) {
    auto dateOf = [](const RawReply& r) {
        auto at = r.head.find("\r\nDate: ");
        return at == std::string::npos ? std::string() : r.head.substr(at + 8, 29);
    };
    auto near = [](const std::string& date) {
        std::time_t now = std::time(nullptr);
        return date == httpDate(now) || date == httpDate(now - 1);
    };
    Raw client(port());
    for (const std::string& request :
         {postRequest("f=l&pid="), std::string("GET /nowhere HTTP/1.1\r\nHost: s\r\n\r\n"),
          postRequest("f=lb&p=x")}) {
        client.send(request);
        auto r = client.reply();
        ASSERT_TRUE(r);
        EXPECT_TRUE(near(dateOf(*r))) << r->head;
    }
    // The same request again until the second has changed: the head is made anew with it.
    client.send(postRequest("f=l&pid="));
    auto first = client.reply();
    ASSERT_TRUE(first);
    std::string firstDate = dateOf(*first);
    std::time_t start = std::time(nullptr);
    for (;;) {
        client.send(postRequest("f=l&pid="));
        auto r = client.reply();
        ASSERT_TRUE(r);
        ASSERT_TRUE(near(dateOf(*r))) << r->head;
        if (dateOf(*r) != firstDate) break;
        ASSERT_LT(std::time(nullptr) - start, 5) << "the date never moved on";
    }
}

TEST_F(HttpCore, AWholeRequestMustArriveInTimeEvenWhenItTrickles) {
    // One byte every 100 ms keeps every single read short; the request as a whole is still late.
    Raw client(port());
    std::string request = postRequest("f=l&pid=");
    std::optional<RawReply> r;
    auto began = std::chrono::steady_clock::now();
    for (char c : request) {
        if (!client.send(std::string(1, c))) break;
        if ((r = client.reply(100ms))) break;
    }
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 408);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    EXPECT_TRUE(client.closedWithin(2s));
}

TEST_F(HttpCore, IdleConnectionsAreClosed) {
    Raw silent(port());
    EXPECT_TRUE(silent.closedWithin(3s));

    Raw keptAlive(port());
    keptAlive.send(postRequest("f=l&pid="));
    ASSERT_TRUE(keptAlive.reply());
    EXPECT_TRUE(keptAlive.closedWithin(3s));
}

TEST_F(HttpCore, AtTheCapTheLeastUsefulConnectionMakesRoom) {
    HttpOptions http;
    http.reactors = 1;
    http.workers = 1;
    http.maxConnectionsPerAddress = 2;
    http.maxConnections = 3;
    start(http);

    auto answered = [](Raw& c) {
        c.send("GET /healthz HTTP/1.1\r\nHost: s\r\n\r\n");
        auto r = c.reply();
        return r && r->status == 200;
    };
    // Per address: a third from 127.0.0.1 closes the one of that address that completed a
    // request longest ago (a).
    Raw a(port()), b(port());
    ASSERT_TRUE(answered(a));
    ASSERT_TRUE(answered(b));
    Raw c(port());
    EXPECT_TRUE(answered(c));
    EXPECT_TRUE(a.closedWithin(2s));
    EXPECT_TRUE(answered(b));

    // Half-way through a request makes no connection more useful: c completed its last one before
    // b did, so c goes for the next one.
    b.send("GET /healthz HTTP/1.1\r\n");
    c.send("GET /healthz HTTP/1.1\r\n");
    Raw d(port());
    EXPECT_TRUE(answered(d));
    EXPECT_TRUE(c.closedWithin(2s));
    b.send("Host: s\r\n\r\n");
    ASSERT_TRUE(b.reply());

    // In all: a connection from another address closes the least useful one anywhere (d).
    Raw other(port(), "127.0.0.2");
    EXPECT_TRUE(answered(other));
    Raw another(port(), "127.0.0.3");
    EXPECT_TRUE(answered(another));
    EXPECT_TRUE(d.closedWithin(2s));
    EXPECT_TRUE(answered(b));
}

// At the cap, with the table full of clients that trickle and never complete a request, new
// clients get in and a kept-alive client that keeps completing requests is never the one closed.
TEST_F(HttpCore, AtTheCapTricklersGoBeforeClientsThatCompleteRequests) {
    raiseFileLimit();
    constexpr int kCap = 400, kAddresses = 40, kNewClients = 200;
    HttpOptions http;
    http.reactors = 2;
    http.workers = 2;
    http.maxConnections = kCap;
    http.requestTimeout = 60s;
    http.idleTimeout = 60s;
    start(http);
    const std::string request = postRequest("f=l&pid=");
    Raw keptAlive(port(), "127.0.1.1");
    keptAlive.send(request);
    ASSERT_TRUE(keptAlive.reply());
    std::vector<std::unique_ptr<Raw>> trickling;
    for (int i = 0; trickling.size() < kCap - 1; ++i) {
        std::string from = "127.0.2." + std::to_string(1 + i % kAddresses);
        trickling.push_back(std::make_unique<Raw>(port(), from.c_str()));
        trickling.back()->send(request.substr(0, 1));
    }
    for (int i = 0; i < kNewClients; ++i) {
        keptAlive.send(request);
        auto r = keptAlive.reply();
        ASSERT_TRUE(r) << "the kept-alive client was closed at new client " << i;
        EXPECT_EQ(r->status, 200);
        Raw fresh(port(), "127.0.3.1");
        fresh.send(request);
        r = fresh.reply();
        ASSERT_TRUE(r) << "new client " << i;
        EXPECT_EQ(r->status, 200);
    }
}

TEST_F(HttpCore, SlowClientsLeaveRoomForALegitimateOne) {
    raiseFileLimit();
    HttpOptions http;
    http.reactors = 2;
    http.workers = 2;
    http.maxConnectionsPerAddress = 1000;
    start(http);
    constexpr int kTrickling = 300, kIdle = 300;
    const std::string request = postRequest("f=l&pid=");
    std::vector<std::unique_ptr<Raw>> trickling, idle;
    for (int i = 0; i < kTrickling; ++i) {
        trickling.push_back(std::make_unique<Raw>(port(), "127.0.0.4"));
        trickling.back()->send(request.substr(0, 1));
    }
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<Raw>(port(), "127.0.0.5"));
    for (int round = 1; round < 4; ++round) {
        for (auto& t : trickling) t->send(request.substr(static_cast<size_t>(round), 1));
        Raw legitimate(port());
        legitimate.send(request);
        auto r = legitimate.reply(2s);
        ASSERT_TRUE(r) << "round " << round;
        EXPECT_EQ(r->status, 200);
        std::this_thread::sleep_for(50ms);
    }
}

// The fixture's service behind a server of its own with one more route, whose reply is far larger
// than a socket takes at once: its bytes are a pattern, so that a misplaced one shows.
class BigReplyServer {
  public:
    BigReplyServer(ScoreService& service, HttpOptions http, size_t bytes) {
        for (size_t i = 0; i < bytes; ++i) body.push_back(static_cast<char>('a' + i % 23 + i / 4096 % 3));
        http.port = 0;
        auto routes = scoreRoutes(service);
        routes.push_back({"/big", false, {"GET"}, [this](const HttpRequest&) {
                              HttpResponse res;
                              res.body = body;
                              return res;
                          }});
        server_ = std::make_unique<HttpServer>(http, std::move(routes));
        port = server_->bind();
        thread_ = std::thread([this] { server_->run(); });
    }
    ~BigReplyServer() {
        server_->stop();
        thread_.join();
    }
    std::string body;
    int port = 0;

  private:
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
};

TEST_F(HttpCore, LargeRepliesArriveWholeOrAreDroppedWhenNotTaken) {
    HttpOptions http;
    http.reactors = 1;
    http.workers = 1;
    http.idleTimeout = 30s;
    http.writeTimeout = 30s;
    BigReplyServer big(server->service(), http, 8 << 20);
    const std::string get = "GET /big HTTP/1.1\r\nHost: s\r\n\r\n";

    // A client that reads slowly gets every byte in order, and the connection stays usable.
    Raw reader(big.port, "127.0.0.1", 16 * 1024);
    reader.send(get + get);
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 2; ++i) {
        auto r = reader.reply(5s);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 200);
        EXPECT_TRUE(r->body == big.body) << i << ": " << r->body.size() << " bytes";
    }

    // One that stops reading is dropped once its reply has not been taken in time. A second request
    // sent once the reply has begun is still unread at the server then, so the drop is a reset the
    // client sees without reading.
    http.writeTimeout = 300ms;
    BigReplyServer strict(server->service(), http, 8 << 20);
    Raw stalled(strict.port, "127.0.0.1", 16 * 1024);
    stalled.send(get);
    auto until = std::chrono::steady_clock::now() + 10s;
    while (!stalled.sending() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(stalled.sending()) << "no reply began";
    stalled.send(get);
    EXPECT_TRUE(stalled.resetWithin(30s));
    EXPECT_FALSE(stalled.reply(3s));
}

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The web build's files over the wire: a large one asked for by many clients that do not read
// their replies costs their sockets' buffers, not a copy each; one range is answered 206.
TEST_F(HttpCore, WebFilesAreSharedByEveryReplyAndRangesAnswered) {
    raiseFileLimit();
    constexpr size_t kFileBytes = 2400 * 1024;
    constexpr int kClients = 300, kAddresses = 3;
    auto root = dir.path / "web";
    std::filesystem::create_directories(root);
    std::string data(kFileBytes, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i * 7 % 26);
    std::ofstream(root / "index.data", std::ios::binary) << data;
    WebFiles files(root);
    LeaderboardPage page(*backends.store, *backends.ranking);
    HttpOptions http;
    http.reactors = 2;
    http.workers = 2;
    HttpServer web(http, webRoutes(page, &files));
    int port = web.bind();
    std::thread running([&] { web.run(); });

    Raw ranged(port);
    ranged.send("GET /index.data HTTP/1.1\r\nHost: s\r\nRange: bytes=100-109\r\n\r\n");
    auto part = ranged.reply();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->has("\r\nContent-Range: bytes 100-109/" + std::to_string(kFileBytes) + "\r\n"))
        << part->head;
    EXPECT_EQ(part->body, data.substr(100, 10));

    const size_t before = residentBytes();
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < kClients; ++i) {
        std::string from = "127.0.0." + std::to_string(2 + i % kAddresses);
        clients.push_back(std::make_unique<Raw>(port, from.c_str(), 4096));
        ASSERT_TRUE(clients.back()->connected()) << i;
        clients.back()->send("GET /index.data HTTP/1.1\r\nHost: s\r\n\r\n");
    }
    // Every reply has begun (its first bytes have come), and none is read further.
    for (auto& c : clients) ASSERT_TRUE(c->readable(5s));
    const size_t grown = residentBytes() - std::min(before, residentBytes());
    EXPECT_LT(grown, size_t{50} << 20) << grown / 1024 << " KiB more for " << kClients << " replies";
    clients.clear();
    web.stop();
    running.join();
}

TEST_F(HttpCore, EveryAccessLogLineHasThePeerAddress) {
    auto path = dir.path / "access.log";
    {
        auto log = AccessLog::open(path.string());
        HttpOptions http = oneThreadEach(log.get());
        start(http);
        for (const std::string& request :
             {postRequest("f=l&pid="),
              "GET /x HTTP/1.1\r\nHost: s\r\nX-Pad: " + std::string(20000, 'a') + "\r\n\r\n",
              std::string("NOT-HTTP\r\n\r\n")}) {
            Raw client(port());
            client.send(request);
            ASSERT_TRUE(client.reply());
        }
        server.reset();
    }
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_NE(l.find(" 127.0.0.1 "), std::string::npos) << l;
    EXPECT_NE(lines[0].find("POST /Shellquake/sq_player.php f=l 200"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" 431 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" 400 "), std::string::npos) << lines[2];
}

// Each route is logged by its name, whatever the path as sent; a path no route serves as "(other)".
TEST_F(HttpCore, EveryRouteLogsAsItsOwnName) {
    auto path = dir.path / "access.log";
    {
        auto log = AccessLog::open(path.string());
        HttpOptions http = oneThreadEach(log.get());
        Handler ok = [](const HttpRequest&) { return HttpResponse{}; };
        std::vector<Route> routes = {{"/page", false, {"GET"}, ok},
                                     {"/files/", true, {"GET"}, ok},
                                     {"/named", false, {"GET"}, ok, nullptr, "the named one"}};
        HttpServer server(http, std::move(routes));
        int port = server.bind();
        std::thread running([&] { server.run(); });
        for (const char* target : {"/page?pid=ID_secret", "/files/ID_secret.js", "/named", "/ID_secret"}) {
            Raw client(port);
            client.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: s\r\n\r\n");
            ASSERT_TRUE(client.reply()) << target;
        }
        Raw wrongMethod(port);
        wrongMethod.send("DELETE /page HTTP/1.1\r\nHost: s\r\n\r\n");
        ASSERT_TRUE(wrongMethod.reply());
        server.stop();
        running.join();
    }
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* shown : {"GET /page f=- 200", "GET /files/* f=- 200", "GET the named one f=- 200",
                              "GET (other) f=- 404", "DELETE /page f=- 405"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST_F(HttpCore, ForwardedForIsBelievedOnlyFromATrustedProxy) {
    HttpOptions http;
    http.reactors = 1;
    http.workers = 1;
    http.trustedProxies = *parseCidrList("127.0.0.1/32");
    server.reset();
    backends = {};
    backends = openBackends({"sqlite:" + (dir.path / "scores.db").string(), "", 2});
    server = std::make_unique<RunningServer>(*backends.store, *backends.ranking, 2, http, true);
    auto registerVia = [&](const char* from, int n) {
        Raw c(port(), from);
        c.send(postRequest("f=u&pid=&n=x&s=0", "X-Forwarded-For: 198.51.100." + std::to_string(n) + "\r\n"));
        auto r = c.reply();
        return r ? r->status : 0;
    };
    // Through the trusted proxy each forwarded client has its own limit.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(registerVia("127.0.0.1", i), 200) << i;
    // From anyone else the header is the client's own writing: the peer is limited.
    EXPECT_EQ(registerVia("127.0.0.2", 11), 200);
    EXPECT_EQ(registerVia("127.0.0.2", 12), 200);
    EXPECT_EQ(registerVia("127.0.0.2", 13), 429);
}

// Each reactor listens on the port itself: every one of them takes its share of the connections,
// and a port another server already listens on is still refused, ours included.
TEST(HttpListening, EveryReactorAnswersAndATakenPortIsRefused) {
    HttpOptions http;
    http.reactors = 4;
    http.workers = 1;
    Handler ok = [](const HttpRequest&) { return HttpResponse{}; };
    HttpServer first(http, {{"/page", false, {"GET"}, ok}});
    int port = first.bind();
    HttpOptions again = http;
    again.port = port;
    HttpServer second(again, {{"/page", false, {"GET"}, ok}});
    EXPECT_THROW(second.bind(), std::runtime_error);

    std::thread running([&] { first.run(); });
    // New connections from many source ports spread over the listening sockets.
    for (int i = 0; i < 64; ++i) {
        Raw client(port);
        ASSERT_TRUE(client.send("GET /page HTTP/1.1\r\nHost: s\r\n\r\n")) << i;
        auto r = client.reply();
        ASSERT_TRUE(r) << "connection " << i;
        EXPECT_EQ(r->status, 200);
    }
    first.stop();
    running.join();
}

} // namespace
} // namespace clutch::scores::test
