// The connection table of the HTTP core: the open connections, counted per address and in all,
// and ordered by how useful each is, so that at a cap the one to close is found at once: the one
// that has gone longest without completing a request (a client that trickles and never finishes
// one goes before a kept-alive one that finished one a moment ago).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace clutch::scores {

// What the table and a reactor know of a connection, whatever its stream.
class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    // From any thread: close it if it waits for a request, else once its reply is written.
    virtual void closeSoon() = 0;
    // On its reactor's thread, when its deadline has passed: ends what it waits on.
    virtual void expire() = 0;
    // Nanoseconds (steady clock) when it was accepted or last completed a request (read one
    // whole), whichever is later. Written by its reactor without the table's lock.
    std::atomic<int64_t> progress{0};
    uint64_t id = 0;
    std::string address;

    // Owned by the connection's reactor (used on its thread only): the sweep tick by which the
    // current phase must end (0: none), and the links of the reactor's list of connections.
    uint64_t deadline = 0;
    ConnectionBase* prev = nullptr;
    ConnectionBase* next = nullptr;
    bool linked = false;
};

class ConnectionTable {
  public:
    ConnectionTable(int maxTotal, int maxPerAddress);

    // Admits a new connection (its progress set), closing the least useful one from its address
    // or in all when a cap is reached. False only when a cap is reached with nothing to close.
    bool admit(const std::shared_ptr<ConnectionBase>& c);
    void remove(const ConnectionBase& c);
    size_t size();
    // Asks every connection to close (each once its reply, if any, is written).
    void closeAll();
    // Connections a cap has cost so far (closed to make room, or refused with none to close): at
    // the cap of connections in all, and at the cap from one address.
    uint64_t capped() const { return capped_.load(std::memory_order_relaxed); }
    uint64_t cappedPerAddress() const { return cappedPerAddress_.load(std::memory_order_relaxed); }

  private:
    // (progress when last placed, id): the least useful first. A connection's progress only grows,
    // and a request completed does not take the table's lock: the order is brought up to date
    // only when a connection to close is looked for, by placing again the first ones whose
    // progress has moved on. Each completed request moves its connection at most once, so
    // finding the one to close costs O(log n) a connection, amortised.
    using Order = std::set<std::pair<int64_t, uint64_t>>;
    struct Entry {
        std::weak_ptr<ConnectionBase> conn;
        int64_t placed = 0;
        std::string address;
    };

    bool closeLeastUseful(Order& order);
    void erase(uint64_t id);
    void place(uint64_t id, Entry& e, int64_t progress);

    std::atomic<uint64_t> capped_{0}, cappedPerAddress_{0};
    std::mutex mutex_;
    int maxTotal_, maxPerAddress_;
    uint64_t nextId_ = 0;
    std::unordered_map<uint64_t, Entry> entries_;
    Order all_;
    std::unordered_map<std::string, Order> perAddress_;
};

} // namespace clutch::scores
