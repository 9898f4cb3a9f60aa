// The metrics.
#include "Metrics.h"

#include <prometheus/text_serializer.h>

#include <sstream>

namespace clutch::scores {

namespace {

// From a tenth of a millisecond (a kept page) to a few seconds (a backend that went away).
const prometheus::Histogram::BucketBoundaries kRequestBuckets = {
    0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

// Finds the metric for these label values, adding it to the family on first use and remembering
// its address, which stays good because the family owns the metric. values must follow the order
// of names and be no fewer. extra goes on to the metric's constructor: the bucket boundaries for a
// histogram, nothing for a counter. The whole lookup runs under the mutex, so two threads asking
// first for the same labels get one metric.
template <class T>
T& at(std::mutex& mutex, std::map<std::vector<std::string>, T*>& cache, prometheus::Family<T>& family,
      const std::vector<std::string>& names, std::vector<std::string> values, auto... extra) {
    std::lock_guard lock(mutex);
    auto it = cache.find(values);
    if (it != cache.end()) return *it->second;
    prometheus::Labels labels;
    for (size_t i = 0; i < names.size(); ++i) labels[names[i]] = values[i];
    T& metric = family.Add(labels, extra...);
    cache.emplace(std::move(values), &metric);
    return metric;
}

} // namespace

// The registry owns the families registered here, so the plain pointers kept to them hold as long
// as registry_ does.
Metrics::Metrics() : registry_(std::make_shared<prometheus::Registry>()) {
    requests_.family = &prometheus::BuildCounter()
                            .Name("clutch_requests_total")
                            .Help("Requests answered, by route, message kind and status")
                            .Register(*registry_);
    latencies_.family = &prometheus::BuildHistogram()
                             .Name("clutch_request_duration_seconds")
                             .Help("Time from a request read in full to its reply, by route and kind")
                             .Register(*registry_);
    backendLatencies_.family = &prometheus::BuildHistogram()
                                    .Name("clutch_backend_call_duration_seconds")
                                    .Help("Calls to the database and to Redis, by operation")
                                    .Register(*registry_);
    cacheHits_ = &prometheus::BuildCounter()
                      .Name("clutch_cache_hits_total")
                      .Help("Replies served from the kept leaderboard pages and ranks")
                      .Register(*registry_);
}

prometheus::Counter& Metrics::counter(std::vector<std::string> values) {
    return at(requests_.mutex, requests_.byLabels, *requests_.family, {"route", "kind", "status"},
              std::move(values));
}

prometheus::Histogram& Metrics::latency(std::vector<std::string> values) {
    return at(latencies_.mutex, latencies_.byLabels, *latencies_.family, {"route", "kind"}, std::move(values),
              kRequestBuckets);
}

prometheus::Histogram& Metrics::backend(std::vector<std::string> values) {
    return at(backendLatencies_.mutex, backendLatencies_.byLabels, *backendLatencies_.family,
              {"backend", "operation"}, std::move(values), kRequestBuckets);
}

// One request feeds both the counter and the histogram, but the status labels only the counter. An
// empty kind becomes "-", so that the label still has a visible value.
void Metrics::request(std::string_view route, std::string_view kind, int status, Seconds took) {
    std::string k = kind.empty() ? "-" : std::string(kind);
    counter({std::string(route), k, std::to_string(status)}).Increment();
    latency({std::string(route), k}).Observe(took.count());
}

void Metrics::cacheHit(std::string_view kind) {
    // Add() hands back the existing counter when the labels are already known, so repeated hits
    // add to the same one.
    cacheHits_->Add({{"kind", std::string(kind)}}).Increment();
}

void Metrics::backendCall(std::string_view backendName, std::string_view operation, Seconds took) {
    backend({std::string(backendName), std::string(operation)}).Observe(took.count());
}

// A family is registered once under its name; a later call with the same name and other labels
// adds a series to it, and its help text goes unused. The reader is stored here and first called
// by text().
void Metrics::counterFrom(const std::string& name, const std::string& help, const prometheus::Labels& labels,
                          std::function<double()> read) {
    std::lock_guard lock(readsMutex_);
    auto& family = counterFamilies_[name];
    if (!family) family = &prometheus::BuildCounter().Name(name).Help(help).Register(*registry_);
    reads_.push_back({true, &family->Add(labels), nullptr, std::move(read)});
}

void Metrics::gaugeFrom(const std::string& name, const std::string& help, const prometheus::Labels& labels,
                        std::function<double()> read) {
    std::lock_guard lock(readsMutex_);
    auto& family = gaugeFamilies_[name];
    if (!family) family = &prometheus::BuildGauge().Name(name).Help(help).Register(*registry_);
    reads_.push_back({false, nullptr, &family->Add(labels), std::move(read)});
}

// Wraps whichever of the route's handlers are set, so that each answer is counted under the
// route's path. The wrappers keep a pointer to this object, which must therefore outlive the
// returned route.
Route Metrics::metered(Route route) {
    std::string name = route.path;
    Handler inner = std::move(route.handler);
    route.handler = [this, name, inner](const HttpRequest& req) {
        auto started = std::chrono::steady_clock::now();
        HttpResponse res = inner(req);
        request(name, res.kind, res.status, std::chrono::steady_clock::now() - started);
        return res;
    };
    if (route.deferred) {
        auto deferred = std::move(route.deferred);
        // The answer may come after this call has returned, so the start time travels inside the
        // callback, and the request is counted when that callback runs, just before the reply is
        // passed on.
        route.deferred = [this, name, deferred](const HttpRequest& req, Respond respond) {
            deferred(req, [this, name, respond = std::move(respond),
                           started = std::chrono::steady_clock::now()](HttpResponse res) {
                request(name, res.kind, res.status, std::chrono::steady_clock::now() - started);
                respond(std::move(res));
            });
        };
    }
    if (route.here) {
        auto here = std::move(route.here);
        route.here = [this, name, here](const HttpRequest& req, Respond& respond) {
            // respond is copied, not moved, so the caller's own callback is still usable after
            // this returns, whatever here answers. Calling the timed copy is what counts the
            // request; the returned value alone counts nothing.
            Respond timed = [this, name, respond,
                             started = std::chrono::steady_clock::now()](HttpResponse res) {
                request(name, res.kind, res.status, std::chrono::steady_clock::now() - started);
                respond(std::move(res));
            };
            return here(req, timed);
        };
    }
    if (route.quick) {
        auto quick = std::move(route.quick);
        route.quick = [this, name, quick](const HttpRequest& req) -> std::optional<HttpResponse> {
            auto started = std::chrono::steady_clock::now();
            auto res = quick(req);
            // An empty result means that no answer was given, so it is not counted.
            if (res) request(name, res->kind, res->status, std::chrono::steady_clock::now() - started);
            return res;
        };
    }
    return route;
}

// Brings the metrics read from elsewhere up to date, then serializes the whole registry. The
// readers run with readsMutex_ held, so a reader must not call counterFrom() or gaugeFrom(), which
// take the same mutex.
std::string Metrics::text() {
    {
        std::lock_guard lock(readsMutex_);
        for (auto& r : reads_) {
            double now = r.read();
            if (!r.counter) {
                r.g->Set(now);
            } else if (now > r.last) {
                // A Prometheus counter can be increased but not set, so the growth since the last
                // scrape is added: readings of 10 and then 14 add 10 and then 4. A reading at or
                // below the last one changes nothing. The lock keeps two scrapes at once from
                // adding the same growth twice.
                r.c->Increment(now - r.last);
                r.last = now;
            }
        }
    }
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}

} // namespace clutch::scores
