// The leaderboard rows' names by player (seq), kept between reads of the database by an instance
// that hears of every change to the players: each change is announced with the player it
// concerns, and that player's name is forgotten when the announcement arrives.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace clutch::scores {

class NameCache {
  public:
    // At most this many names are kept; then some are dropped to make room.
    explicit NameCache(size_t capacity);

    // What a read of names from the database takes before it is made: a name it read is kept
    // only if its player has not been announced since (and nothing was forgotten wholesale).
    struct Ticket {
        uint64_t epoch = 0;
        std::vector<uint64_t> versions; // the players' stripes', in the order of the seqs
    };
    Ticket ticket(const std::vector<int64_t>& seqs) const;
    // Keeps the row text ("PUBLICID;NAME;") of seqs[i], read under the ticket.
    void keep(const Ticket& ticket, const std::vector<int64_t>& seqs, size_t i, std::string row);
    // The kept row text of a player, if any.
    std::optional<std::string> find(int64_t seq) const;
    // The same appended to out, without a copy of its own; false (and out unchanged) when none is kept.
    bool appendTo(int64_t seq, std::string& out) const;

    // A player was announced: its name may have changed, or it may be gone.
    void forget(int64_t seq);
    // Anything may have changed (an announcement that names no player, announcements missed).
    void forgetAll();
    // Names kept now.
    size_t size() const;

  private:
    static constexpr size_t kStripes = 256;
    struct Stripe {
        mutable std::mutex mutex;
        uint64_t version = 0;
        std::unordered_map<int64_t, std::string> rows;
    };
    static size_t stripeOf(int64_t seq) { return static_cast<size_t>(seq) % kStripes; }
    size_t perStripe_;
    std::atomic<uint64_t> epoch_{0};
    std::array<Stripe, kStripes> stripes_;
};

} // namespace clutch::scores
