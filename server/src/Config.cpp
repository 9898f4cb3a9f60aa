// Settings from flags and the environment.
#include "Config.h"

#include "Address.h"
#include "HttpServer.h"

#include <charconv>
#include <set>
#include <thread>
#include <vector>

namespace clutch::scores {

namespace {

enum class Kind { Text, Number, Switch };

struct Option {
    const char* flag;
    const char* env;
    Kind kind;
    const char* arg;
    const char* help;
    std::string Config::*text = nullptr;
    int Config::*number = nullptr;
    bool Config::*on = nullptr;
};

// Every flag of the server, with its variable and what --help says of it.
constexpr Option kOptions[] = {
    {"--listen", "CLUTCH_SCORES_LISTEN", Kind::Text, "HOST:PORT",
     "address to serve on (default 127.0.0.1:8080); plain HTTP on loopback only", &Config::listen},
    {"--db", "CLUTCH_SCORES_DB", Kind::Text, "URL",
     "sqlite:PATH (default sqlite:clutch-scores.db) or postgres://USER:PASS@HOST:PORT/DB", &Config::db},
    {"--rank", "CLUTCH_SCORES_RANK", Kind::Text, "URL",
     "memory (default, SQLite only) or redis://[[USER]:PASS@]HOST[:PORT][/DB][?key=NAME]", &Config::rank},
    {"--tls-cert", "CLUTCH_SCORES_TLS_CERT", Kind::Text, "FILE", "PEM certificate chain: serve HTTPS",
     &Config::tlsCert},
    {"--tls-key", "CLUTCH_SCORES_TLS_KEY", Kind::Text, "FILE", "PEM private key of the certificate",
     &Config::tlsKey},
    {"--reactors", "CLUTCH_SCORES_REACTORS", Kind::Number, "N",
     "threads that own the connections (default 0: one for every two cores, at least 4 or one per core; "
     "with PostgreSQL one for every five cores, at least 2)",
     nullptr, &Config::reactors},
    {"--threads", "CLUTCH_SCORES_THREADS", Kind::Number, "N",
     "worker threads for the database work (default 0: two for every pool connection)", nullptr,
     &Config::threads},
    {"--header-limit", "CLUTCH_SCORES_HEADER_LIMIT", Kind::Number, "BYTES",
     "request line and headers at most (default 16384; more is answered 431)", nullptr, &Config::headerLimit},
    {"--body-limit", "CLUTCH_SCORES_BODY_LIMIT", Kind::Number, "BYTES",
     "request body at most (default 8192; more is answered 413)", nullptr, &Config::bodyLimit},
    {"--request-timeout", "CLUTCH_SCORES_REQUEST_TIMEOUT", Kind::Number, "SECONDS",
     "a whole request must arrive within this time of its first byte (default 5; else 408)", nullptr,
     &Config::requestTimeout},
    {"--idle-timeout", "CLUTCH_SCORES_IDLE_TIMEOUT", Kind::Number, "SECONDS",
     "a kept-alive connection with no request is closed after this (default 30)", nullptr,
     &Config::idleTimeout},
    {"--max-connections", "CLUTCH_SCORES_MAX_CONNECTIONS", Kind::Number, "N",
     "open connections at most (default 10000; the oldest idle one is closed for a new one)", nullptr,
     &Config::maxConnections},
    {"--max-connections-per-address", "CLUTCH_SCORES_MAX_CONNECTIONS_PER_ADDRESS", Kind::Number, "N",
     "open connections from one client address at most (default 256)", nullptr,
     &Config::maxConnectionsPerAddress},
    {"--connections", "CLUTCH_SCORES_CONNECTIONS", Kind::Number, "N",
     "database and Redis connections per pool (default 0: one for every core)", nullptr,
     &Config::connections},
    {"--rank-audit-interval", "CLUTCH_SCORES_RANK_AUDIT_INTERVAL", Kind::Number, "SECONDS",
     "how often every shared rank is compared with the database and repaired (default 3600; 0: never)",
     nullptr, &Config::rankAuditInterval},
    {"--register-limit", "CLUTCH_SCORES_REGISTER_LIMIT", Kind::Number, "N",
     "registrations a minute per client address (default 20; 0: no limit)", nullptr, &Config::registerLimit},
    {"--web", "CLUTCH_SCORES_WEB", Kind::Text, "DIR",
     "the game's web build (scripts/build-web) to serve at /", &Config::webDir},
    {"--web-limit", "CLUTCH_SCORES_WEB_LIMIT", Kind::Number, "BYTES",
     "the web folder's files in all at most, held in memory (default 67108864: 64 MiB)", nullptr,
     &Config::webLimit},
    {"--durability", "CLUTCH_SCORES_DURABILITY", Kind::Text, "full|normal",
     "full (default): a score is answered once its commit is on the disk; normal: once it is in "
     "SQLite's log, which a power cut can lose",
     &Config::durability},
    {"--access-log", "CLUTCH_SCORES_ACCESS_LOG", Kind::Text, "FILE",
     "'-' for standard error (default), 'off', or a file to append to", &Config::accessLog},
    {"--register-network-limit", "CLUTCH_SCORES_REGISTER_NETWORK_LIMIT", Kind::Number, "N",
     "registrations a minute per IPv4 /24 or IPv6 /64 (default 100)", nullptr, &Config::registerNetworkLimit},
    {"--register-overall-limit", "CLUTCH_SCORES_REGISTER_OVERALL_LIMIT", Kind::Number, "N",
     "registrations a minute for the whole server (default 2000)", nullptr, &Config::registerOverallLimit},
    {"--post-limit", "CLUTCH_SCORES_POST_LIMIT", Kind::Number, "N",
     "score posts a minute per player id, sustained; the same for cl, egg and ad (default 60; 0: none)",
     nullptr, &Config::postLimit},
    {"--post-burst", "CLUTCH_SCORES_POST_BURST", Kind::Number, "N",
     "posts of one kind one player may make at once after a quiet while (default 10)", nullptr,
     &Config::postBurst},
    {"--hold-factor", "CLUTCH_SCORES_HOLD_FACTOR", Kind::Number, "K",
     "a score post above K times the most the game allows for the account's age is held off the "
     "public board (default 10; 0: none is held)",
     nullptr, &Config::holdFactor},
    {"--admin-listen", "CLUTCH_SCORES_ADMIN_LISTEN", Kind::Text, "HOST:PORT",
     "serve the moderation commands here too (a loopback address only; default: none)", &Config::adminListen},
    {"--trusted-proxy", "CLUTCH_SCORES_TRUSTED_PROXY", Kind::Text, "CIDR[,CIDR…]",
     "proxies whose X-Forwarded-For is believed: the client is its right-most address that is not one",
     &Config::trustedProxies},
};

bool setValue(const Option& o, const std::string& value, Config& c, std::string& error) {
    switch (o.kind) {
    case Kind::Text:
        c.*o.text = value;
        return true;
    case Kind::Number: {
        int v = 0;
        auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
        if (ec != std::errc() || p != value.data() + value.size() || v < 0) {
            error = std::string(o.flag) + " wants a whole number";
            return false;
        }
        c.*o.number = v;
        return true;
    }
    case Kind::Switch:
        if (value == "1" || value == "true" || value == "yes") {
            c.*o.on = true;
        } else if (value == "0" || value == "false" || value == "no" || value.empty()) {
            c.*o.on = false;
        } else {
            error = std::string(o.env) + " wants true or false";
            return false;
        }
        return true;
    }
    return false;
}

// The players command's own flags (--held, --top N, --server URL) at argv[i], which moves past
// a value; an error, or empty.
std::string playersFlag(int argc, const char* const* argv, int& i, Config& c) {
    const std::string arg = argv[i];
    if (arg == "--held") {
        c.held = true;
        return {};
    }
    if (i + 1 >= argc) return arg + " needs a value";
    std::string value = argv[++i];
    if (arg == "--server") {
        c.server = value;
        return {};
    }
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), c.top);
    if (ec != std::errc() || p != value.data() + value.size() || c.top < 1)
        return "--top wants a whole number of at least 1";
    return {};
}

// Why the settings cannot be served with, or empty.
std::string checkConfig(const Config& c) {
    if (!parseListen(c.listen)) return "--listen wants HOST:PORT or [V6]:PORT";
    if (!c.adminListen.empty()) {
        auto admin = parseListen(c.adminListen);
        if (!admin) return "--admin-listen wants HOST:PORT or [V6]:PORT";
        if (!isLoopbackHost(admin->host))
            return "--admin-listen wants a loopback address (127.0.0.1, ::1): it has no other protection";
    }
    if (c.durability != "full" && c.durability != "normal") return "--durability wants full or normal";
    if (!c.trustedProxies.empty() && !parseCidrList(c.trustedProxies))
        return "--trusted-proxy wants address ranges such as 10.0.0.0/8,::1";
    struct AtLeastOne {
        const char* flag;
        int value;
    };
    if (c.threads < 0) return "--threads wants a whole number of at least 0";
    if (c.connections < 0) return "--connections wants a whole number of at least 0";
    for (auto [flag, value] : {AtLeastOne{"--header-limit", c.headerLimit},
                               {"--body-limit", c.bodyLimit},
                               {"--request-timeout", c.requestTimeout},
                               {"--idle-timeout", c.idleTimeout},
                               {"--post-burst", c.postBurst},
                               {"--max-connections", c.maxConnections},
                               {"--max-connections-per-address", c.maxConnectionsPerAddress}})
        if (value < 1) return std::string(flag) + " wants a whole number of at least 1";
    return {};
}

} // namespace

std::optional<ListenAddress> parseListen(const std::string& text) {
    ListenAddress a;
    std::string port;
    if (text.starts_with('[')) {
        auto close = text.find("]:");
        if (close == std::string::npos) return std::nullopt;
        a.host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon) return std::nullopt;
        a.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    constexpr int kMaxPort = 65535;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port);
    if (a.host.empty() || ec != std::errc() || p != port.data() + port.size() || a.port < 0 ||
        a.port > kMaxPort)
        return std::nullopt;
    return a;
}

std::string parseConfig(int argc, const char* const* argv, const EnvLookup& env, Config& c) {
    std::set<std::string> given;
    std::string error;
    bool commandSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            c.help = true;
            continue;
        }
        if (arg == "--version") {
            c.version = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            if (commandSeen && (c.command == "players" || c.command == "backup")) {
                c.args.push_back(arg);
                continue;
            }
            if (commandSeen || (arg != "serve" && arg != "rebuild-ranks" && arg != "verify-ranks" &&
                                arg != "players" && arg != "backup"))
                return "unknown command: " + arg;
            c.command = arg;
            commandSeen = true;
            continue;
        }
        if (c.command == "players" && (arg == "--held" || arg == "--top" || arg == "--server")) {
            error = playersFlag(argc, argv, i, c);
            if (!error.empty()) return error;
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const Option* found = nullptr;
        for (const auto& o : kOptions)
            if (name == o.flag) found = &o;
        if (!found) return "unknown option: " + name;
        if (found->kind == Kind::Switch) {
            if (inlineValue) return std::string(found->flag) + " takes no value";
            c.*found->on = true;
        } else {
            if (!inlineValue) {
                if (i + 1 >= argc) return std::string(found->flag) + " needs a value";
                value = argv[++i];
            }
            if (!setValue(*found, value, c, error)) return error;
        }
        given.insert(found->flag);
    }
    for (const auto& o : kOptions) {
        if (given.count(o.flag)) continue;
        if (const char* v = env(o.env)) {
            if (!setValue(o, v, c, error)) return error;
        }
    }
    return checkConfig(c);
}

int poolSize(const Config& c) {
    return c.connections > 0 ? c.connections
                             : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int workerThreads(const Config& c) {
    return c.threads > 0 ? c.threads : 2 * poolSize(c);
}

std::string usageText() {
    std::string out =
        "Usage: clutch-scores [serve | rebuild-ranks | verify-ranks] [options]\n"
        "       clutch-scores players list [--held] [--top N] | show ID | hide ID | unhide ID |\n"
        "                     rename ID NAME | delete ID   [--server URL | --db URL --rank URL]\n"
        "       clutch-scores backup FILE --db sqlite:PATH\n"
        "\n"
        "  serve          answer the game's score posts (default)\n"
        "  rebuild-ranks  rebuild the Redis rank set from the database, then exit\n"
        "  verify-ranks   compare the Redis rank set with the database; exit 1 if they differ\n"
        "  players        moderation by the public id the leaderboard shows: through a running\n"
        "                 instance's admin listener with --server http://HOST:PORT, else on the\n"
        "                 database of a stopped deployment (--db, --rank)\n"
        "  backup         copy a SQLite database to FILE while the server runs, then check the copy\n"
        "\n"
        "Options (each also read from the environment variable shown, when the flag is absent):\n";
    for (const auto& o : kOptions) {
        std::string left =
            std::string("  ") + o.flag + (o.kind == Kind::Switch ? "" : std::string(" ") + o.arg);
        out += left + "\n      " + o.help + "  [" + o.env + "]\n";
    }
    out += "  --help         this text\n  --version      the version\n";
    return out;
}

} // namespace clutch::scores
