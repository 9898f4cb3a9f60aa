// The reactor's list of connections, its sweep and its loop.
#include "Reactor.h"

#include <algorithm>

namespace clutch::scores {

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

void Reactor::run(std::chrono::microseconds busyPoll) {
    if (busyPoll.count() <= 0) return (void)io.run();
    auto last = Clock::now();
    while (!io.stopped()) {
        if (io.poll() > 0) {
            last = Clock::now();
        } else if (Clock::now() - last >= busyPoll) {
            io.run_one();
            last = Clock::now();
        }
    }
}

uint64_t ticksFor(std::chrono::milliseconds timeout, std::chrono::milliseconds period) {
    return static_cast<uint64_t>((std::max<int64_t>(0, timeout.count()) + period.count() - 1) /
                                 period.count()) +
           1;
}

} // namespace clutch::scores
