// What the window's SDL events mean to the game: the left mouse button and up to fifteen
// fingers become pointer presses, moves and releases in logical pixels (pointer 0 is the
// mouse, 1..15 the fingers, each finger keeping its pointer from down to up), typed text and
// the backspace, enter and back keys become the name dialog's events. Everything else (a
// touch's copy as a mouse event, other buttons and keys) means nothing.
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

  private:
    int slotFor(SDL_FingerID id, bool allocate);

    std::map<SDL_FingerID, int> fingers_; // finger -> pointer
};

} // namespace clutch
