// The blocked order-statistic index.
#include "RankIndex.h"

#include <algorithm>
#include <bit>

namespace clutch::scores {

namespace {
// A block of this many entries is 8 KiB: moving it on insert costs about as much as a cache-friendly
// binary search, and a million entries make about two thousand blocks.
constexpr size_t kBlockEntries = 512;
constexpr size_t kMaxBlockEntries = 2 * kBlockEntries; // split above this
constexpr size_t kMinBlockEntries = kBlockEntries / 4; // merge with a neighbour below this

auto lessRank = [](const RankEntry& a, const RankEntry& b) { return ranksBefore(a, b); };
} // namespace

void RankIndex::assign(std::vector<RankEntry> entries) {
    std::sort(entries.begin(), entries.end(), lessRank);
    blocks_.clear();
    for (size_t at = 0; at < entries.size(); at += kBlockEntries) {
        size_t end = std::min(entries.size(), at + kBlockEntries);
        blocks_.emplace_back(entries.begin() + at, entries.begin() + end);
    }
    size_ = entries.size();
    rebuildTree();
}

size_t RankIndex::blockFor(const RankEntry& e) const {
    // The first block whose last entry does not rank before e; the last block when e ranks after all.
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (ranksBefore(blocks_[mid].back(), e))
            lo = mid + 1;
        else
            hi = mid;
    }
    return std::min(lo, blocks_.size() - 1);
}

void RankIndex::insert(const RankEntry& e) {
    if (blocks_.empty()) {
        blocks_.push_back({e});
        size_ = 1;
        rebuildTree();
        return;
    }
    size_t b = blockFor(e);
    auto& block = blocks_[b];
    block.insert(std::lower_bound(block.begin(), block.end(), e, lessRank), e);
    ++size_;
    if (block.size() > kMaxBlockEntries) {
        std::vector<RankEntry> upper(block.begin() + kBlockEntries, block.end());
        block.resize(kBlockEntries);
        block.shrink_to_fit();
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b) + 1, std::move(upper));
        rebuildTree();
    } else {
        treeAdd(b, 1);
    }
}

bool RankIndex::erase(const RankEntry& e) {
    if (blocks_.empty()) return false;
    size_t b = blockFor(e);
    auto& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), e, lessRank);
    if (it == block.end() || !(*it == e)) return false;
    block.erase(it);
    --size_;
    if (block.size() < kMinBlockEntries)
        afterShrink(b);
    else
        treeAdd(b, -1);
    return true;
}

void RankIndex::afterShrink(size_t b) {
    if (blocks_[b].empty()) {
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(b));
    } else if (blocks_.size() > 1) {
        // Merge with the following block (or the preceding one for the last), splitting again if too big.
        size_t first = b + 1 < blocks_.size() ? b : b - 1;
        auto& into = blocks_[first];
        auto& from = blocks_[first + 1];
        into.insert(into.end(), from.begin(), from.end());
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(first) + 1);
        if (into.size() > kMaxBlockEntries) {
            std::vector<RankEntry> upper(into.begin() + static_cast<ptrdiff_t>(into.size() / 2), into.end());
            into.resize(into.size() / 2);
            blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(first) + 1, std::move(upper));
        }
    }
    rebuildTree();
}

void RankIndex::rebuildTree() {
    tree_.assign(blocks_.size() + 1, 0);
    for (size_t i = 1; i <= blocks_.size(); ++i) {
        tree_[i] += static_cast<int64_t>(blocks_[i - 1].size());
        size_t parent = i + (i & (~i + 1));
        if (parent <= blocks_.size()) tree_[parent] += tree_[i];
    }
}

void RankIndex::treeAdd(size_t block, int64_t delta) {
    for (size_t i = block + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

size_t RankIndex::sizesBefore(size_t block) const {
    int64_t sum = 0;
    for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return static_cast<size_t>(sum);
}

void RankIndex::locate(size_t position, size_t& block, size_t& index) const {
    // Fenwick descent: the largest count of whole blocks whose sizes add up to at most position.
    size_t pos = 0;
    auto rest = static_cast<int64_t>(position);
    for (size_t step = std::bit_floor(blocks_.size()); step > 0; step >>= 1) {
        if (pos + step <= blocks_.size() && tree_[pos + step] <= rest) {
            pos += step;
            rest -= tree_[pos];
        }
    }
    block = pos;
    index = static_cast<size_t>(rest);
}

size_t RankIndex::countBefore(const RankEntry& e) const {
    if (blocks_.empty()) return 0;
    size_t b = blockFor(e);
    const auto& block = blocks_[b];
    return sizesBefore(b) +
           static_cast<size_t>(std::lower_bound(block.begin(), block.end(), e, lessRank) - block.begin());
}

std::vector<RankEntry> RankIndex::range(size_t offset, size_t count) const {
    std::vector<RankEntry> out;
    if (offset >= size_ || count == 0) return out;
    size_t b, i;
    locate(offset, b, i);
    out.reserve(std::min(count, size_ - offset));
    for (; b < blocks_.size() && out.size() < count; ++b, i = 0)
        for (; i < blocks_[b].size() && out.size() < count; ++i) out.push_back(blocks_[b][i]);
    return out;
}

} // namespace clutch::scores
