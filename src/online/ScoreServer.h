// The game's side of the score server: every message as a form-encoded body with its fields
// in order, one post function to the configured endpoint, and the readers of the four reply
// forms (account reply, acknowledgement, leaderboard page, own rank).
#pragma once

#include "platform/Services.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clutch {

class Stage;

inline constexpr const char* kScorePath = "/Shellquake/sq_player.php?";

// "https://HOST[:PORT]" (or http on loopback) to the full endpoint URL.
std::string scoreEndpoint(std::string_view base);

// name=value pairs joined by "&", values percent-encoded, an empty value as "name=".
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);

namespace message {
std::string l(const std::string& pid);
std::string u(const std::string& pid, const std::string& name, double points);
std::string cl(const std::string& pid, double presses);
std::string egg(const std::string& pid, double hatched);
std::string ad(const std::string& pid);
std::string lb(double offset);
std::string gr(const std::string& pid);
std::string del(const std::string& pid); // the player's account deleted
} // namespace message

// Sends a message to the score server and returns the handle its reply will carry.
RequestId postScore(Stage& w, const std::string& body);

bool isAccountReply(std::string_view reply);    // begins with "ID_"
bool isAcknowledgement(std::string_view reply); // exactly "1"

struct LeaderboardRow {
    std::string id, name, score;
};
// Rows while the rest of the text holds a ";"; a field whose ";" is missing is empty.
std::vector<LeaderboardRow> parseLeaderboardPage(std::string_view reply);
// The rank before the first ";" and the points after it; nothing without a ";".
std::optional<std::pair<std::string, std::string>> parseOwnRank(std::string_view reply);

// The player id is the one secret that authorises score updates: logs show it masked.
std::string maskPlayerId(std::string_view pid);

} // namespace clutch
