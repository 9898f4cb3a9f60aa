// The executable's settings: each one a flag, or an environment variable when the flag is absent.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace clutch::scores {

struct Config;

// The pools' size and the workers: what is given, else one connection for every core and two
// workers for every connection (a worker waits on the database and on Redis in turn, holding a
// connection of each pool only while it waits on that one).
int poolSize(const Config& c);
int workerThreads(const Config& c);

struct Config {
    std::string command = "serve"; // or "rebuild-ranks", "verify-ranks", "players"
    std::vector<std::string> args; // the words after "players" (list, show ID, …) or "backup" (FILE)
    bool held = false;             // players list --held
    int top = 100;                 // players list --top N
    std::string server;            // players … --server URL: a running instance's admin listener
    std::string adminListen;       // empty: no admin listener
    std::string listen = "127.0.0.1:8080";
    std::string db = "sqlite:clutch-scores.db";
    std::string rank; // empty: the in-process index (SQLite only)
    std::string tlsCert;
    std::string tlsKey;
    int reactors = 0; // 0: one for every two cores, at least 4 or one per core
    int threads = 0;  // 0: two for every pool connection
    int headerLimit = 16 * 1024;
    int bodyLimit = 8 * 1024;
    int requestTimeout = 5; // seconds
    int idleTimeout = 30;   // seconds
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 256;
    int connections = 0;             // 0: one for every core
    int rankAuditInterval = 3600;    // seconds between full comparisons of the shared ranks; 0: never
    int registerLimit = 20;          // registrations a minute per client address; 0: no limit at all
    int registerNetworkLimit = 100;  // a minute per IPv4 /24 or IPv6 /64
    int registerOverallLimit = 2000; // a minute for the whole server
    int postLimit = 60;              // score posts (and each other kind) a minute per player; 0: none
    int postBurst = 10;              // posts at once per player and kind
    int holdFactor = 10;             // a post above this many times the plausibility bound is held; 0: none
    std::string accessLog = "-";     // "-": standard error; "off"; or a file
    std::string trustedProxies;      // CIDR ranges, comma-separated
    std::string webDir;              // empty: no web build served
    int webLimit = 64 << 20;         // bytes: a larger web folder is refused at start
    std::string durability = "full"; // "full": a commit is synced before its answer; "normal"
    bool help = false;
    bool version = false;
};

struct ListenAddress {
    std::string host;
    int port = 0;
};

// HOST:PORT or [V6]:PORT.
std::optional<ListenAddress> parseListen(const std::string& text);

using EnvLookup = std::function<const char*(const char*)>;

// Fills config from argv, then the environment for what argv left unset. Returns the error, or empty.
std::string parseConfig(int argc, const char* const* argv, const EnvLookup& env, Config& config);

std::string usageText();

} // namespace clutch::scores
