// Every player's id, public id, name, points and whether the row is off the public board, in
// memory: a rank or a leaderboard page is answered without reading the database. The SQLite store
// keeps it, loaded at open and changed after each commit (it is the only writer of its file).
//
// Memory: 64 bytes a player (the id's 16 bytes, the public id's 8, the points, the flags and a name
// of up to 30 bytes in place) in blocks of 65,536, plus the id index's 4-byte entries at most 70 %
// full (4 / 0.7 to 4 / 0.35 bytes a player): 70–76 bytes a player. An id that is not "ID_" and 32
// lowercase hex digits (ids this server did not issue) and a name longer than 30 bytes are kept
// beside, at the cost of a small map entry each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "PackedId.h"
#include "Store.h"

namespace clutch::scores {

class PlayerDirectory {
  public:
    struct Row {
        int64_t seq = 0;
        std::string id;
        std::string name;
        int64_t points = 0;
        bool held = false;
        bool hidden = false;
    };

    PlayerDirectory();
    ~PlayerDirectory();
    PlayerDirectory(const PlayerDirectory&) = delete;
    PlayerDirectory& operator=(const PlayerDirectory&) = delete;

    // A new player, or one replaced whole (the load at open).
    void put(const Row& row);
    // A score post: name, points and whether the bound holds it.
    void posted(int64_t seq, std::string_view name, int64_t points, bool held);
    void setHidden(int64_t seq, bool hidden);
    void rename(int64_t seq, std::string_view name);
    void remove(int64_t seq);

    std::optional<PlayerKey> find(std::string_view id) const;
    // The ids, names and public ids of these players (unknown ones left out), in the order asked.
    std::vector<BoardName> names(const std::vector<int64_t>& seqs) const;
    // A leaderboard page's rows of these ranked players, "PUBLICID;NAME;POINTS;" each (a player it
    // does not have left out), appended without a copy of any player.
    void appendRows(const std::vector<RankEntry>& rows, std::string& out) const;
    // The players kept off the public board (held or hidden).
    std::vector<PlayerKey> offBoard() const;

    size_t size() const;
    // The memory it holds, in bytes.
    size_t bytes() const;

  private:
    struct Slot;
    static constexpr size_t kBlockSlots = 65536;

    Slot* slot(int64_t seq) const;
    Slot& makeSlot(int64_t seq);
    void setName(int64_t seq, Slot& s, std::string_view name);
    std::string_view nameOf(int64_t seq, const Slot& s) const;
    std::string idOf(int64_t seq, const Slot& s) const;
    void removeLocked(int64_t seq);
    void noteOffBoard(int64_t seq, const Slot& s);
    // The id index: open addressing, linear probing; each entry a seq, 0 for none.
    size_t probeStart(const std::array<uint8_t, 16>& id) const;
    void indexInsert(int64_t seq, const std::array<uint8_t, 16>& id);
    void indexErase(int64_t seq, const std::array<uint8_t, 16>& id);
    void indexGrow();

    mutable std::shared_mutex mutex_;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::vector<uint32_t> index_;
    size_t indexed_ = 0;
    size_t players_ = 0;
    std::unordered_map<std::string, int64_t> otherIds_;      // ids not in the packed form
    std::unordered_map<int64_t, std::string> otherIdsBySeq_; // the same, by seq
    std::unordered_map<int64_t, std::string> longNames_;
    std::unordered_map<int64_t, int64_t> offBoard_; // seq → points
};

} // namespace clutch::scores
