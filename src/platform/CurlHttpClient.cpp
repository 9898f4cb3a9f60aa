#include "platform/CurlHttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <chrono>
#include <map>
#include <memory>
#include <utility>

namespace clutch {

namespace {
constexpr long kIdleWaitMs = 50;
constexpr long kHttpOkFirst = 200, kHttpOkLast = 299;
constexpr std::uint32_t kLoopbackNet = 127; // the first byte of every IPv4 loopback address

struct Transfer {
    RequestId id = kNoRequest;
    CURL* easy = nullptr;
    std::string body; // kept alive for the transfer
    std::string reply;
    bool tooLarge = false;
    bool plainHttp = false; // set once connected: plain HTTP goes only to a loopback address
    std::size_t limit = 0;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
};

std::size_t collect(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * n;
    if (t->reply.size() + bytes > t->limit) {
        t->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->reply.append(data, bytes);
    return bytes;
}

// A literal loopback address: 127.0.0.0/8 or ::1 (with or without the brackets of a URL).
bool isLoopbackAddress(std::string host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == kLoopbackNet;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// The name only says where plain HTTP may go; the address connected decides (below).
bool isLoopbackName(const std::string& host) {
    return host == "localhost" || isLoopbackAddress(host);
}

// Called once the connection stands, before anything is sent: plain HTTP goes nowhere but to
// a loopback address, whatever the name resolved to.
int plainHttpOnlyToLoopback(void* user, char* connectedIp, char* /*localIp*/, int /*remotePort*/,
                            int /*localPort*/) {
    auto* t = static_cast<Transfer*>(user);
    char* scheme = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_SCHEME, &scheme);
    t->plainHttp = scheme && curl_strequal(scheme, "http");
    return !t->plainHttp || isLoopbackAddress(connectedIp) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}
} // namespace

Status urlAllowed(const std::string& url) {
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        curl_url_cleanup(u);
        return Failure{"not a URL"};
    }
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u, CURLUPART_HOST, &host, 0);
    const std::string s = scheme ? scheme : "", h = host ? host : "";
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(u);
    if (s == "https") return {};
    if (s == "http" && isLoopbackName(h)) return {};
    return Failure{s == "http" ? "plain http is only for a server on this machine; use https"
                               : "not an https URL"};
}

CurlHttpClient::CurlHttpClient(HttpSettings settings) : settings_(std::move(settings)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    worker_ = std::thread([this] { run(); });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    settled_.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    worker_.join();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

RequestId CurlHttpClient::post(const std::string& url, const std::string& body) {
    std::lock_guard lock(mutex_);
    const RequestId id = next_++;
    jobs_.push_back({id, url, body});
    ++outstanding_;
    wake_.notify_all();
    curl_multi_wakeup(static_cast<CURLM*>(multi_)); // a transfer under way may be waiting in curl_multi_poll
    return id;
}

std::vector<HttpReply> CurlHttpClient::poll() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

bool CurlHttpClient::settle(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return settled_.wait_for(lock, wait, [&] { return outstanding_ == 0 || stopping_; });
}

void CurlHttpClient::run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    auto finish = [&](HttpReply r) {
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(r));
            --outstanding_;
        }
        settled_.notify_all();
    };
    while (true) {
        std::deque<Job> fresh;
        {
            std::unique_lock lock(mutex_);
            if (running.empty()) wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            fresh.swap(jobs_);
        }
        for (auto& job : fresh) {
            if (const Status allowed = urlAllowed(job.url); !allowed) {
                finish({job.id, false, {}, allowed.message()});
                continue;
            }
            auto t = std::make_unique<Transfer>();
            t->id = job.id;
            t->body = std::move(job.body);
            t->limit = settings_.maxReplyBytes;
            t->easy = curl_easy_init();
            t->headers = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
            CURL* e = t->easy;
            curl_easy_setopt(e, CURLOPT_URL, job.url.c_str());
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.c_str());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t->body.size()));
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, settings_.totalTimeoutMs);
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
            if (!settings_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings_.caFile.c_str());
            for (const auto& entry : settings_.resolve)
                t->resolve = curl_slist_append(t->resolve, entry.c_str());
            if (t->resolve) curl_easy_setopt(e, CURLOPT_RESOLVE, t->resolve);
            curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, plainHttpOnlyToLoopback);
            curl_easy_setopt(e, CURLOPT_PREREQDATA, t.get());
            curl_multi_add_handle(multi, e);
            running.emplace(e, std::move(t));
        }
        int still = 0;
        curl_multi_perform(multi, &still);
        int queued = 0;
        while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
            if (m->msg != CURLMSG_DONE) continue;
            auto it = running.find(m->easy_handle);
            if (it == running.end()) continue;
            Transfer& t = *it->second;
            long status = 0;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
            HttpReply r;
            r.id = t.id;
            if (t.tooLarge) {
                r.error = "reply too large";
            } else if (m->data.result == CURLE_ABORTED_BY_CALLBACK && t.plainHttp) {
                r.error = "plain http to an address not on this machine";
            } else if (m->data.result != CURLE_OK) {
                r.error = curl_easy_strerror(m->data.result);
            } else if (status < kHttpOkFirst || status > kHttpOkLast) {
                r.error = "HTTP " + std::to_string(status);
            } else {
                r.ok = true;
                r.body = std::move(t.reply);
            }
            curl_multi_remove_handle(multi, t.easy);
            curl_easy_cleanup(t.easy);
            curl_slist_free_all(t.headers);
            curl_slist_free_all(t.resolve);
            running.erase(it);
            finish(std::move(r));
        }
        if (!running.empty()) curl_multi_poll(multi, nullptr, 0, kIdleWaitMs, nullptr);
    }
    for (auto& [e, t] : running) {
        curl_multi_remove_handle(multi, e);
        curl_easy_cleanup(e);
        curl_slist_free_all(t->headers);
        curl_slist_free_all(t->resolve);
    }
}

} // namespace clutch
