// The access log.
#include "AccessLog.h"

#include <chrono>
#include <stdexcept>

namespace clutch::scores {

namespace {
// Lines reach the file at most this late.
constexpr auto kFlushInterval = std::chrono::milliseconds(200);
// When the output cannot keep up, lines beyond this are counted and dropped instead of held.
constexpr size_t kMaxPendingBytes = size_t{4} << 20;
} // namespace

std::unique_ptr<AccessLog> AccessLog::open(const std::string& target) {
    if (target == "-") return std::unique_ptr<AccessLog>(new AccessLog(stderr, false));
    std::FILE* f = std::fopen(target.c_str(), "a");
    if (!f) throw std::runtime_error("cannot open the access log " + target);
    return std::unique_ptr<AccessLog>(new AccessLog(f, true));
}

AccessLog::AccessLog(std::FILE* out, bool owned) : out_(out), owned_(owned) {
    flusher_.start([this] { flushLoop(); });
}

AccessLog::~AccessLog() {
    flusher_.stop();
    if (owned_) std::fclose(out_);
}

void AccessLog::write(std::string_view line) {
    auto lock = flusher_.lock();
    if (pending_.size() + line.size() + 1 > kMaxPendingBytes) {
        ++dropped_;
        return;
    }
    pending_.append(line);
    pending_.push_back('\n');
}

void AccessLog::flushLoop() {
    std::string batch;
    auto lock = flusher_.lock();
    for (;;) {
        bool last = !flusher_.sleepFor(lock, kFlushInterval);
        batch.swap(pending_);
        size_t dropped = dropped_;
        dropped_ = 0;
        lock.unlock();
        if (dropped) batch += "access log: " + std::to_string(dropped) + " lines dropped\n";
        if (!batch.empty()) {
            std::fwrite(batch.data(), 1, batch.size(), out_);
            std::fflush(out_);
            batch.clear();
        }
        lock.lock();
        if (last) return;
    }
}

} // namespace clutch::scores
