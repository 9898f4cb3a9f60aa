// /leaderboard: the top 100 as an HTML page, for people who would rather look in a browser
// than in the game. Rows show the public id, never the player id; names are escaped; the page
// fits a phone's width and pages through the hundred with links.
#pragma once

#include "PublicBoard.h"
#include "WebMessage.h"

namespace clutch::scores {

constexpr std::string_view kLeaderboardPath = "/leaderboard";
constexpr int kLeaderboardTop = 100;
constexpr int kLeaderboardPageRows = 25;

class LeaderboardPage {
  public:
    LeaderboardPage(Store& store, Ranking& ranking) : store_(store), board_(store, ranking) {}

    // GET /leaderboard?page=N (1-based; out of range shows the nearest page).
    WebResponse handle(const WebRequest& request);

  private:
    Store& store_;
    PublicBoard board_;
};

// Text made safe for HTML element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

} // namespace clutch::scores
