// What every part of the HTTP core shares: the options, the routes, the connection table, the
// reactors, the worker pool, the time-outs in sweep ticks and the access log's lines.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "ConnectionTable.h"
#include "HttpServer.h"
#include "Reactor.h"

namespace clutch::scores {

// How long, and how much, a connection closed after a reply still reads what the client sends.
constexpr auto kLinger = std::chrono::milliseconds(1000);

struct HttpServer::Core {
    Core(const HttpOptions& o, std::vector<Route> routes);

    const HttpOptions& options;
    std::vector<Route> routes;
    std::optional<boost::asio::ssl::context> tls;
    ConnectionTable table;
    std::atomic<bool> stopping{false};
    std::atomic<int> queued{0};
    std::atomic<uint64_t> acceptErrors{0}, overloaded{0};
    // Requests a deferred handler has not answered yet: the reactors are kept until there are none.
    std::atomic<int> deferred{0};
    // Declared after what the connections use, so that they go first.
    boost::asio::thread_pool workers;
    int maxQueued;
    std::vector<std::unique_ptr<Reactor>> reactors;
    // One listening socket a reactor, all on the same port: the kernel spreads the new
    // connections over them, so that accepting (and at the cap, closing one to make room) goes on
    // on every reactor at once, and a connection starts on the thread that accepted it.
    std::vector<std::unique_ptr<Acceptor>> acceptors;
    std::chrono::milliseconds sweepPeriod{100};
    uint64_t requestTicks = 0, idleTicks = 0, writeTicks = 0, lingerTicks = 0;

    void add(Route route);
    // The first route that serves the path, or null.
    const Route* find(const std::string& path) const;
    // Accepts connections on reactor i's listening socket, each on that reactor, until it closes.
    void accept(size_t i);
    // Method, path, kind and addresses are each written only in a known shape (the path as its
    // route's log name); the body, the query and the headers never are, so no player id reaches
    // the log.
    void log(const std::string& peer, const std::string& client, std::string_view method,
             const std::string& path, std::string_view kind, int status, size_t bytes,
             std::optional<Clock::time_point> start) const;
};

} // namespace clutch::scores
