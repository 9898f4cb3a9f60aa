// What the window's SDL events mean to the game: the left mouse button and up to fifteen
// fingers become pointer presses, moves and releases in logical pixels (pointer 0 is the
// mouse, 1..15 the fingers, each finger keeping its pointer from down to up), typed text and
// the backspace, enter and escape (or back) keys become the name dialog's events, and any
// other key going down becomes a key event named as SDL names it ("Space", "1"), which the
// game's entities may use (Escape closes the panel in front, Space presses the egg, 1 to 5
// switch tabs). A held key does not repeat, except the backspace. Everything else (a touch's
// copy as a mouse event, other buttons) means nothing.
#pragma once

#include "platform/Services.h"

#include <SDL.h>

#include <map>
#include <optional>

namespace clutch {

class WindowInput {
  public:
    static constexpr int kFingerPointers = 15;

    // The game's input event for an SDL event, or nothing.
    std::optional<InputEvent> translate(const SDL_Event& ev);
    // The game's input event for a key going down (scripts press keys by name through it).
    static std::optional<InputEvent> keyEvent(SDL_Keycode key);

  private:
    int slotFor(SDL_FingerID id, bool allocate);

    std::map<SDL_FingerID, int> fingers_; // finger -> pointer
};

} // namespace clutch
