// The leaderboard screen: one page of ten rows of the online leaderboard with the player's
// own row highlighted, and below it the player's own rank and points. Two arrows page by ten.
// The table is made once per visit and never cleared: rows a shorter page does not reach keep
// what the page before put there. A page reply is acted on only when it answers the latest
// page request.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"

#include <array>
#include <string>

namespace clutch {

class oLeaderboardMain final : public Entity {
    CLUTCH_ENTITY(oLeaderboardMain)
  public:
    static constexpr int kRows = 10;
    static constexpr double kHeaderY = 132, kRowHeight = 72;
    static constexpr double kArrowsY = 935, kOwnLineY = 1022;

    // Player id (public), name, score: every cell "0" until a page fills it.
    std::array<std::array<std::string, 3>, kRows> leaderboard;
    double offset = 0;
    double pagesize = kRows;
    int received = 0;
    std::string ownrank = "0", ownpoints = "0";
    int pageRequest = 0;
    RequestId lbPost = kNoRequest, grPost = kNoRequest;

    void create() override;
    void step() override;
    void httpReply(const HttpReply& r) override;
    void draw(Canvas& c) override;
};

// The back arrow (drawn as it is) and the forward arrow (drawn mirrored).
class oLeaderboardArrows final : public Entity {
    CLUTCH_ENTITY(oLeaderboardArrows)
  public:
    bool forward() const { return xscale < 0; }

    void create() override;
    void press(double x, double y) override;
};

} // namespace clutch
