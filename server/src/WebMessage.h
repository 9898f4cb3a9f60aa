// One HTTP exchange as plain values, for the handlers that need nothing of the transport (the
// game's files, the leaderboard page): the HTTP layer fills a WebRequest and sends the
// WebResponse back as it is.
#pragma once

#include <memory>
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
    // When set, the body is this part of a shared buffer instead (a file held in memory, sent to
    // every client without a copy).
    std::shared_ptr<const std::string> sharedBody;
    size_t sharedOffset = 0, sharedLength = 0;

    std::string_view bodyText() const {
        return sharedBody ? std::string_view(*sharedBody).substr(sharedOffset, sharedLength)
                          : std::string_view(body);
    }

    // The first header of that name (names compare without case), or empty.
    std::string header(std::string_view name) const;
};

} // namespace clutch::scores
