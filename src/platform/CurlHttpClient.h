// Form posts over libcurl on a worker thread. post() returns a handle at once; the outcome
// comes back through poll() on the game loop, so a slow or hung server never holds a step.
// Every request has a time-out, a reply larger than the limit is a failure, HTTPS peers are
// verified (an extra CA file may be named for a self-hosted server), redirects are not
// followed, and plain HTTP is refused unless the host is a loopback address or "localhost",
// and then sent only when the address actually connected is a loopback one.
#pragma once

#include "platform/Result.h"
#include "platform/Services.h"

#include <memory>
#include <string>
#include <vector>

namespace clutch {

struct HttpSettings {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    std::size_t maxReplyBytes = 64 * 1024;
    std::string caFile; // empty: the system's certificates
    // "HOST:PORT:ADDRESS" entries that pin a name to an address instead of looking it up.
    std::vector<std::string> resolve;
};

// Whether the URL may be used: https anywhere, http only to a literal loopback address or
// "localhost" (a name that merely begins with "127." is not one).
Status urlAllowed(const std::string& url);

class CurlHttpClient final : public HttpClient {
  public:
    explicit CurlHttpClient(HttpSettings settings = {});
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    RequestId post(const std::string& url, const std::string& body) override;
    std::vector<HttpReply> poll() override;
    bool settle(std::chrono::milliseconds wait) override;

  private:
    // The worker thread, libcurl's handles and what the thread shares with the game loop.
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace clutch
