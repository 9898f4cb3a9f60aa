// What reaches entities from outside, once per step: input from the window or a script, and
// the replies of the services (an HTTP post, the text dialog, a rewarded video).
#pragma once

#include <cstdint>
#include <string>

namespace clutch {

using RequestId = std::uint64_t;
constexpr RequestId kNoRequest = 0;

struct HttpReply {
    RequestId id = kNoRequest;
    bool ok = false;   // a reply came (any HTTP 2xx); false: no reply, or a failure status
    std::string body;  // the reply text on success
    std::string error; // why it failed, for the log; never shown to the player
};

using DialogId = std::uint64_t;
constexpr DialogId kNoDialog = 0;

struct DialogReply {
    DialogId id = kNoDialog;
    bool confirmed = false;
    std::string text;
};

struct AdEvent {
    enum class Kind { Loaded, LoadFailed, Opened, Started, Watched, Closed };
    Kind kind = Kind::Loaded;
    int errorCode = 0;
};

// Input as the World receives it from the window or a script, in logical px.
// Confirm is the Return key and Cancel the Escape (or back) key; Key is any other key the game
// knows, named in `text` as SDL names it ("Space", "1").
struct InputEvent {
    enum class Kind { Down, Move, Up, Text, Backspace, Confirm, Cancel, Key };
    Kind kind = Kind::Down;
    int pointer = 0;
    double x = 0, y = 0;
    std::string text;
};

} // namespace clutch
