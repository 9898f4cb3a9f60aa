// The players in memory.
#include "PlayerDirectory.h"

#include <openssl/sha.h>

#include <charconv>
#include <cstring>
#include <mutex>

namespace clutch::scores {

namespace {

// Holds the players in fixed slots addressed by seq, with a hash index from packed id to seq and
// side maps for what does not fit a slot. Public methods take the shared mutex, exclusively to
// change and shared to read, and the private helpers rely on the caller holding it. A change finds
// or makes the slot, edits it, then brings the index, the side maps and the off-board map into
// line with it. The flags in a slot say which side maps have an entry for it, so flag and map must
// change together.
constexpr size_t kPublicBytes = 8;
constexpr size_t kNameInPlace = 30;
constexpr char kHex[] = "0123456789abcdef";
// The id index grows past this share of its entries in use.
constexpr double kMaxIndexLoad = 0.7;
constexpr size_t kFirstIndexSize = 1024;

enum Flag : uint8_t {
    kPresent = 1,
    kHeld = 2,
    kHidden = 4,
    kOtherId = 8,   // the id is in otherIdsBySeq_
    kLongName = 16, // the name is in longNames_
};

void appendHex(std::string& out, const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xf]);
    }
}

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

} // namespace

// The fields add up to 16 + 8 + 8 + 1 + 1 + 30 = 64 bytes, which the constructor asserts. An
// all-default slot has no kPresent flag and so counts as empty.
struct PlayerDirectory::Slot {
    std::array<uint8_t, kIdBytes> id{};
    std::array<uint8_t, kPublicBytes> publicId{};
    int64_t points = 0;
    uint8_t flags = 0;
    uint8_t nameLength = 0;
    std::array<char, kNameInPlace> name{};
};

PlayerDirectory::PlayerDirectory() : index_(kFirstIndexSize, 0) {
    static_assert(sizeof(Slot) == 64, "a player's slot is one cache line");
}

PlayerDirectory::~PlayerDirectory() = default;

PlayerDirectory::Slot* PlayerDirectory::slot(int64_t seq) const {
    // Seq 0 marks a free index entry, so it can never name a player.
    if (seq <= 0) return nullptr;
    auto at = static_cast<size_t>(seq);
    size_t block = at / kBlockSlots;
    if (block >= blocks_.size() || !blocks_[block]) return nullptr;
    Slot* s = &blocks_[block][at % kBlockSlots];
    return s->flags & kPresent ? s : nullptr;
}

// Blocks are made when a seq first falls in them: seq 65,536 is slot 0 of block 1. Growing blocks_
// moves only the pointers, so references to slots stay valid.
PlayerDirectory::Slot& PlayerDirectory::makeSlot(int64_t seq) {
    auto at = static_cast<size_t>(seq);
    size_t block = at / kBlockSlots;
    if (block >= blocks_.size()) blocks_.resize(block + 1);
    if (!blocks_[block]) blocks_[block] = std::make_unique<Slot[]>(kBlockSlots);
    return blocks_[block][at % kBlockSlots];
}

// Masking with size - 1 stands in for a modulo, which needs the index size to be a power of two:
// it starts at 1024 and only ever doubles.
size_t PlayerDirectory::probeStart(const std::array<uint8_t, kIdBytes>& id) const {
    uint64_t h = 0;
    std::memcpy(&h, id.data(), sizeof h);
    return static_cast<size_t>(mix(h)) & (index_.size() - 1);
}

void PlayerDirectory::indexInsert(int64_t seq, const std::array<uint8_t, kIdBytes>& id) {
    // Growing before the insert keeps free entries in the index, and the probe loops end only at a
    // free entry. At size 1024 the limit is 716.8, so the 717th entry doubles it.
    if (static_cast<double>(indexed_ + 1) > kMaxIndexLoad * static_cast<double>(index_.size())) indexGrow();
    size_t mask = index_.size() - 1;
    for (size_t i = probeStart(id);; i = (i + 1) & mask) {
        if (index_[i] == 0) {
            index_[i] = static_cast<uint32_t>(seq);
            ++indexed_;
            return;
        }
    }
}

void PlayerDirectory::indexGrow() {
    std::vector<uint32_t> old(index_.size() * 2, 0);
    // The larger index must be in place before the loop, because probeStart() takes its mask from
    // index_. The entries are only moved, so indexed_ stays as it is.
    old.swap(index_);
    size_t mask = index_.size() - 1;
    for (uint32_t seq : old) {
        if (seq == 0) continue;
        for (size_t i = probeStart(slot(seq)->id);; i = (i + 1) & mask)
            if (index_[i] == 0) {
                index_[i] = seq;
                break;
            }
    }
}

// Backward-shift deletion: the entries after the gap that could sit in it move up, so a look-up
// never stops early at it.
void PlayerDirectory::indexErase(int64_t seq, const std::array<uint8_t, kIdBytes>& id) {
    size_t mask = index_.size() - 1;
    size_t i = probeStart(id);
    while (index_[i] != static_cast<uint32_t>(seq)) {
        if (index_[i] == 0) return;
        i = (i + 1) & mask;
    }
    size_t gap = i;
    for (size_t j = (gap + 1) & mask; index_[j] != 0; j = (j + 1) & mask) {
        // With the gap at 3 and an entry at 4 whose home is 2, a look-up would stop at the gap, so
        // the entry moves into it. With home 4 it stays. The second half of the test is for runs
        // that wrap: gap 1022, j 1 and home 1023 stays too.
        size_t home = probeStart(slot(index_[j])->id);
        // The entry at j may fill the gap when its home is not within (gap, j].
        bool between = gap <= j ? (home > gap && home <= j) : (home > gap || home <= j);
        if (!between) {
            index_[gap] = index_[j];
            gap = j;
        }
    }
    index_[gap] = 0;
    --indexed_;
}

// Sets the name and the kLongName flag together, since nameOf() trusts the flag to say where the
// name is. The limit counts bytes, not characters: 30 bytes fit in place, 31 go to longNames_.
void PlayerDirectory::setName(int64_t seq, Slot& s, std::string_view name) {
    if (name.size() <= kNameInPlace) {
        if (s.flags & kLongName) longNames_.erase(seq);
        s.flags &= static_cast<uint8_t>(~kLongName);
        std::memcpy(s.name.data(), name.data(), name.size());
        s.nameLength = static_cast<uint8_t>(name.size());
    } else {
        longNames_[seq] = std::string(name);
        s.flags |= kLongName;
        s.nameLength = 0;
    }
}

// The view points into the slot or the map entry, so it may be used only while the lock is held
// and before the name changes.
std::string_view PlayerDirectory::nameOf(int64_t seq, const Slot& s) const {
    if (s.flags & kLongName) return longNames_.at(seq);
    return {s.name.data(), s.nameLength};
}

std::string PlayerDirectory::idOf(int64_t seq, const Slot& s) const {
    if (s.flags & kOtherId) return otherIdsBySeq_.at(seq);
    std::string id(kIdPrefix);
    appendHex(id, s.id.data(), s.id.size());
    return id;
}

// Call this after any change to the points or the two flags: offBoard_ has its own copy of the
// points, which would otherwise go stale.
void PlayerDirectory::noteOffBoard(int64_t seq, const Slot& s) {
    if (s.flags & (kHeld | kHidden))
        offBoard_[seq] = s.points;
    else
        offBoard_.erase(seq);
}

void PlayerDirectory::put(const Row& row) {
    if (row.seq <= 0) return;
    std::unique_lock lock(mutex_);
    // The old entry goes first, while its slot still has the old id to find it by in the index. It
    // also lowers players_, so replacing a player leaves the count unchanged.
    removeLocked(row.seq);
    Slot& s = makeSlot(row.seq);
    s = Slot{};
    s.flags = kPresent | (row.held ? kHeld : 0) | (row.hidden ? kHidden : 0);
    s.points = row.points;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(row.id.data()), row.id.size(), digest);
    std::memcpy(s.publicId.data(), digest, kPublicBytes);
    auto id = packedId(row.id);
    // Index entries are 32 bits wide, so a larger seq goes to the maps even when its id has the
    // packed form. The maps are keyed by the whole id text.
    if (id && row.seq <= int64_t{UINT32_MAX}) {
        s.id = *id;
        indexInsert(row.seq, *id);
    } else {
        s.flags |= kOtherId;
        otherIds_[row.id] = row.seq;
        otherIdsBySeq_[row.seq] = row.id;
    }
    setName(row.seq, s, row.name);
    noteOffBoard(row.seq, s);
    ++players_;
}

void PlayerDirectory::posted(int64_t seq, std::string_view name, int64_t points, bool held) {
    std::unique_lock lock(mutex_);
    Slot* s = slot(seq);
    if (!s) return;
    // Comparing first spares a long name that has not changed a new string.
    if (nameOf(seq, *s) != name) setName(seq, *s, name);
    s->points = points;
    s->flags = static_cast<uint8_t>(held ? s->flags | kHeld : s->flags & ~kHeld);
    noteOffBoard(seq, *s);
}

void PlayerDirectory::setHidden(int64_t seq, bool hidden) {
    std::unique_lock lock(mutex_);
    Slot* s = slot(seq);
    if (!s) return;
    s->flags = static_cast<uint8_t>(hidden ? s->flags | kHidden : s->flags & ~kHidden);
    noteOffBoard(seq, *s);
}

void PlayerDirectory::rename(int64_t seq, std::string_view name) {
    std::unique_lock lock(mutex_);
    if (Slot* s = slot(seq)) setName(seq, *s, name);
}

void PlayerDirectory::remove(int64_t seq) {
    std::unique_lock lock(mutex_);
    removeLocked(seq);
}

void PlayerDirectory::removeLocked(int64_t seq) {
    Slot* s = slot(seq);
    if (!s) return;
    if (s->flags & kOtherId) {
        otherIds_.erase(otherIdsBySeq_.at(seq));
        otherIdsBySeq_.erase(seq);
    } else {
        // This must come before the slot is cleared: erasing compares against the slot's id, and
        // slot() gives null for a slot without kPresent.
        indexErase(seq, s->id);
    }
    longNames_.erase(seq);
    offBoard_.erase(seq);
    *s = Slot{};
    --players_;
}

std::optional<PlayerKey> PlayerDirectory::find(std::string_view id) const {
    std::shared_lock lock(mutex_);
    if (auto key = packedId(id)) {
        size_t mask = index_.size() - 1;
        for (size_t i = probeStart(*key); index_[i] != 0; i = (i + 1) & mask) {
            const Slot* s = slot(index_[i]);
            if (s->id == *key) return PlayerKey{index_[i], s->points};
        }
    }
    // A packed id not found in the index still falls through to here, since its seq may have been
    // too large for the index. The empty check spares the usual miss the string built for the map
    // look-up.
    if (otherIds_.empty()) return std::nullopt;
    if (auto it = otherIds_.find(std::string(id)); it != otherIds_.end())
        return PlayerKey{it->second, slot(it->second)->points};
    return std::nullopt;
}

std::vector<BoardName> PlayerDirectory::names(const std::vector<int64_t>& seqs) const {
    std::vector<BoardName> out;
    std::shared_lock lock(mutex_);
    for (int64_t seq : seqs)
        if (const Slot* s = slot(seq)) {
            std::string pub(kIdPrefix);
            appendHex(pub, s->publicId.data(), s->publicId.size());
            out.push_back({seq, idOf(seq, *s), std::string(nameOf(seq, *s)), std::move(pub)});
        }
    return out;
}

void PlayerDirectory::appendRows(const std::vector<RankEntry>& rows, std::string& out) const {
    std::shared_lock lock(mutex_);
    for (const RankEntry& e : rows) {
        const Slot* s = slot(e.seq);
        if (!s) continue;
        out += kIdPrefix;
        appendHex(out, s->publicId.data(), s->publicId.size());
        out += ';';
        out += nameOf(e.seq, *s);
        out += ';';
        char digits[24];
        out.append(digits, std::to_chars(digits, digits + sizeof digits, e.points).ptr);
        out += ';';
    }
}

std::vector<PlayerKey> PlayerDirectory::offBoard() const {
    std::shared_lock lock(mutex_);
    std::vector<PlayerKey> out;
    out.reserve(offBoard_.size());
    for (const auto& [seq, points] : offBoard_) out.push_back({seq, points});
    return out;
}

size_t PlayerDirectory::size() const {
    std::shared_lock lock(mutex_);
    return players_;
}

size_t PlayerDirectory::bytes() const {
    std::shared_lock lock(mutex_);
    // A map entry: the node (key, value, next pointer, cached hash) and its bucket pointer.
    constexpr size_t kMapEntry = 48;
    size_t total = index_.size() * sizeof(uint32_t) + blocks_.capacity() * sizeof(void*);
    for (const auto& b : blocks_)
        if (b) total += kBlockSlots * sizeof(Slot);
    for (const auto& [seq, name] : longNames_) total += kMapEntry + name.capacity();
    // Counted twice because each such id is a string in both otherIds_ and otherIdsBySeq_.
    for (const auto& [seq, id] : otherIdsBySeq_) total += 2 * (kMapEntry + id.capacity());
    total += offBoard_.size() * kMapEntry;
    return total;
}

} // namespace clutch::scores
