// A background thread its owner starts, wakes and stops: the thread, the lock that guards what the
// owner shares with it, its wake-up and its stop flag in one place, so that no owner writes the
// stop-and-join by hand. The game and the score server both use it.
//
//   worker_.start([this] { loop(); });          // once the members loop() uses stand
//   { auto lock = worker_.lock(); queue_.push_back(job); }
//   worker_.wake();
//   // in loop(): auto lock = worker_.lock();
//   //            while (worker_.wait(lock, [&] { return !queue_.empty(); })) { take the jobs }
//   worker_.stop();                             // before the members loop() uses go
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace clutch {

class BackgroundWorker {
  public:
    using Lock = std::unique_lock<std::mutex>;

    BackgroundWorker() = default;
    ~BackgroundWorker() { stop(); }
    BackgroundWorker(const BackgroundWorker&) = delete;
    BackgroundWorker& operator=(const BackgroundWorker&) = delete;

    // Runs body on a thread of its own until body returns. Once.
    void start(std::function<void()> body) { thread_ = std::thread(std::move(body)); }

    // Asks the thread to stop, wakes it, calls nudge (for a thread that may also sleep somewhere
    // else than in a wait here), and waits for it to end. From any thread but its own; again, it
    // does nothing.
    void stop(const std::function<void()>& nudge = {}) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (nudge) nudge();
        if (thread_.joinable()) thread_.join();
    }

    // The lock over what the owner shares with the thread.
    Lock lock() { return Lock(mutex_); }
    // Wakes the thread from a wait, with or without the lock.
    void wake() { wake_.notify_all(); }
    // With the lock held: whether stop() has been asked for.
    bool stopping() const { return stopping_; }

    // With the lock held: waits until ready() or a stop. True: ready, and no stop asked for.
    template <class Ready> bool wait(Lock& lock, Ready ready) {
        wake_.wait(lock, [&] { return stopping_ || ready(); });
        return !stopping_;
    }
    // As wait(), for at most timeout. True: ready or timed out, and no stop asked for.
    template <class Rep, class Period, class Ready>
    bool waitFor(Lock& lock, std::chrono::duration<Rep, Period> timeout, Ready ready) {
        wake_.wait_for(lock, timeout, [&] { return stopping_ || ready(); });
        return !stopping_;
    }
    // With the lock held: sleeps for timeout, or until a stop. True: no stop asked for.
    template <class Rep, class Period> bool sleepFor(Lock& lock, std::chrono::duration<Rep, Period> timeout) {
        return waitFor(lock, timeout, [] { return false; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace clutch
