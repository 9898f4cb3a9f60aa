/*
 * Turns one SDL event at a time into at most one game event. translate sorts events by type,
 * passes key presses on to keyEvent and asks slotFor which pointer a finger holds. The finger map
 * is the only state kept between calls, so a finger's down, motions and up must reach the same
 * object in that order.
 */
#include "app/WindowInput.h"

#include "platform/Stage.h"

namespace clutch {

int WindowInput::slotFor(SDL_FingerID id, bool allocate) {
    auto it = fingers_.find(id);
    if (it != fingers_.end()) return it->second;
    if (!allocate) return -1;
    // Takes the lowest free number: with 1 and 3 held, a new finger gets 2. The search starts at 1
    // because the mouse reports as 0.
    for (int s = 1; s <= kFingerPointers; ++s) {
        bool used = false;
        for (auto& [k, v] : fingers_) used = used || v == s;
        if (!used) return fingers_[id] = s;
    }
    return -1;
}

std::optional<InputEvent> WindowInput::keyEvent(SDL_Keycode key) {
    using Kind = InputEvent::Kind;
    switch (key) {
    case SDLK_BACKSPACE:
        return InputEvent{Kind::Backspace, 0, 0, 0, {}};
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return InputEvent{Kind::Confirm, 0, 0, 0, {}};
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return InputEvent{Kind::Cancel, 0, 0, 0, {}};
    default: {
        const char* name = SDL_GetKeyName(key);
        // SDL names a key it does not know with an empty string, so that is tested as well as
        // null.
        if (key == SDLK_UNKNOWN || !name || !*name) return std::nullopt;
        return InputEvent{Kind::Key, 0, 0, 0, name};
    }
    }
}

std::optional<InputEvent> WindowInput::translate(const SDL_Event& ev) {
    using Kind = InputEvent::Kind;
    switch (ev.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // Letting SDL's mouse copy of a touch through would make one tap press both pointer 0 and
        // the finger's own pointer.
        if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return std::nullopt;
        return InputEvent{ev.type == SDL_MOUSEBUTTONDOWN ? Kind::Down : Kind::Up,
                          0,
                          double(ev.button.x),
                          double(ev.button.y),
                          {}};
    case SDL_MOUSEMOTION:
        // Motion carries a mask of held buttons, so a hover without the left button gives no move.
        if (ev.motion.which == SDL_TOUCH_MOUSEID || !(ev.motion.state & SDL_BUTTON_LMASK))
            return std::nullopt;
        return InputEvent{Kind::Move, 0, double(ev.motion.x), double(ev.motion.y), {}};
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // With a logical size set, fingers arrive as fractions of the logical view.
        const int slot = slotFor(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
        // Reached by a finger pressed while all the pointers were taken, and by its later motions
        // and up.
        if (slot < 0) return std::nullopt;
        const auto kind = ev.type == SDL_FINGERDOWN ? Kind::Down
                          : ev.type == SDL_FINGERUP ? Kind::Up
                                                    : Kind::Move;
        // The slot was read above, so the release still carries its pointer while the number
        // becomes free for the next finger.
        if (ev.type == SDL_FINGERUP) fingers_.erase(ev.tfinger.fingerId);
        return InputEvent{kind, slot, ev.tfinger.x * Stage::kWidth, ev.tfinger.y * Stage::kHeight, {}};
    }
    case SDL_TEXTINPUT:
        return InputEvent{Kind::Text, 0, 0, 0, ev.text.text};
    case SDL_KEYDOWN:
        // A held key repeats only the Backspace, which takes letters off the name one by one.
        if (ev.key.repeat && ev.key.keysym.sym != SDLK_BACKSPACE) return std::nullopt;
        return keyEvent(ev.key.keysym.sym);
    default:
        return std::nullopt;
    }
}

} // namespace clutch
