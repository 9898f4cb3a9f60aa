// The kept names.
#include "NameCache.h"

#include <algorithm>

namespace clutch::scores {

// Keeps row texts by seq in stripes, each with its own mutex, map and version, so work on
// different stripes does not contend. A reader takes a ticket before its database read and hands
// it to keep(), which drops the row if the stripe's version or the epoch has moved on since. A
// forget() therefore also turns away rows of other seqs in its stripe: 5 and 261 share one, as 261
// % 256 = 5. The seqs given to keep() must be those of the ticket, in the same order.
NameCache::NameCache(size_t capacity) : perStripe_(std::max<size_t>(1, capacity / kStripes)) {}

NameCache::Ticket NameCache::ticket(const std::vector<int64_t>& seqs) const {
    Ticket t;
    t.epoch = epoch_.load(std::memory_order_acquire);
    t.versions.reserve(seqs.size());
    for (int64_t seq : seqs) {
        const Stripe& s = stripes_[stripeOf(seq)];
        std::lock_guard lock(s.mutex);
        t.versions.push_back(s.version);
    }
    return t;
}

void NameCache::keep(const Ticket& ticket, const std::vector<int64_t>& seqs, size_t i, std::string row) {
    Stripe& s = stripes_[stripeOf(seqs[i])];
    std::lock_guard lock(s.mutex);
    // Checked under the stripe's lock, which forget() takes too: an announcement either came
    // before (and the row is not kept) or comes after (and forgets it).
    if (s.version != ticket.versions[i] || epoch_.load(std::memory_order_acquire) != ticket.epoch) return;
    // A full stripe gives up whichever row its map lists first, not the oldest; a seq already kept
    // is overwritten and pushes nothing out.
    if (s.rows.size() >= perStripe_ && !s.rows.count(seqs[i])) s.rows.erase(s.rows.begin());
    s.rows[seqs[i]] = std::move(row);
}

std::optional<std::string> NameCache::find(int64_t seq) const {
    const Stripe& s = stripes_[stripeOf(seq)];
    std::lock_guard lock(s.mutex);
    auto it = s.rows.find(seq);
    if (it == s.rows.end()) return std::nullopt;
    return it->second;
}

bool NameCache::appendTo(int64_t seq, std::string& out) const {
    const Stripe& s = stripes_[stripeOf(seq)];
    std::lock_guard lock(s.mutex);
    auto it = s.rows.find(seq);
    if (it == s.rows.end()) return false;
    out += it->second;
    return true;
}

void NameCache::forget(int64_t seq) {
    Stripe& s = stripes_[stripeOf(seq)];
    std::lock_guard lock(s.mutex);
    ++s.version;
    s.rows.erase(seq);
}

void NameCache::forgetAll() {
    epoch_.fetch_add(1, std::memory_order_acq_rel);
    for (Stripe& s : stripes_) {
        std::lock_guard lock(s.mutex);
        ++s.version;
        s.rows.clear();
    }
}

size_t NameCache::size() const {
    size_t n = 0;
    for (const Stripe& s : stripes_) {
        std::lock_guard lock(s.mutex);
        n += s.rows.size();
    }
    return n;
}

} // namespace clutch::scores
