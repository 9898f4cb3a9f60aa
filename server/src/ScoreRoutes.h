// The score server's own routes: the protocol endpoint the game posts to, and /healthz.
#pragma once

#include <string_view>
#include <vector>

#include "HttpServer.h"
#include "ScoreService.h"

namespace clutch::scores {

// The one path the game posts to.
constexpr std::string_view kProtocolPath = "/Shellquake/sq_player.php";
constexpr std::string_view kHealthPath = "/healthz";

// The protocol endpoint (POST) and /healthz (GET).
std::vector<Route> scoreRoutes(ScoreService& service);

} // namespace clutch::scores
