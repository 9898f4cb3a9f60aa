// The loop every driver runs, the window's, the browser's and the headless one: each
// iteration runs the steps that are due, each step with the script's events of that step
// first; and a run ends in one way, whatever ends it (the window closed, the steps asked for
// run, a signal): the game is saved as on a window close and the state dump is written.
//
// The window and the browser count real time into whole 1/60 s steps (StepClock); the
// headless driver runs one step per iteration, as fast as it goes, and waits before each step
// for every reply still outstanding and for the save's writer, so that the same inputs give
// the same run.
#pragma once

#include "app/ScriptPlayer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace clutch {

class Session;

// After a stall the game slows down rather than racing: at most this many steps a frame.
inline constexpr int kMaxCatchUpSteps = 5;

// Real time, in the ticks of a counter, as whole steps due.
class StepClock {
  public:
    StepClock(std::uint64_t ticksPerSecond, std::uint64_t nowTicks);
    // The steps due since the last call, at most kMaxCatchUpSteps; the time past those is
    // dropped when the cap is reached.
    int due(std::uint64_t nowTicks);

  private:
    std::uint64_t stepTicks_, last_, acc_ = 0;
};

class RunLoop {
  public:
    struct Setup {
        std::optional<std::int64_t> lastStep; // the run ends once this many steps have run
        bool waitForReplies = false;          // every reply the last step asked for arrives first
        std::function<bool()> stopAsked;      // checked before each step (and while waiting)
        ScriptPlayer::Shoot shoot;            // a screenshot the script asks for
    };
    // The script may be empty; it and the session outlive the loop.
    RunLoop(Session& session, ScriptPlayer& script, Setup setup);

    // One iteration: runs up to `due` steps, fewer when the run ends on the way; returns how
    // many ran. When the last step asked for has run, the script's events due after it (a
    // screenshot or a dump at the very end) are played.
    int iterate(int due);

    bool running() const { return running_; }
    void stop() { running_ = false; } // the window closed: no further step runs
    // False once a dump or a screenshot of the script failed.
    bool ok() const { return ok_; }

    // Ends the run: saves the game as on a window close and writes the state dump (when
    // `dumpFile` is not empty). False when something of the run failed.
    bool finish(const std::string& dumpFile);

  private:
    // Ends the run when the last step asked for has run; true when the run is over.
    bool endIfLast();
    bool waitForReplies();

    Session& session_;
    ScriptPlayer& script_;
    Setup setup_;
    bool running_ = true;
    bool ok_ = true;
};

} // namespace clutch
