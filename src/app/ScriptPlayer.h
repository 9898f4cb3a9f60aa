// The script player that both drivers use: it reads a script file, and before each step hands
// the events due at that step on: inputs, dialog answers and sleeps to the session, keys to the
// World as the window would give them, dumps written at once, screenshots to the driver, which
// alone knows how to take one.
#pragma once

#include "app/Script.h"
#include "platform/Result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clutch {

class Session;

class ScriptPlayer {
  public:
    using Shoot = std::function<bool(const std::string& file)>;

    // Reads and parses the script; fails when it cannot be read or a line is bad.
    Status load(const std::string& file);
    bool empty() const { return events_.empty(); }
    std::int64_t lastStep() const { return events_.empty() ? 0 : events_.back().step; }

    // Plays every event due at `step`, in script order; false when a dump or a screenshot
    // failed (the others are played all the same).
    bool playDue(std::int64_t step, Session& session, const Shoot& shoot);

  private:
    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
};

} // namespace clutch
