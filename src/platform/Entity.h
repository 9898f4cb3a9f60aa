// An entity: anything of the game that stands on a screen, moves, draws or reacts to input.
// It has a position, a layer (higher is in front), a picture with a sub-image, scale, angle,
// colour and opacity, motion by speed and direction plus a constant acceleration, and
// numbered step timers. Every handler does nothing unless the entity overrides it.
//
// Entities are made and found only through their World's Stage (`world.create<oEgg>(x, y, layer)`,
// `world.find<oTabDinos>()`, platform/Stage.h). Destroying one takes effect at the end of the step, so an
// entity may destroy itself or another while the World walks its list.
#pragma once

#include "platform/Color.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace clutch {

class Canvas;
class Stage;
class World;
struct AdEvent;
struct DialogReply;
struct HttpReply;
struct Sprite;

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool empty() const { return right <= left || bottom <= top; }
};

// Each entity class names itself by its class name (oEgg, oPiggybank), for dumps and tests.
#define CLUTCH_ENTITY(Name)                                                                                  \
  public:                                                                                                    \
    static constexpr const char* kName = #Name;                                                              \
    const char* name() const override {                                                                      \
        return kName;                                                                                        \
    }

class Entity {
  public:
    static constexpr int kTimerCount = 12;

    virtual ~Entity() = default;
    virtual const char* name() const = 0;

    // ---- handlers
    virtual void create() {}
    virtual void step() {}
    virtual void draw(Canvas& c) { drawSelf(c); }
    virtual void screenStart(int /*screen*/) {}
    virtual void press(double /*x*/, double /*y*/) {}         // a touch going down on the picture
    virtual void pressAnywhere(double /*x*/, double /*y*/) {} // a touch going down anywhere
    virtual void tap(double /*x*/, double /*y*/) {}           // a touch released on the picture, not dragged
    virtual void dragStart(double /*x*/, double /*y*/) {}     // anywhere on the screen
    virtual void dragMove(double /*x*/, double /*y*/) {}
    virtual void releaseAnywhere(double /*x*/, double /*y*/) {} // a touch lifting, after its tap or drag move
    // A key pressed (SDL's name: "Escape", "Return", "Space", "1"); true when the entity used
    // it, and the key then goes to nobody behind it.
    virtual bool key(std::string_view /*name*/) { return false; }
    virtual void timer(int /*n*/) {}
    virtual void httpReply(const HttpReply&) {}
    virtual void dialogReply(const DialogReply&) {}
    virtual void adEvent(const AdEvent&) {}

    // ---- state the runtime reads and moves
    double x = 0, y = 0;
    int layer = 0;
    const Sprite* sprite = nullptr;
    int subimage = 0;
    double xscale = 1, yscale = 1;
    double angle = 0; // degrees, counter-clockwise
    Color color{};    // tint of the picture
    double alpha = 1;
    bool visible = true;
    double speed = 0, direction = 0;        // px per step, degrees (90 is straight up)
    double accel = 0, accelDirection = 270; // px per step per step, degrees
    bool lasting = false;                   // outlives screen changes (not a game restart)

    // ---- timers, counted in steps; a timer set to 0 or less is not armed. A timer set to n
    // fires in the n-th step after the one that set it.
    void setTimer(int n, double steps);
    int timerLeft(int n) const { return timers_[n]; }
    bool timerArmed(int n) const { return timers_[n] > 0; }
    void stopTimer(int n) {
        timers_[n] = -1;
        armed_ &= ~(1u << n);
    }

    void setSprite(std::string_view pictureName);
    void destroy() { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    Stage& world() const { return *world_; }
    std::uint64_t id() const { return id_; }

    // The picture's rectangle at the entity's position and scale (turning ignored).
    Box bbox() const;

    // Where the entity stands over the content behind it (a bar, a panel): a touch in this area
    // presses and taps only entities on its layer or in front of it. Empty: it hides nothing.
    virtual Box shieldArea() const { return {}; }

  protected:
    // The picture in its sub-image, scale, angle, tint and opacity; nothing without a picture.
    void drawSelf(Canvas& c) const;

  private:
    friend class Stage; // makes it
    friend class World; // runs its timers
    Stage* world_ = nullptr;
    std::uint64_t id_ = 0;
    bool destroyed_ = false;
    std::array<int, kTimerCount> timers_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The step in which each timer was set (-1: between steps), so that a timer set early in
    // a step does not also count that step down: set to n, it fires n steps later, whatever
    // part of the step set it.
    std::array<std::int64_t, kTimerCount> armedAt_{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // Bit n is set while timer n is armed: the World counts down only those.
    unsigned armed_ = 0;
};

} // namespace clutch
