// A small pool of database or Redis connections that reconnects by itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Store.h"

namespace clutch::scores {

// A request waits at most this long for a free connection before it is answered 503.
constexpr auto kPoolWait = std::chrono::milliseconds(1000);
// After a failed connect, requests fail at once for this long instead of each trying again.
constexpr auto kReconnectBackoff = std::chrono::milliseconds(200);

template <class Conn> class Pool {
  public:
    // connect opens one connection or throws Unavailable.
    using Connect = std::function<std::unique_ptr<Conn>()>;

    Pool(size_t size, Connect connect) : connect_(std::move(connect)), slots_(size) {
        for (size_t i = 0; i < size; ++i) idle_.push_back(i);
    }

    class Lease {
      public:
        Lease(Pool& pool, size_t slot) : pool_(&pool), slot_(slot) {}
        Lease(Lease&& other) noexcept : pool_(other.pool_), slot_(other.slot_), broken_(other.broken_) {
            other.pool_ = nullptr;
        }
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (pool_) pool_->release(slot_, broken_);
        }
        Conn& operator*() const { return *pool_->slots_[slot_]; }
        Conn* operator->() const { return pool_->slots_[slot_].get(); }
        // The connection failed: it is closed when the lease ends and reopened by a later one.
        void broken() { broken_ = true; }

      private:
        Pool* pool_;
        size_t slot_;
        bool broken_ = false;
    };

    Lease acquire() {
        size_t slot;
        {
            std::unique_lock lock(mutex_);
            if (!free_.wait_for(lock, kPoolWait, [this] { return !idle_.empty(); }))
                throw Unavailable("no free connection");
            slot = idle_.back();
            idle_.pop_back();
        }
        Lease lease(*this, slot);
        if (!slots_[slot]) {
            {
                std::lock_guard lock(mutex_);
                if (std::chrono::steady_clock::now() - lastFailure_ < kReconnectBackoff)
                    throw Unavailable("reconnecting");
            }
            try {
                slots_[slot] = connect_();
            } catch (...) {
                std::lock_guard lock(mutex_);
                lastFailure_ = std::chrono::steady_clock::now();
                throw;
            }
        }
        return lease;
    }

  private:
    void release(size_t slot, bool broken) {
        if (broken) slots_[slot].reset();
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(slot);
        }
        free_.notify_one();
    }

    Connect connect_;
    std::vector<std::unique_ptr<Conn>> slots_; // a slot is touched only by the lease that holds it
    std::vector<size_t> idle_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::chrono::steady_clock::time_point lastFailure_{};
};

} // namespace clutch::scores
