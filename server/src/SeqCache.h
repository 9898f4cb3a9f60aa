// Players' seqs by id, kept between reads of the database. An id keeps its seq for as long as its
// player exists, and a deleted player's id is never issued again, so a kept seq is never wrong for
// a player that still exists; a deleted one shows as a player the rank set does not have, and is
// then looked for in the database (and forgotten here). Only ids in the form the server issues are
// kept: 24 bytes each (the packed id and the seq) in a table of fixed size, four to a bucket (a full
// bucket makes room for a new one in turn); its memory is taken as the buckets are first used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "PackedId.h"

namespace clutch::scores {

class SeqCache {
  public:
    // Room for about this many ids (rounded up to a power of two).
    explicit SeqCache(size_t capacity);
    ~SeqCache();
    SeqCache(const SeqCache&) = delete;
    SeqCache& operator=(const SeqCache&) = delete;

    std::optional<int64_t> find(std::string_view id) const;
    void keep(std::string_view id, int64_t seq);
    void forget(std::string_view id);
    // The most memory it takes, in bytes.
    size_t bytes() const;

  private:
    struct Entry {
        PackedId id;
        int64_t seq; // 0: none
    };
    static constexpr size_t kWays = 4;
    struct Bucket {
        std::array<Entry, kWays> entries;
    };
    static constexpr size_t kStripes = 1024;
    struct Stripe {
        std::mutex mutex;
        uint8_t next = 0; // where a full bucket of this stripe makes room next
    };
    size_t bucketOf(const PackedId& id) const;

    size_t buckets_;
    Bucket* table_; // calloc'd: a bucket's page is only taken once it is used
    mutable std::array<Stripe, kStripes> stripes_;
};

} // namespace clutch::scores
