// A reactor of the HTTP core: one thread's io_context and the connections it owns. Their
// time-outs are not timers of their own (re-armed at every phase, each a system call): each
// connection notes the tick by which its phase must end, and one sweep a tick ends those that
// are late.
#pragma once

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ConnectionTable.h"
#include "HttpServer.h"

namespace clutch::scores {

using Clock = std::chrono::steady_clock;
using tcp = boost::asio::ip::tcp;
using Executor = boost::asio::io_context::executor_type;
using Socket = boost::asio::basic_stream_socket<tcp, Executor>;
using TlsStream = boost::asio::ssl::stream<Socket>;
using Acceptor = boost::asio::basic_socket_acceptor<tcp, Executor>;
using Timer = boost::asio::basic_waitable_timer<Clock, boost::asio::wait_traits<Clock>, Executor>;

struct alignas(64) Reactor {
    // Before the io_context: the connections its queued handlers own unlink themselves as they go.
    ConnectionBase* first = nullptr;
    uint64_t tick = 1;
    // Its requests being handled or replies being written (counted here, not in one counter of
    // all reactors, whose cache line every request would take from the others).
    std::atomic<int> busy{0};
    // Work handed over from other threads (replies made elsewhere), run on this one's in order.
    // Waking a sleeping loop is a system call or two, so work handed over while some is waiting
    // already goes with it, without another wake-up.
    std::mutex inboxMutex;
    std::vector<std::function<void()>> inbox;
    boost::asio::io_context io{1};
    Timer sweeper{io.get_executor()};
    std::optional<boost::asio::executor_work_guard<Executor>> guard{io.get_executor()};
    // What routes keep on this loop (see LoopLocal), by owner; after io, so that it goes first.
    std::vector<std::pair<const void*, std::unique_ptr<LoopLocal>>> locals;

    // From any thread: runs work on this reactor's thread, soon.
    void deliver(std::function<void()> work);
    void link(ConnectionBase& c);
    void unlink(ConnectionBase& c);
    // One tick: the connections whose deadline has come are expired.
    void sweep();
    // Sweeps every period from now until the io_context stops.
    void startSweeping(std::chrono::milliseconds period);
    // Runs the io_context until it is stopped. After an event it keeps polling for up to busyPoll
    // before it sleeps in the kernel: under load the next request is then taken without a wake-up.
    // How long it polls follows how soon the events have been coming.
    void run(std::chrono::microseconds busyPoll);
};

// Ticks of the given period enough for a time-out of the given length, counted from any moment
// between two ticks: it ends at most two ticks late, never early.
uint64_t ticksFor(std::chrono::milliseconds timeout, std::chrono::milliseconds period);

} // namespace clutch::scores
