// The World: owns every entity, the screen shown, the step counter, the two random engines,
// the game's global values (a part of the run) and the platform services. It runs the game one
// fixed step at a time (60 per second) and draws it. What entities and rules call is its Stage
// (platform/Stage.h); this header is for what makes a World and sets it up (the rig, the
// simulator, the World's own tests), and for how it keeps and runs things.
//
// One step, in this order:
//   1. input gathered since the last step: a touch going down is a press for every entity
//      whose picture lies under it (not only the front one) and a press-anywhere for every
//      entity; moving past a small threshold starts a drag (so does a release that far from
//      where the touch went down), further moves are drag moves (the release of a drag is
//      its last move); a release that did not drag is a tap for every entity under it. Where
//      a bar or panel stands over the content (its shield area), presses and taps reach only
//      what is on its layer or in front of it. After its tap or move, every release is a
//      release-anywhere for every entity. A key that no overlay takes goes to the entities
//      front to back (highest layer first, the newest first within a layer) until one uses it;
//   2. async replies (HTTP, dialog, advertising), each to every entity;
//   3. timers, entity by entity in creation order (a timer set to n fires n steps after
//      the step that set it, whichever part of that step set it);
//   4. each entity's step, in creation order;
//   5. motion: position += velocity, then velocity += acceleration;
//   6. removal of destroyed entities; entities created during the step join the list;
//   7. a queued screen switch or game restart is carried out;
//   8. the save store writes every file that changed (see setSavingEachStep); a store that
//      writes in the background hands the writes to its writer, and what came of them is
//      collected before the next step's input.
// Entities created during a step are found by find() at once, run their create() at once,
// and take part from the next step on. A game restart ends the step at once: no handler
// runs after the one that asked for it.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"
#include "platform/Random.h"
#include "platform/Stage.h"

#include <array>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace clutch {

struct WorldServices {
    SaveStore* store = nullptr;
    Clock* clock = nullptr;
    DebugLog* log = nullptr;
    Pictures* pictures = nullptr;
    HttpClient* http = nullptr;
    TextDialog* dialog = nullptr;
    AdService* ads = nullptr;
    OperatorSettings* operatorSettings = nullptr;
    Sound* sound = nullptr;                           // none: silent
    ClipboardAndFolder* clipboardAndFolder = nullptr; // none: no clipboard, no file
};

class World : public Stage {
  public:
    World(WorldServices services, ScreenTable screens, std::uint64_t seed);
    ~World();

    // See drawing() (platform/Stage.h).
    void setDrawing(bool on) { drawing_ = on; }
    // False when the store is to write only when asked (a fast-forward, whose saves are no
    // player's): the end of a step then writes nothing; a durable flush (the game's saves at a
    // hatch, a purchase, a close) still writes at once.
    void setSavingEachStep(bool on) { savingEachStep_ = on; }

    // The economy's section this World plays by (see Stage::economy): the game gives none;
    // the simulator gives changed copies.
    template <class T> void setEconomy(T section) {
        economy_[std::type_index(typeid(T))] = std::make_shared<const T>(std::move(section));
    }

  private:
    friend class Stage; // its functions are defined over these members (World.cpp)

    struct Pointer {
        double downX = 0, downY = 0;
        bool dragging = false;
        bool down = false; // went down on the screen shown
    };

    void runStep();
    void drawAll(Canvas& c);
    void showScreen(int screen);
    void doRestart();
    void handleInput(const InputEvent& e);
    void deliverKey(std::string_view name);
    // The layer of the frontmost shield over the point, or the lowest layer there is.
    int shieldFloor(double x, double y);
    template <class F> void each(F&& f); // live entities in creation order, stopping at a restart
    // Live entities in creation order, those created during this step last.
    template <class F> void eachLive(F&& f) const;

    WorldServices svc_;
    ScreenTable screens_;
    GameState* state_ = nullptr;               // the part<GameState>(), once state() has been asked for
    std::vector<std::shared_ptr<void>> parts_; // by Stage::partIndex; null: not made in this run
    std::unordered_map<std::type_index, std::shared_ptr<const void>> economy_;
    Random rules_, looks_;
    std::vector<std::unique_ptr<Entity>> entities_;
    std::vector<std::unique_ptr<Entity>> pending_;
    bool walking_ = false;
    bool inStep_ = false;
    std::uint64_t nextId_ = 1;
    std::int64_t steps_ = 0;
    int screen_ = 0;
    std::optional<int> pendingScreen_;
    bool restartPending_ = false;
    bool drawing_ = true;
    bool savingEachStep_ = true;
    std::vector<InputEvent> inputs_;
    std::array<Pointer, 16> pointers_{};
    std::vector<Overlay*> overlays_;
    std::vector<Entity*> drawOrder_;
};

} // namespace clutch
