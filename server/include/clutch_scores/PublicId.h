// The public id: what a leaderboard row shows in place of the player id.
#pragma once

#include <string>
#include <string_view>

namespace clutch::scores {

// "ID_" + the first 16 hex digits (lower case) of the SHA-256 of the player id.
// The player id authorises score posts, so only this one-way derivation of it is ever shown;
// a client finds its own leaderboard row by deriving the same from its own id.
std::string publicId(std::string_view playerId);

} // namespace clutch::scores
