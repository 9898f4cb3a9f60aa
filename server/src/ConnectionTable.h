// The connection table of the HTTP core: the open connections, counted per address and in all,
// and the idle ones to close first when a cap is reached.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace clutch::scores {

// What the table and a reactor know of a connection, whatever its stream.
class ConnectionBase {
  public:
    virtual ~ConnectionBase() = default;
    // From any thread: close it if it waits for a request, else once its reply is written.
    virtual void closeSoon() = 0;
    // On its reactor's thread, when its deadline has passed: ends what it waits on.
    virtual void expire() = 0;
    // Nanoseconds (steady clock) since it began to wait for a request; 0 while busy.
    std::atomic<int64_t> idleSince{0};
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

    // Admits a new connection from address, closing the oldest idle one when a cap is reached.
    // False: the cap is reached and nothing is idle.
    bool admit(const std::shared_ptr<ConnectionBase>& c);
    void remove(const ConnectionBase& c);
    size_t size();
    // Asks every connection to close (each once its reply, if any, is written).
    void closeAll();

  private:
    void release(const std::string& address);
    bool evictOldestIdle(const std::string* address);

    std::mutex mutex_;
    int maxTotal_, maxPerAddress_;
    uint64_t nextId_ = 0;
    std::unordered_map<uint64_t, std::weak_ptr<ConnectionBase>> entries_;
    std::unordered_map<std::string, int> perAddress_;
};

} // namespace clutch::scores
