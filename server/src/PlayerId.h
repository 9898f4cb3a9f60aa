// Fresh player ids from the operating system's cryptographic random source.
#pragma once

#include <string>

namespace clutch::scores {

// "ID_" followed by 128 random bits as 32 hex digits. Throws std::runtime_error if the random
// source fails: an id must never fall back to anything guessable.
std::string newPlayerId();

} // namespace clutch::scores
