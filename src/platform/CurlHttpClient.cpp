#include "platform/CurlHttpClient.h"

#include "platform/CurlHandles.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <clutch/BackgroundWorker.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <utility>

namespace clutch {

namespace {
constexpr long kIdleWaitMs = 50;
constexpr long kHttpOkFirst = 200, kHttpOkLast = 299;
constexpr std::uint32_t kLoopbackNet = 127; // the first byte of every IPv4 loopback address

// One post under way. It leaves the multi handle it was added to when it goes, before its easy
// handle is cleaned up.
struct Transfer {
    RequestId id = kNoRequest;
    CURLM* multi = nullptr; // set once added
    CurlEasyPtr easy;
    std::string body; // kept alive for the transfer
    std::string reply;
    bool tooLarge = false;
    bool plainHttp = false; // set once connected: plain HTTP goes only to a loopback address
    std::size_t limit = 0;
    CurlListPtr headers;
    CurlListPtr resolve;

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (multi) curl_multi_remove_handle(multi, easy.get());
    }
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
    curl_easy_getinfo(t->easy.get(), CURLINFO_SCHEME, &scheme);
    t->plainHttp = scheme && curl_strequal(scheme, "http");
    return !t->plainHttp || isLoopbackAddress(connectedIp) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}
// The options of one post: a form body, the time-outs, peers verified, no redirects, plain HTTP
// checked once connected.
void configure(Transfer& t, const std::string& url, const HttpSettings& settings) {
    CURL* e = t.easy.get();
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(t.body.size()));
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, settings.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, settings.caFile.c_str());
    if (t.resolve) curl_easy_setopt(e, CURLOPT_RESOLVE, t.resolve.get());
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, plainHttpOnlyToLoopback);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, &t);
}

// What a finished transfer comes to.
HttpReply outcome(Transfer& t, CURLcode result) {
    long status = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    HttpReply r;
    r.id = t.id;
    if (t.tooLarge) {
        r.error = "reply too large";
    } else if (result == CURLE_ABORTED_BY_CALLBACK && t.plainHttp) {
        r.error = "plain http to an address not on this machine";
    } else if (result != CURLE_OK) {
        r.error = curl_easy_strerror(result);
    } else if (status < kHttpOkFirst || status > kHttpOkLast) {
        r.error = "HTTP " + std::to_string(status);
    } else {
        r.ok = true;
        r.body = std::move(t.reply);
    }
    return r;
}

struct Job {
    RequestId id;
    std::string url, body;
};

} // namespace

Status urlAllowed(const std::string& url) {
    CurlUrlPtr u(curl_url());
    if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return Failure{"not a URL"};
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
    const CurlTextPtr ownedScheme(scheme), ownedHost(host);
    const std::string s = scheme ? scheme : "", h = host ? host : "";
    if (s == "https") return {};
    if (s == "http" && isLoopbackName(h)) return {};
    return Failure{s == "http" ? "plain http is only for a server on this machine; use https"
                               : "not an https URL"};
}

struct CurlHttpClient::Worker {
    explicit Worker(HttpSettings s) : settings(std::move(s)), multi(curl_multi_init()) {}

    CurlGlobal global; // first: curl is started before the multi handle and ended after it
    HttpSettings settings;
    CurlMultiPtr multi; // woken when a post arrives
    // Under the thread's lock:
    std::deque<Job> jobs;
    std::vector<HttpReply> done;
    std::size_t outstanding = 0; // posts whose outcome is not in done yet
    RequestId next = 1;
    std::condition_variable settled; // a post got its outcome (waited on with the thread's lock)
    // The thread's own: the transfers under way, by easy handle.
    std::map<CURL*, std::unique_ptr<Transfer>> running;
    BackgroundWorker thread; // last: stopped before what it uses goes

    void run();
    bool takeJobs(std::deque<Job>& fresh);
    void startTransfer(Job& job);
    void collectFinished();
    void finish(HttpReply r);
};

void CurlHttpClient::Worker::run() {
    std::deque<Job> fresh;
    while (takeJobs(fresh)) {
        for (auto& job : fresh) startTransfer(job);
        fresh.clear();
        int still = 0;
        curl_multi_perform(multi.get(), &still);
        collectFinished();
        if (!running.empty()) curl_multi_poll(multi.get(), nullptr, 0, kIdleWaitMs, nullptr);
    }
    running.clear();
}

// The posts that came since the last look; with nothing under way it waits for one. False: stop.
bool CurlHttpClient::Worker::takeJobs(std::deque<Job>& fresh) {
    auto lock = thread.lock();
    if (running.empty()) thread.wait(lock, [&] { return !jobs.empty(); });
    if (thread.stopping()) return false;
    fresh.swap(jobs);
    return true;
}

void CurlHttpClient::Worker::startTransfer(Job& job) {
    if (const Status allowed = urlAllowed(job.url); !allowed)
        return finish({job.id, false, {}, allowed.message()});
    auto t = std::make_unique<Transfer>();
    t->id = job.id;
    t->body = std::move(job.body);
    t->limit = settings.maxReplyBytes;
    t->easy.reset(curl_easy_init());
    append(t->headers, "Content-Type: application/x-www-form-urlencoded");
    for (const auto& entry : settings.resolve) append(t->resolve, entry.c_str());
    configure(*t, job.url, settings);
    curl_multi_add_handle(multi.get(), t->easy.get());
    t->multi = multi.get();
    CURL* key = t->easy.get();
    running.emplace(key, std::move(t));
}

void CurlHttpClient::Worker::collectFinished() {
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto it = running.find(m->easy_handle);
        if (it == running.end()) continue;
        HttpReply r = outcome(*it->second, m->data.result);
        running.erase(it);
        finish(std::move(r));
    }
}

void CurlHttpClient::Worker::finish(HttpReply r) {
    {
        auto lock = thread.lock();
        done.push_back(std::move(r));
        --outstanding;
    }
    settled.notify_all();
}

CurlHttpClient::CurlHttpClient(HttpSettings settings)
    : worker_(std::make_unique<Worker>(std::move(settings))) {
    worker_->thread.start([w = worker_.get()] { w->run(); });
}

CurlHttpClient::~CurlHttpClient() {
    Worker& w = *worker_;
    // A transfer under way may be waiting in curl_multi_poll; settle() wakes to see the stop.
    w.thread.stop([&w] {
        w.settled.notify_all();
        curl_multi_wakeup(w.multi.get());
    });
}

RequestId CurlHttpClient::post(const std::string& url, const std::string& body) {
    Worker& w = *worker_;
    auto lock = w.thread.lock();
    const RequestId id = w.next++;
    w.jobs.push_back({id, url, body});
    ++w.outstanding;
    w.thread.wake();
    curl_multi_wakeup(w.multi.get()); // a transfer under way may be waiting in curl_multi_poll
    return id;
}

std::vector<HttpReply> CurlHttpClient::poll() {
    auto lock = worker_->thread.lock();
    return std::exchange(worker_->done, {});
}

bool CurlHttpClient::settle(std::chrono::milliseconds wait) {
    Worker& w = *worker_;
    auto lock = w.thread.lock();
    return w.settled.wait_for(lock, wait, [&] { return w.outstanding == 0 || w.thread.stopping(); });
}

} // namespace clutch
