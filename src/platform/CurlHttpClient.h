// Form posts over libcurl on a worker thread. post() returns a handle at once; the outcome
// comes back through poll() on the game loop, so a slow or hung server never holds a step.
// Every request has a time-out, a reply larger than the limit is a failure, HTTPS peers are
// verified (an extra CA file may be named for a self-hosted server), redirects are not
// followed, and plain HTTP is refused unless the host is a loopback address or "localhost",
// and then sent only when the address actually connected is a loopback one.
#pragma once

#include "platform/Result.h"
#include "platform/Services.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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
    struct Job {
        RequestId id;
        std::string url, body;
    };
    void run();

    HttpSettings settings_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_; // a post got its outcome
    std::size_t outstanding_ = 0;     // posts whose outcome is not in done_ yet
    std::deque<Job> jobs_;
    std::vector<HttpReply> done_;
    bool stopping_ = false;
    void* multi_ = nullptr; // the curl multi handle, woken when a post arrives
    RequestId next_ = 1;
    std::thread worker_;
};

} // namespace clutch
