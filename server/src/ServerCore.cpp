// The core's shared state: its reactors and time-outs, its routes and its access log lines.
#include "ServerCore.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

namespace clutch::scores {

namespace {

// Handlers queued beyond this many per worker are answered 503 at once instead of waiting.
constexpr int kQueuedPerWorker = 64;

// Reactors by default: one for every two cores, and at least four (or one per core on a smaller
// machine). Each takes well over 100,000 requests a second; more of them than the load keeps busy
// only sleep and wake between requests, and a wake-up costs more (on both ends of a connection)
// than the request itself.
int defaultReactors(int cores) {
    cores = std::max(1, cores);
    return std::max(std::min(cores, 4), cores / 2);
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

} // namespace

HttpServer::Core::Core(const HttpOptions& o, std::vector<Route> given)
    : options(o), table(o.maxConnections, o.maxConnectionsPerAddress),
      workers(static_cast<size_t>(std::max(1, o.workers))),
      maxQueued(std::max(1, o.workers) * kQueuedPerWorker) {
    for (Route& r : given) add(std::move(r));
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int n = o.reactors > 0 ? o.reactors : defaultReactors(cores);
    for (int i = 0; i < n; ++i) reactors.push_back(std::make_unique<Reactor>());
    for (auto& r : reactors) acceptors.push_back(std::make_unique<Acceptor>(r->io.get_executor()));
    // A tick of an eighth of the shortest time-out, within 5–100 ms.
    auto shortest = std::min({o.requestTimeout, o.idleTimeout, o.writeTimeout, kLinger});
    sweepPeriod = std::clamp(shortest / 8, std::chrono::milliseconds(5), std::chrono::milliseconds(100));
    requestTicks = ticksFor(o.requestTimeout, sweepPeriod);
    idleTicks = ticksFor(o.idleTimeout, sweepPeriod);
    writeTicks = ticksFor(o.writeTimeout, sweepPeriod);
    lingerTicks = ticksFor(kLinger, sweepPeriod);
}

void HttpServer::Core::add(Route route) {
    if (route.logName.empty()) route.logName = route.prefix ? route.path + "*" : route.path;
    routes.push_back(std::move(route));
}

const Route* HttpServer::Core::find(const std::string& path) const {
    for (const auto& r : routes) {
        if (r.prefix ? path.compare(0, r.path.size(), r.path) == 0 : path == r.path) return &r;
    }
    return nullptr;
}

void HttpServer::Core::log(const std::string& peer, const std::string& client, std::string_view method,
                           const std::string& path, std::string_view kind, int status, size_t bytes,
                           std::optional<Clock::time_point> start) const {
    if (!options.accessLog) return;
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
    const Route* route = path.empty() ? nullptr : find(path);
    line += path.empty() ? std::string_view("-") : route ? std::string_view(route->logName) : "(other)";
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

} // namespace clutch::scores
