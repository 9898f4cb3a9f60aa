// The admin listener's routes (loopback only): the moderation commands, which the command line's
// `players … --server URL` posts here.
#pragma once

#include <vector>

#include "HttpServer.h"
#include "Metrics.h"
#include "Moderation.h"

namespace clutch::scores {

constexpr std::string_view kAdminPlayersPath = "/admin/players";
constexpr std::string_view kMetricsPath = "/metrics";

// POST /admin/players with a form: a0, a1, a2 the command's words ("hide", the public id, …),
// held=1 and top=N for a list. Answers the command's lines: 200 done, 404 no such player, 400 a
// bad command.
// GET /metrics: every metric in Prometheus text, when metrics is given.
std::vector<Route> adminRoutes(Moderation& moderation, Metrics* metrics = nullptr);

// The form the command line posts for a request.
std::string adminForm(const ModerationRequest& request);

} // namespace clutch::scores
