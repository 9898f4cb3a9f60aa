// One HTTP exchange as plain values, for the handlers that need nothing of the transport (the
// game's files, the leaderboard page): the HTTP layer fills a WebRequest and sends the
// WebResponse back as it is.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clutch::scores {

struct WebRequest {
    std::string method; // "GET", "HEAD", ...
    std::string target; // path and query, as sent ("/leaderboard?page=2")
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (names compare without case), or empty.
    std::string header(std::string_view name) const;
    // The target's path without the query.
    std::string_view path() const;
    // The query's value for key, percent-decoded, or empty.
    std::string query(std::string_view key) const;
};

struct WebResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // for HEAD the body's length is still sent, the body is not

    // The first header of that name (names compare without case), or empty.
    std::string header(std::string_view name) const;
};

} // namespace clutch::scores
