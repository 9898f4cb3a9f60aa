// /leaderboard: the top 100 as an HTML page, for people who would rather look in a browser
// than in the game. Rows show the public id, never the player id; names are escaped; the page
// fits a phone's width and pages through the hundred with links, and links to the game when the
// same server serves it. A browser that has played the game keeps the last copy (web/sw.js).
#pragma once

#include "PublicBoard.h"
#include "WebMessage.h"

namespace clutch::scores {

constexpr std::string_view kLeaderboardPath = "/leaderboard";
constexpr int kLeaderboardTop = 100;
constexpr int kLeaderboardPageRows = 25;

class LeaderboardPage {
  public:
    // `linksGame`: the same server serves the game, and the page links to it.
    LeaderboardPage(Store& store, Ranking& ranking, bool linksGame = false)
        : store_(store), board_(store, ranking), linksGame_(linksGame) {}

    // GET /leaderboard?page=N (1-based; out of range shows the nearest page).
    WebResponse handle(const WebRequest& request);

  private:
    Store& store_;
    PublicBoard board_;
    bool linksGame_;
};

// Text made safe for HTML element content and quoted attribute values.
std::string escapeHtml(std::string_view text);

} // namespace clutch::scores
