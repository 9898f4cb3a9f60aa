// The registration rate limiter.
#include "RateLimiter.h"

#include <algorithm>

#include "Address.h"

namespace clutch::scores {

namespace {
constexpr double kSecondsPerMinute = 60.0;
// Past this many keys, those whose buckets have refilled are forgotten, so a flood of addresses
// cannot grow the map without bound.
constexpr size_t kMaxTracked = 100000;
// Below this part of the whole server's bucket, each active network gets its share of the rest.
constexpr double kSharedBelow = 0.5;
constexpr auto kActiveFor = std::chrono::minutes(1);
} // namespace

const char* refusalText(Limit limit) {
    switch (limit) {
    case Limit::Address:
        return "too many registrations from this address, try again later";
    case Limit::Network:
        return "too many registrations from this network, try again later";
    case Limit::Overall:
        return "too many registrations on this server just now, try again later";
    case Limit::FairShare:
        return "this network has had its share of registrations while the server is busy, try again later";
    case Limit::None:
        break;
    }
    return "";
}

// The list stays in time order because a touched network moves to its end. splice relinks the node
// without copying it, so the iterator kept in where_ stays valid.
void RateLimiter::ActiveNetworks::touch(const std::string& network, Clock::time_point now) {
    if (auto it = where_.find(network); it != where_.end()) {
        order_.splice(order_.end(), order_, it->second);
        it->second->first = now;
        return;
    }
    // At the cap the network quiet for longest makes room for the new one, so the list and the map
    // keep the same entries.
    if (where_.size() >= kMaxTracked) {
        where_.erase(order_.front().second);
        order_.pop_front();
    }
    order_.emplace_back(now, network);
    where_.emplace(network, std::prev(order_.end()));
}

// The oldest entry is at the front, so the loop can end at the first network still within
// kActiveFor.
size_t RateLimiter::ActiveNetworks::count(Clock::time_point now) {
    while (!order_.empty() && now - order_.front().first >= kActiveFor) {
        where_.erase(order_.front().second);
        order_.pop_front();
    }
    return where_.size();
}

// A limit of 20 a minute gives a burst of 20 and one token every three seconds, so an empty bucket
// is full again after a minute. A limit of 0 gives a burst of 0, which on() reads as no limit.
RateLimiter::Buckets::Buckets(int perMinute) : perSecond_(perMinute / kSecondsPerMinute), burst_(perMinute) {}

RateLimiter::Bucket& RateLimiter::Buckets::at(const std::string& key, Clock::time_point now) {
    // Forgetting comes before the look-up, as it may erase any entry, including the one about to
    // be returned.
    if (map_.size() >= kMaxTracked) forgetFull(now);
    auto [it, fresh] = map_.try_emplace(key, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        std::chrono::duration<double> elapsed = now - b.last;
        b.tokens = std::min(burst_, b.tokens + elapsed.count() * perSecond_);
        b.last = now;
    }
    return b;
}

void RateLimiter::Buckets::forgetFull(Clock::time_point now) {
    for (auto it = map_.begin(); it != map_.end();) {
        std::chrono::duration<double> elapsed = now - it->second.last;
        // A bucket that would be full by now behaves just as a new one does, so dropping it loses
        // nothing.
        if (it->second.tokens + elapsed.count() * perSecond_ >= burst_)
            it = map_.erase(it);
        else
            ++it;
    }
    // Under a flood from more keys than that, start afresh rather than grow.
    if (map_.size() >= kMaxTracked) map_.clear();
}

RateLimiter::RateLimiter(RegistrationLimits l)
    : addresses_(l.perAddress), networks_(l.perNetwork), overall_(l.overall) {}

Limit RateLimiter::take(const std::string& address) {
    auto now = Clock::now();
    std::lock_guard lock(mutex_);
    const std::string network = networkOf(address);
    Bucket* own = addresses_.on() ? &addresses_.at(address, now) : nullptr;
    Bucket* net = networks_.on() ? &networks_.at(network, now) : nullptr;
    Bucket* all = overall_.on() ? &overall_.at({}, now) : nullptr;
    // Every check comes before any token is taken, and the narrowest limit that is spent gives the
    // answer.
    if (own && own->tokens < 1.0) return Limit::Address;
    if (net && net->tokens < 1.0) return Limit::Network;
    if (all && all->tokens < 1.0) return Limit::Overall;
    if (all && net && all->tokens < overall_.burst() * kSharedBelow) {
        // The asking network counts as a sharer even before its first registration.
        const size_t sharing = active_.count(now) + (active_.has(network) ? 0 : 1);
        const double used = networks_.burst() - net->tokens;
        // With the default limits this starts below 1000 tokens: at 900 left and 10 networks
        // sharing, a network with 90 or more of its 100 tokens spent is refused. Its own refill
        // lowers that use again.
        if (used >= all->tokens / static_cast<double>(sharing)) return Limit::FairShare;
    }
    for (Bucket* b : {own, net, all})
        if (b) b->tokens -= 1.0;
    // Only an accepted registration marks a network active, so refused attempts do not shrink the
    // others' shares.
    if (net) active_.touch(network, now);
    return Limit::None;
}

} // namespace clutch::scores
