#include "app/RunLoop.h"

#include "app/Dump.h"
#include "app/Game.h"
#include "app/Session.h"
#include "platform/SaveStore.h"
#include "platform/World.h"

#include <chrono>
#include <cstdio>

namespace clutch {

namespace {
constexpr std::chrono::milliseconds kSettleSlice{5}; // how often a wait for replies looks for a stop
} // namespace

StepClock::StepClock(std::uint64_t ticksPerSecond, std::uint64_t nowTicks)
    : stepTicks_(static_cast<std::uint64_t>(static_cast<double>(ticksPerSecond) / kStepsPerSecond)),
      last_(nowTicks) {}

int StepClock::due(std::uint64_t nowTicks) {
    acc_ += nowTicks - last_;
    last_ = nowTicks;
    int steps = 0;
    while (acc_ >= stepTicks_ && steps < kMaxCatchUpSteps) {
        acc_ -= stepTicks_;
        ++steps;
    }
    if (steps == kMaxCatchUpSteps) acc_ = 0; // the time we could not catch up with
    return steps;
}

RunLoop::RunLoop(Session& session, ScriptPlayer& script, Setup setup)
    : session_(session), script_(script), setup_(std::move(setup)) {}

bool RunLoop::endIfLast() {
    World& w = session_.world();
    if (!running_ || !setup_.lastStep || w.stepCount() < *setup_.lastStep) return !running_;
    running_ = false;
    ok_ = script_.playDue(w.stepCount(), session_, setup_.shoot) && ok_; // at the very end
    return true;
}

bool RunLoop::waitForReplies() {
    // Every reply the last step asked for arrives in this one, and every write it handed to
    // the save store's writer is made, however loaded the machine is: the same inputs give the
    // same run (a failed save is told at the same step).
    session_.world().store().settle();
    while (!session_.world().http().settle(kSettleSlice))
        if (setup_.stopAsked && setup_.stopAsked()) return false;
    return true;
}

int RunLoop::iterate(int due) {
    World& w = session_.world();
    int ran = 0;
    for (; ran < due && !endIfLast(); ++ran) {
        if (setup_.stopAsked && setup_.stopAsked()) {
            running_ = false;
            break;
        }
        ok_ = script_.playDue(w.stepCount(), session_, setup_.shoot) && ok_;
        if (setup_.waitForReplies && !waitForReplies()) {
            running_ = false;
            break;
        }
        w.step();
        session_.advanceClock();
    }
    endIfLast();
    return ran;
}

bool RunLoop::finish(const std::string& dumpFile) {
    running_ = false;
    World& w = session_.world();
    suspendGame(w);
    if (!dumpFile.empty() && !writeDump(w, dumpFile)) {
        std::fprintf(stderr, "clutch: cannot write %s\n", dumpFile.c_str());
        ok_ = false;
    }
    return ok_;
}

} // namespace clutch
