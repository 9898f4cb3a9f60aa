// The connection table.
#include "ConnectionTable.h"

#include <algorithm>
#include <vector>

namespace clutch::scores {

ConnectionTable::ConnectionTable(int maxTotal, int maxPerAddress)
    : maxTotal_(std::max(1, maxTotal)), maxPerAddress_(std::max(1, maxPerAddress)) {}

bool ConnectionTable::admit(const std::shared_ptr<ConnectionBase>& c) {
    std::lock_guard lock(mutex_);
    int& fromAddress = perAddress_[c->address];
    if (fromAddress >= maxPerAddress_ && !evictOldestIdle(&c->address)) {
        if (fromAddress == 0) perAddress_.erase(c->address);
        return false;
    }
    if (static_cast<int>(entries_.size()) >= maxTotal_ && !evictOldestIdle(nullptr)) {
        if (fromAddress == 0) perAddress_.erase(c->address);
        return false;
    }
    c->id = ++nextId_;
    entries_.emplace(c->id, c);
    ++perAddress_[c->address];
    return true;
}

void ConnectionTable::remove(const ConnectionBase& c) {
    std::lock_guard lock(mutex_);
    if (entries_.erase(c.id)) release(c.address);
}

size_t ConnectionTable::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ConnectionTable::closeAll() {
    std::vector<std::shared_ptr<ConnectionBase>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, weak] : entries_)
            if (auto c = weak.lock()) all.push_back(std::move(c));
    }
    for (auto& c : all) c->closeSoon();
}

void ConnectionTable::release(const std::string& address) {
    auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

bool ConnectionTable::evictOldestIdle(const std::string* address) {
    std::shared_ptr<ConnectionBase> oldest;
    int64_t oldestSince = 0;
    for (auto& [id, weak] : entries_) {
        auto c = weak.lock();
        if (!c || (address && c->address != *address)) continue;
        int64_t since = c->idleSince.load(std::memory_order_relaxed);
        if (since != 0 && (!oldest || since < oldestSince)) {
            oldest = c;
            oldestSince = since;
        }
    }
    if (!oldest) return false;
    entries_.erase(oldest->id);
    release(oldest->address);
    oldest->closeSoon();
    return true;
}

} // namespace clutch::scores
