// The connection table.
#include "ConnectionTable.h"

#include <algorithm>
#include <vector>

namespace clutch::scores {

// Keeps admitted connections in a map by id and in two kinds of ordered set, one over all and one
// per address, changed together under one mutex. Admission checks the address cap, then the total,
// evicting the stalest entry at a cap. Caps below 1 count as 1.
ConnectionTable::ConnectionTable(int maxTotal, int maxPerAddress)
    : maxTotal_(std::max(1, maxTotal)), maxPerAddress_(std::max(1, maxPerAddress)) {}

bool ConnectionTable::admit(const std::shared_ptr<ConnectionBase>& c) {
    std::lock_guard lock(mutex_);
    auto from = perAddress_.find(c->address);
    if (from != perAddress_.end() && static_cast<int>(from->second.size()) >= maxPerAddress_) {
        cappedPerAddress_.fetch_add(1, std::memory_order_relaxed);
        if (!closeLeastUseful(from->second)) return false;
    }
    // An eviction for the address cap has already freed a place here, so one admission closes at
    // most one connection.
    if (static_cast<int>(entries_.size()) >= maxTotal_) {
        capped_.fetch_add(1, std::memory_order_relaxed);
        if (!closeLeastUseful(all_)) return false;
    }
    // Ids start at 1, so removing a connection that was never admitted (id 0) finds nothing.
    c->id = ++nextId_;
    Entry& e = entries_[c->id];
    e.conn = c;
    e.address = c->address;
    place(c->id, e, c->progress.load(std::memory_order_relaxed));
    return true;
}

void ConnectionTable::remove(const ConnectionBase& c) {
    std::lock_guard lock(mutex_);
    erase(c.id);
}

size_t ConnectionTable::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void ConnectionTable::closeAll() {
    std::vector<std::shared_ptr<ConnectionBase>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, e] : entries_)
            if (auto c = e.conn.lock()) all.push_back(std::move(c));
    }
    // The mutex is released by now; the shared pointers keep each connection alive through its
    // call.
    for (auto& c : all) c->closeSoon();
}

// Puts the entry in both orders at its connection's progress (taking it out where it was).
void ConnectionTable::place(uint64_t id, Entry& e, int64_t progress) {
    Order& own = perAddress_[e.address];
    // The old key must go before placed changes, or it could no longer be found.
    all_.erase({e.placed, id});
    own.erase({e.placed, id});
    e.placed = progress;
    all_.emplace(progress, id);
    own.emplace(progress, id);
}

void ConnectionTable::erase(uint64_t id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    all_.erase({it->second.placed, id});
    auto own = perAddress_.find(it->second.address);
    if (own != perAddress_.end()) {
        own->second.erase({it->second.placed, id});
        if (own->second.empty()) perAddress_.erase(own);
    }
    entries_.erase(it);
}

bool ConnectionTable::closeLeastUseful(Order& order) {
    while (!order.empty()) {
        auto [placed, id] = *order.begin();
        Entry& e = entries_.at(id);
        auto c = e.conn.lock();
        if (!c) {
            // Going already: it leaves room as it is.
            erase(id);
            return true;
        }
        int64_t progress = c->progress.load(std::memory_order_relaxed);
        // With (5, 1) and (8, 2) in order and connection 1 now at 9, it moves to (9, 1) and
        // connection 2 is looked at next.
        if (progress != placed) {
            place(id, e, progress);
            continue;
        }
        // Out of the table at once (the cap counts it no more); the socket closes on its reactor.
        erase(id);
        c->closeSoon();
        // Erasing the last entry of an address destroys the set that order refers to, so order is
        // not touched again.
        return true;
    }
    return false;
}

} // namespace clutch::scores
