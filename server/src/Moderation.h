// Moderation: what an operator does to players by the public id the leaderboard shows, from
// the command line (on a stopped deployment's database) or through a running instance's admin
// listener. Each change is written to the store's audit log and answered with one line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlausibilityBound.h"
#include "Store.h"

namespace clutch::scores {

struct ModerationRequest {
    std::vector<std::string> args; // list | show ID | hide ID | unhide ID | rename ID NAME | delete ID
    bool held = false;             // list: only the rows the plausibility bound holds
    int64_t top = 100;             // list: this many rows at most
};

struct ModerationResult {
    int status = 0;   // 0 done; 1 no such player (or an id two players share); 2 a bad request
    std::string text; // the lines to print
};

class Moderation {
  public:
    // changed is told of every change made: the player's seq and its points, or nothing when it
    // was deleted (so that ranks and kept pages follow). bound may be null (no "against the bound").
    using Changed = std::function<void(int64_t seq, std::optional<int64_t> points)>;
    Moderation(Store& store, const PlausibilityBound* bound, Changed changed);

    ModerationResult run(const ModerationRequest& request);

    static const char* usage();

  private:
    std::string describe(const PlayerDetails& p, bool againstBound) const;

    Store& store_;
    const PlausibilityBound* bound_;
    Changed changed_;
};

} // namespace clutch::scores
