// The window's SDL events as the game's input events: which mean something, with which
// pointer and where.
#include "app/WindowInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

using namespace clutch;
using Kind = InputEvent::Kind;

namespace {

// The event starts zeroed, so fields not set here have known values. A which of 0 stands for an
// ordinary mouse; passing SDL_TOUCH_MOUSEID makes it the mouse event that SDL synthesises from a
// touch.
SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Unlike a button event, a motion event carries a bit mask of the buttons held down, so callers
// pass SDL_BUTTON_LMASK here and not SDL_BUTTON_LEFT.
SDL_Event mouseMotion(Uint32 state, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// SDL reports finger positions as fractions of the window from 0 to 1, not in pixels, so the
// translation has to scale them.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event text(const char* s) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // Copying at most one byte less than the array holds leaves the last zero of the cleared event
    // in place, so the text stays terminated even when a longer string is cut.
    std::strncpy(e.text.text, s, sizeof e.text.text - 1);
    return e;
}

// An empty expected value means that the event has to be ignored. The label goes into each failure
// message, as the cases share one loop.
struct Case {
    const char* what;
    SDL_Event event;
    std::optional<InputEvent> expected;
};

void expectSame(const std::optional<InputEvent>& got, const std::optional<InputEvent>& want,
                const char* what) {
    // Presence is compared first because the lines below dereference both values. A failed ASSERT
    // leaves this helper but not the calling test, so the remaining cases still run.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!want) return;
    EXPECT_EQ(got->kind, want->kind) << what;
    EXPECT_EQ(got->pointer, want->pointer) << what;
    EXPECT_DOUBLE_EQ(got->x, want->x) << what;
    EXPECT_DOUBLE_EQ(got->y, want->y) << what;
    EXPECT_EQ(got->text, want->text) << what;
}

TEST(WindowInput, MouseAndKeysMeanPointerZeroAndTheDialogsEvents) {
    // The copies that SDL makes of touches are dropped because the finger events already report
    // the same touch; accepting both would press twice. Of the held keys tried here, backspace
    // alone repeats, so holding it goes on deleting while enter and space act once.
    const Case cases[] = {
        {"left press", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200),
         InputEvent{Kind::Down, 0, 100, 200, {}}},
        {"left release", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 101, 202),
         InputEvent{Kind::Up, 0, 101, 202, {}}},
        {"right press", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 200), std::nullopt},
        {"a touch's copy as a mouse press",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2, SDL_TOUCH_MOUSEID), std::nullopt},
        {"a drag", mouseMotion(SDL_BUTTON_LMASK, 30, 40), InputEvent{Kind::Move, 0, 30, 40, {}}},
        {"a move with no button down", mouseMotion(0, 30, 40), std::nullopt},
        {"a touch's copy as a mouse move", mouseMotion(SDL_BUTTON_LMASK, 30, 40, SDL_TOUCH_MOUSEID),
         std::nullopt},
        {"typed text", text("Rex"), InputEvent{Kind::Text, 0, 0, 0, "Rex"}},
        {"backspace", key(SDLK_BACKSPACE), InputEvent{Kind::Backspace, 0, 0, 0, {}}},
        {"enter", key(SDLK_RETURN), InputEvent{Kind::Confirm, 0, 0, 0, {}}},
        {"keypad enter", key(SDLK_KP_ENTER), InputEvent{Kind::Confirm, 0, 0, 0, {}}},
        {"escape", key(SDLK_ESCAPE), InputEvent{Kind::Cancel, 0, 0, 0, {}}},
        {"the back key", key(SDLK_AC_BACK), InputEvent{Kind::Cancel, 0, 0, 0, {}}},
        {"space", key(SDLK_SPACE), InputEvent{Kind::Key, 0, 0, 0, "Space"}},
        {"a digit", key(SDLK_3), InputEvent{Kind::Key, 0, 0, 0, "3"}},
        {"another key, by its name", key(SDLK_a), InputEvent{Kind::Key, 0, 0, 0, "A"}},
        {"space held down", key(SDLK_SPACE, true), std::nullopt},
        {"enter held down", key(SDLK_RETURN, true), std::nullopt},
        {"backspace held down", key(SDLK_BACKSPACE, true), InputEvent{Kind::Backspace, 0, 0, 0, {}}},
    };
    for (const Case& c : cases) {
        // A new translator per case, so no case depends on the pointers or buttons of the one
        // before.
        WindowInput input;
        expectSame(input.translate(c.event), c.expected, c.what);
    }
}

TEST(WindowInput, EachFingerKeepsItsPointerFromDownToUpInLogicalPixels) {
    WindowInput input;
    // The sequence matters: pointers are handed out and given back as fingers come and go.
    const Case sequence[] = {
        {"first finger down", finger(SDL_FINGERDOWN, 70, 0.5f, 0.25f),
         InputEvent{Kind::Down, 1, 360, 320, {}}},
        {"second finger down", finger(SDL_FINGERDOWN, 71, 0.25f, 0.5f),
         InputEvent{Kind::Down, 2, 180, 640, {}}},
        {"first finger moves", finger(SDL_FINGERMOTION, 70, 0.75f, 0.75f),
         InputEvent{Kind::Move, 1, 540, 960, {}}},
        {"first finger up", finger(SDL_FINGERUP, 70, 0.75f, 0.75f), InputEvent{Kind::Up, 1, 540, 960, {}}},
        {"a finger never seen down moves", finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f), std::nullopt},
        {"the lifted finger moves again", finger(SDL_FINGERMOTION, 70, 0.5f, 0.5f), std::nullopt},
        {"a third finger takes the free pointer", finger(SDL_FINGERDOWN, 72, 0, 0),
         InputEvent{Kind::Down, 1, 0, 0, {}}},
        {"second finger up", finger(SDL_FINGERUP, 71, 1, 1), InputEvent{Kind::Up, 2, 720, 1280, {}}},
    };
    // One translator serves the whole sequence, since the later cases rest on which fingers the
    // earlier ones left down.
    for (const Case& c : sequence) expectSame(input.translate(c.event), c.expected, c.what);
}

TEST(WindowInput, AFingerPastTheLastPointerMeansNothing) {
    WindowInput input;
    // This takes up each finger pointer, so finger 100 finds none free. Its lift must be ignored
    // as well, or the game would see a release without a press.
    for (int f = 0; f < WindowInput::kFingerPointers; ++f)
        ASSERT_TRUE(input.translate(finger(SDL_FINGERDOWN, f, 0.5f, 0.5f)));
    EXPECT_FALSE(input.translate(finger(SDL_FINGERDOWN, 100, 0.5f, 0.5f)));
    EXPECT_FALSE(input.translate(finger(SDL_FINGERUP, 100, 0.5f, 0.5f)));
    // One lifted gives its pointer to the next.
    ASSERT_TRUE(input.translate(finger(SDL_FINGERUP, 4, 0.5f, 0.5f)));
    const auto next = input.translate(finger(SDL_FINGERDOWN, 100, 0.5f, 0.5f));
    ASSERT_TRUE(next);
    // Finger 4 was the fifth to go down and so held pointer 5, the one pointer that is free again.
    EXPECT_EQ(next->pointer, 5);
}

} // namespace
