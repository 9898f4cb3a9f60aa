// The World: owns every entity, the screen shown, the step counter, the two random engines,
// the game's global values (a part of the run, see below) and the platform services. It runs the game one
// fixed step at a time (60 per second) and draws it.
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
//   8. the save store writes every file that changed (see setSavingEachStep).
// Entities created during a step are found by find() at once, run their create() at once,
// and take part from the next step on. A game restart ends the step at once: no handler
// runs after the one that asked for it.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"
#include "platform/Random.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace clutch {

// The services are declared here only: a file that uses one includes its header.
class AdService;
class Canvas;
class ClipboardAndFolder;
class Clock;
class DebugLog;
class HttpClient;
class Overlay;
class Pictures;
class SaveStore;
class Sound;
class TextDialog;
struct GameState;
struct OperatorSettings;

constexpr double kStepsPerSecond = 60;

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

// What each screen holds: a builder per screen number that creates its entities. The table
// is the game's list of screens: a screen past its end cannot be switched to.
using ScreenBuilder = std::function<void(World&)>;
using ScreenTable = std::vector<ScreenBuilder>;

class World {
  public:
    static constexpr double kWidth = 720;
    static constexpr double kHeight = 1280;
    static constexpr double kDragThreshold = 10; // px a touch moves before it is a drag

    World(WorldServices services, ScreenTable screens, std::uint64_t seed);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Shows screen 0; call once before the first step.
    void start();
    void step();
    void draw(Canvas& c);

    // ---- entities
    template <class T> T& create(double x, double y, int layer) {
        auto owned = std::make_unique<T>();
        T& e = *owned;
        adopt(std::move(owned), x, y, layer);
        e.create();
        return e;
    }

    template <class T> T* find() const {
        for (const auto* list : {&entities_, &pending_})
            for (const auto& e : *list)
                if (!e->destroyed())
                    if (auto* t = dynamic_cast<T*>(e.get())) return t;
        return nullptr;
    }

    template <class T> std::vector<T*> findAll() const {
        std::vector<T*> out;
        for (const auto* list : {&entities_, &pending_})
            for (const auto& e : *list)
                if (!e->destroyed())
                    if (auto* t = dynamic_cast<T*>(e.get())) out.push_back(t);
        return out;
    }

    template <class T> int count() const { return static_cast<int>(findAll<T>().size()); }

    // Every live entity in creation order.
    std::vector<Entity*> entities() const;

    // ---- screens
    int screen() const { return screen_; }
    void switchScreen(int screen); // carried out at the end of the step
    void restart();                // discards everything, lasting entities too; then screen 0
    bool restartPending() const { return restartPending_; }

    // ---- input
    void input(const InputEvent& e); // queued for the next step
    void addOverlay(Overlay* o) { overlays_.push_back(o); }
    void removeOverlay(Overlay* o) { std::erase(overlays_, o); } // an entity that is one, as it goes

    // ---- state and services
    std::int64_t stepCount() const { return steps_; }
    // The number of the step being run, or -1 between steps.
    std::int64_t stepRunning() const { return inStep_ ? steps_ : -1; }
    // The game's global values (state/GameState.h, which defines these two).
    GameState& state();
    const GameState& state() const;
    Random& rules() { return rules_; }
    Random& looks() { return looks_; }
    SaveStore& store() { return *svc_.store; }
    const Clock& clock() const { return *svc_.clock; }
    DebugLog& log() { return *svc_.log; }
    const Pictures& pictures() const { return *svc_.pictures; }
    HttpClient& http() { return *svc_.http; }
    TextDialog& dialog() { return *svc_.dialog; }
    AdService& ads() { return *svc_.ads; }
    const OperatorSettings& operatorSettings() const { return *svc_.operatorSettings; }
    Sound& sound();                           // none given: silent
    ClipboardAndFolder& clipboardAndFolder(); // none given: no clipboard, no file
    double width() const { return kWidth; }

    // False when nothing will ever draw this World (a fast-forward): the look-only entities
    // (burst fragments, value and gem popups, coins) are then not made at all. They draw only
    // from the looks' random engine, so the rules' results are the same either way.
    void setDrawing(bool on) { drawing_ = on; }
    bool drawing() const { return drawing_; }
    // False when the store is to write only when asked (a fast-forward, whose saves are no
    // player's): the end of a step then writes nothing; a durable flush (the game's saves at a
    // hatch, a purchase, a close) still writes at once.
    void setSavingEachStep(bool on) { savingEachStep_ = on; }
    double height() const { return kHeight; }

    // ---- parts of the run
    // Objects of the game's rooms that last for one run, one of each type (the stat sheet):
    // part<T>() makes it, default-constructed, on first use; findPart<T>() is null until then.
    // A restart discards them with everything else. The runtime knows nothing of their types.
    template <class T> T& part() {
        auto& slot = parts_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    template <class T> T* findPart() const {
        const auto it = parts_.find(std::type_index(typeid(T)));
        return it == parts_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    // ---- the economy's rules
    // The numbers the game plays by, one section per room that has some (the egg's growth, the
    // drop odds, the species and upgrade tables): a type whose default values are the game's
    // own. economy<T>() is the section this World plays by: the one given to setEconomy, or
    // those defaults. Unlike the parts, a section outlasts a restart: it is how the World
    // plays, not what happened in it. The game gives none; the simulator gives changed copies.
    template <class T> const T& economy() const {
        if (economy_.empty()) return defaultEconomy<T>();
        const auto it = economy_.find(std::type_index(typeid(T)));
        return it == economy_.end() ? defaultEconomy<T>() : *static_cast<const T*>(it->second.get());
    }
    template <class T> void setEconomy(T section) {
        economy_[std::type_index(typeid(T))] = std::make_shared<const T>(std::move(section));
    }

  private:
    struct Pointer {
        double downX = 0, downY = 0;
        bool dragging = false;
        bool down = false; // went down on the screen shown
    };

    void adopt(std::unique_ptr<Entity> e, double x, double y, int layer);
    void showScreen(int screen);
    void doRestart();
    void handleInput(const InputEvent& e);
    void deliverKey(std::string_view name);
    // The layer of the frontmost shield over the point, or the lowest layer there is.
    int shieldFloor(double x, double y);
    template <class F> void each(F&& f); // live entities in creation order, stopping at a restart
    template <class T> static const T& defaultEconomy() {
        static const T defaults{};
        return defaults;
    }

    WorldServices svc_;
    ScreenTable screens_;
    GameState* state_ = nullptr; // the part<GameState>(), once state() has been asked for
    std::unordered_map<std::type_index, std::shared_ptr<void>> parts_;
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
