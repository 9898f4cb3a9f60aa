// The reactor's list of connections, its sweep and its loop.
#include "Reactor.h"

#include <pthread.h>

#include <boost/asio/post.hpp>

#include <algorithm>

namespace clutch::scores {

namespace {
thread_local Reactor* runningReactor = nullptr;
} // namespace

boost::asio::io_context* currentLoop() {
    return runningReactor ? &runningReactor->io : nullptr;
}

LoopLocal* loopLocal(const void* owner) {
    if (!runningReactor) return nullptr;
    for (auto& [o, local] : runningReactor->locals)
        if (o == owner) return local.get();
    return nullptr;
}

void keepOnLoop(const void* owner, std::unique_ptr<LoopLocal> local) {
    if (runningReactor) runningReactor->locals.emplace_back(owner, std::move(local));
}

void Reactor::deliver(std::function<void()> work) {
    {
        std::lock_guard lock(inboxMutex);
        inbox.push_back(std::move(work));
        if (inbox.size() > 1) return; // a drain is on its way
    }
    boost::asio::post(io, [this] {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(inboxMutex);
            now.swap(inbox);
        }
        for (auto& w : now) w();
    });
}

void Reactor::link(ConnectionBase& c) {
    c.prev = nullptr;
    c.next = first;
    if (first) first->prev = &c;
    first = &c;
    c.linked = true;
}

void Reactor::unlink(ConnectionBase& c) {
    if (!c.linked) return;
    (c.prev ? c.prev->next : first) = c.next;
    if (c.next) c.next->prev = c.prev;
    c.prev = c.next = nullptr;
    c.linked = false;
}

void Reactor::sweep() {
    ++tick;
    for (ConnectionBase* c = first; c;) {
        ConnectionBase* next = c->next; // expire() may unlink c, never another
        if (c->deadline != 0 && c->deadline <= tick) c->expire();
        c = next;
    }
}

void Reactor::startSweeping(std::chrono::milliseconds period) {
    sweeper.expires_after(period);
    sweeper.async_wait([this, period](boost::system::error_code ec) {
        if (ec) return;
        sweep();
        // From now, not from the planned expiry: a reactor that fell behind must not catch up
        // with ticks in quick succession, which would end time-outs early.
        startSweeping(period);
    });
}

// The polling after an event adapts to the load: a sleep that ended within busyPoll means that
// polling that long would have found the next event without a wake-up, so the next polling lasts
// twice as long (at most busyPoll); a longer sleep means the polling was spent for nothing, and the
// next lasts half as long. A loop whose connections keep it busy
// polls in full; one whose events come a millisecond apart hardly polls at all, and sleeps.
void Reactor::run(std::chrono::microseconds busyPoll) {
    pthread_setname_np(pthread_self(), "reactor");
    runningReactor = this;
    if (busyPoll.count() <= 0) return (void)io.run();
    constexpr std::chrono::microseconds kStep{1};
    std::chrono::nanoseconds polling = busyPoll;
    auto last = Clock::now();
    while (!io.stopped()) {
        if (io.poll() > 0) {
            last = Clock::now();
            continue;
        }
        auto now = Clock::now();
        if (now - last < polling) continue;
        io.run_one();
        last = Clock::now();
        if (last - now < busyPoll)
            polling = std::min<std::chrono::nanoseconds>(busyPoll, 2 * polling + kStep);
        else
            polling /= 2;
    }
}

uint64_t ticksFor(std::chrono::milliseconds timeout, std::chrono::milliseconds period) {
    return static_cast<uint64_t>((std::max<int64_t>(0, timeout.count()) + period.count() - 1) /
                                 period.count()) +
           1;
}

} // namespace clutch::scores
