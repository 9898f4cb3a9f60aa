// The routes of the page handlers beside the protocol: the leaderboard page at /leaderboard and,
// when a web build is served, the game's files at /. They are plain request→response handlers;
// this is where they meet the HTTP core.
#pragma once

#include "HttpServer.h"
#include "ScoreService.h"

#include <vector>

namespace clutch::scores {

class WebFiles;
class LeaderboardPage;

// Added after the protocol's routes, so that the protocol path and /healthz come first; files may be null.
std::vector<Route> webRoutes(LeaderboardPage& page, const WebFiles* files);

// Every route of a score server, in order: the protocol's, then the web's (files may be null).
std::vector<Route> serverRoutes(ScoreService& service, LeaderboardPage& page, const WebFiles* files);

} // namespace clutch::scores
