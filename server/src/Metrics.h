// The server's metrics in Prometheus text (the admin listener's /metrics), through prometheus-cpp:
// requests by route, kind and status with their latencies, cache hits, rate-limit refusals, held
// posts, database and Redis call latencies, the rank keeper's repairs and rebuilds and the SQLite
// write-ahead log's size. Counts kept elsewhere (a limiter's refusals, the keeper's repairs) are
// read at each scrape.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "HttpServer.h"

namespace clutch::scores {

class Metrics {
  public:
    using Seconds = std::chrono::duration<double>;
    Metrics();

    // One request answered: its route (the path it was served by), its message kind ("" when it
    // has none), its status, and how long it took.
    void request(std::string_view route, std::string_view kind, int status, Seconds took);
    // A reply served from the kept pages or ranks (kind "lb" or "gr").
    void cacheHit(std::string_view kind);
    // One call to a backend ("database" or "redis") doing this operation.
    void backendCall(std::string_view backend, std::string_view operation, Seconds took);

    // A count kept elsewhere, read at each scrape: a counter (it only grows) or a gauge.
    void counterFrom(const std::string& name, const std::string& help, const prometheus::Labels& labels,
                     std::function<double()> read);
    void gaugeFrom(const std::string& name, const std::string& help, const prometheus::Labels& labels,
                   std::function<double()> read);

    // The same route, its requests counted and timed (its quick answers too).
    Route metered(Route route);

    // Every metric in the text format.
    std::string text();

  private:
    template <class T> struct Cached {
        prometheus::Family<T>* family = nullptr;
        std::mutex mutex;
        std::map<std::vector<std::string>, T*> byLabels;
    };
    prometheus::Counter& counter(std::vector<std::string> values);
    prometheus::Histogram& latency(std::vector<std::string> values);
    prometheus::Histogram& backend(std::vector<std::string> values);

    std::shared_ptr<prometheus::Registry> registry_;
    Cached<prometheus::Counter> requests_;
    Cached<prometheus::Histogram> latencies_;
    Cached<prometheus::Histogram> backendLatencies_;
    prometheus::Family<prometheus::Counter>* cacheHits_ = nullptr;

    struct Read {
        bool counter;
        prometheus::Counter* c = nullptr;
        prometheus::Gauge* g = nullptr;
        std::function<double()> read;
        double last = 0;
    };
    std::mutex readsMutex_;
    std::vector<Read> reads_;
    std::map<std::string, prometheus::Family<prometheus::Counter>*> counterFamilies_;
    std::map<std::string, prometheus::Family<prometheus::Gauge>*> gaugeFamilies_;
};

} // namespace clutch::scores
