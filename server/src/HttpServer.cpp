// The HTTP(S) server: its TLS context, a listening socket on each reactor (each accepting the
// connections it will own), and the start and the stop with its grace for replies being made.
#include "HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <boost/asio/post.hpp>

#include <thread>

#include "AsciiText.h"
#include "Connection.h"

namespace clutch::scores {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

namespace {
constexpr int kListenBacklog = 4096; // the kernel caps it at net.core.somaxconn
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

void HttpServer::Core::accept(size_t i) {
    auto& target = *reactors[i];
    auto& acceptor = *acceptors[i];
    acceptor.async_accept(target.io, [this, i, &target, &acceptor](boost::system::error_code ec,
                                                                   Socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open() || stopping) return;
        if (!ec) {
            boost::system::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto remote = socket.remote_endpoint(ignored);
            std::string address = ignored ? std::string() : remote.address().to_string();
            if (tls) {
                auto conn = std::make_shared<Connection<TlsStream>>(*this, target, std::move(socket), &*tls);
                conn->address = address;
                conn->progress = Clock::now().time_since_epoch().count();
                if (table.admit(conn)) conn->start();
            } else {
                // Replies are first written at once, without waiting; see respondNow().
                socket.non_blocking(true, ignored);
                auto conn = std::make_shared<Connection<Socket>>(*this, target, std::move(socket), nullptr);
                conn->address = address;
                conn->progress = Clock::now().time_since_epoch().count();
                if (table.admit(conn)) conn->start();
            }
            // A refused connection is closed as its last owner goes, here.
        } else {
            acceptErrors.fetch_add(1, std::memory_order_relaxed);
        }
        accept(i);
    });
}

HttpServer::HttpServer(HttpOptions options, std::vector<Route> routes)
    : options_(std::move(options)), core_(std::make_unique<Core>(options_, std::move(routes))) {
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
        boost::system::error_code ec;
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
    core_->acceptors.clear();
    // Destroying a reactor destroys the connections its queued handlers still hold.
    core_->reactors.clear();
}

void HttpServer::addRoute(Route route) {
    core_->add(std::move(route));
}

int HttpServer::bind() {
    std::string host = options_.host == "localhost" ? "127.0.0.1" : options_.host;
    boost::system::error_code ec;
    auto address = asio::ip::make_address(host, ec);
    tcp::endpoint endpoint(address, static_cast<unsigned short>(options_.port));
    using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;
    // Sharing the port among its own sockets must not let this server join another process
    // listening there: a socket bound without sharing fails while any listener holds the port.
    if (!ec && endpoint.port() != 0) {
        Acceptor probe(core_->reactors[0]->io.get_executor());
        probe.open(endpoint.protocol(), ec);
        if (!ec) probe.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) probe.bind(endpoint, ec);
    }
    for (auto& acc : core_->acceptors) {
        if (!ec) acc->open(endpoint.protocol(), ec);
        if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acc->set_option(ReusePort(true), ec);
        if (!ec) acc->bind(endpoint, ec);
        if (!ec) acc->listen(kListenBacklog, ec);
        // The others on the port the first was given (when it was asked for any).
        if (!ec) endpoint.port(acc->local_endpoint().port());
    }
    if (ec)
        throw std::runtime_error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    return endpoint.port();
}

void HttpServer::run() {
    {
        std::lock_guard lock(stopMutex_);
        if (stopRequested_) return;
        running_ = true;
    }
    auto& core = *core_;
    for (size_t i = 0; i < core.reactors.size(); ++i)
        asio::post(core.reactors[i]->io, [&core, i] { core.accept(i); });
    for (auto& r : core.reactors) asio::post(r->io, [&core, &r = *r] { r.startSweeping(core.sweepPeriod); });
    std::vector<std::thread> threads;
    for (auto& r : core.reactors) threads.emplace_back([&core, &r = *r] { r.run(core.options.busyPoll); });
    {
        std::unique_lock lock(stopMutex_);
        stopWake_.wait(lock, [this] { return stopRequested_; });
    }
    core.stopping = true;
    for (size_t i = 0; i < core.reactors.size(); ++i)
        asio::post(core.reactors[i]->io, [&acceptor = *core.acceptors[i]] {
            boost::system::error_code ignored;
            acceptor.close(ignored);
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
    // What the routes kept on the loops answers what it still had under way (as failed).
    for (auto& r : core.reactors) r->locals.clear();
    // A deferred reply still to come is handed to its reactor before the reactors go (every one
    // comes: a write ends in its commit or its error).
    while (core.deferred > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    running_ = false;
}

HttpServer::Counts HttpServer::counts() const {
    Counts c;
    c.open = core_->table.size();
    c.connectionCap = core_->table.capped();
    c.addressCap = core_->table.cappedPerAddress();
    c.acceptErrors = core_->acceptErrors.load(std::memory_order_relaxed);
    c.overloaded = core_->overloaded.load(std::memory_order_relaxed);
    return c;
}

void HttpServer::stop() {
    {
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
    }
    stopWake_.notify_all();
}

} // namespace clutch::scores
