// The kept seqs.
#include "SeqCache.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace clutch::scores {

// Keeps seqs by packed id in a fixed hash table whose entries start out empty, as calloc's zeroes
// give seq 0. Lookup, insertion and removal each pick one bucket from the id and hold its stripe's
// mutex while they go through its four entries.
SeqCache::SeqCache(size_t capacity)
    : buckets_(std::bit_ceil(std::max<size_t>(kStripes, (capacity + kWays - 1) / kWays))),
      table_(static_cast<Bucket*>(std::calloc(buckets_, sizeof(Bucket)))) {
    if (!table_) throw std::bad_alloc();
}

SeqCache::~SeqCache() {
    std::free(table_);
}

size_t SeqCache::bucketOf(const PackedId& id) const {
    // The ids the server issues are random: their first bytes are hash enough.
    uint64_t h;
    std::memcpy(&h, id.data(), sizeof h);
    // buckets_ is a power of two, so the mask keeps the low bits: with 1024 buckets, 1027 gives
    // bucket 3.
    return static_cast<size_t>(h) & (buckets_ - 1);
}

std::optional<int64_t> SeqCache::find(std::string_view id) const {
    auto key = packedId(id);
    if (!key) return std::nullopt;
    size_t b = bucketOf(*key);
    std::lock_guard lock(stripes_[b % kStripes].mutex);
    for (const Entry& e : table_[b].entries)
        if (e.seq != 0 && e.id == *key) return e.seq;
    return std::nullopt;
}

void SeqCache::keep(std::string_view id, int64_t seq) {
    auto key = packedId(id);
    if (!key || seq == 0) return;
    size_t b = bucketOf(*key);
    Stripe& stripe = stripes_[b % kStripes];
    std::lock_guard lock(stripe.mutex);
    Entry* free = nullptr;
    for (Entry& e : table_[b].entries) {
        if (e.seq != 0 && e.id == *key) {
            e.seq = seq;
            return;
        }
        // The scan goes on past a free entry: forget can leave one ahead of the id's own, and
        // stopping here would store the id twice.
        if (e.seq == 0 && !free) free = &e;
    }
    // The counter wraps after 255, and 256 is a multiple of four, so the turn stays even.
    if (!free) free = &table_[b].entries[stripe.next++ % kWays];
    *free = {*key, seq};
}

void SeqCache::forget(std::string_view id) {
    auto key = packedId(id);
    if (!key) return;
    size_t b = bucketOf(*key);
    std::lock_guard lock(stripes_[b % kStripes].mutex);
    for (Entry& e : table_[b].entries)
        if (e.seq != 0 && e.id == *key) e.seq = 0;
}

size_t SeqCache::bytes() const {
    return buckets_ * sizeof(Bucket);
}

} // namespace clutch::scores
