// Where a Redis is, from its URL, and what is said to it by every connection first (AUTH,
// SELECT) and to announce a change of ranks.
#include "RedisRanking.h"

#include <charconv>

namespace clutch::scores {

// Peels the URL from its ends inwards: query, credentials, database, then host and port from what
// remains. Parts left out keep the defaults of RedisTarget, and a malformed part makes the whole
// result nullopt.
std::optional<RedisTarget> parseRedisUrl(const std::string& url) {
    constexpr std::string_view kScheme = "redis://";
    if (!std::string_view(url).starts_with(kScheme)) return std::nullopt;
    RedisTarget t;
    std::string rest = url.substr(kScheme.size());
    if (auto q = rest.find('?'); q != std::string::npos) {
        std::string query = rest.substr(q + 1);
        rest.resize(q);
        // 4 is the length of "key=", so a bare "?key=" is refused like any other query.
        if (!query.starts_with("key=") || query.size() == 4) return std::nullopt;
        t.key = query.substr(4);
    }
    // The last '@' ends the credentials, so a password may hold one: "u:p@ss@h" splits into
    // "u:p@ss" and "h".
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        std::string cred = rest.substr(0, at);
        rest = rest.substr(at + 1);
        auto colon = cred.find(':');
        if (colon == std::string::npos) {
            t.password = cred;
        } else {
            t.user = cred.substr(0, colon);
            t.password = cred.substr(colon + 1);
        }
    }
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest.resize(slash);
        if (!db.empty()) {
            auto [p, ec] = std::from_chars(db.data(), db.data() + db.size(), t.db);
            // from_chars stops at the first character that is no digit, so "3x" reads as 3 and is
            // caught only by p falling short of the end.
            if (ec != std::errc() || p != db.data() + db.size()) return std::nullopt;
        }
    }
    std::string host = rest, port;
    if (rest.starts_with('[')) {
        auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        // For "[::1]:6380" close is 4, so the host is "::1" without its brackets and after is
        // ":6380".
        host = rest.substr(1, close - 1);
        std::string after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') return std::nullopt;
        if (!after.empty()) port = after.substr(1);
    } else if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (!port.empty()) {
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), t.port);
        if (ec != std::errc() || p != port.data() + port.size()) return std::nullopt;
    }
    rest = host;
    if (!rest.empty()) t.host = rest;
    return t;
}

std::vector<std::vector<std::string>> RedisRanking::setupCommands(const RedisTarget& target) {
    std::vector<std::vector<std::string>> setup;
    // AUTH has to come before SELECT, which a server that demands a password refuses until then.
    if (!target.password.empty()) {
        if (target.user.empty())
            setup.push_back({"AUTH", target.password});
        else
            setup.push_back({"AUTH", target.user, target.password});
    }
    // A new connection starts in database 0, so that one needs no command.
    if (target.db != 0) setup.push_back({"SELECT", std::to_string(target.db)});
    return setup;
}

// With key "ranks" and seq 42 this is PUBLISH ranks:changed s42.
std::vector<std::string> RedisRanking::announcement(const RedisTarget& target, std::optional<int64_t> seq) {
    // "s" and the player's seq; anything else (as "1") is a change to any player.
    return {"PUBLISH", target.key + ":changed", seq ? "s" + std::to_string(*seq) : "1"};
}

} // namespace clutch::scores
