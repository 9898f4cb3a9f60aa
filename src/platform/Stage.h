// The Stage: the World as its entities and the rules of the game's rooms reach it. Entities
// are made and found here (`world.create<oEgg>(x, y, layer)`, `world.find<oTabDinos>()`), the
// screen is switched, the parts of the run and the economy's sections are kept, and the
// services are handed out. Every World is a Stage; `Entity::world()` is its entity's Stage.
//
// This header holds no list and no member of the World: the templates below are thin casts
// over functions that World.cpp defines on the World's own lists (platform/World.h, with the
// order of one step), so a change to how the World keeps or runs things rebuilds only the few
// files that make or set up a World. Only what an entity or a rule calls belongs here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace clutch {

// The services are declared here only: a file that uses one includes its header.
class AdService;
class Canvas;
class ClipboardAndFolder;
class Clock;
class DebugLog;
class Entity;
class HttpClient;
class IniFile;
class Overlay;
class Pictures;
class Random;
class SaveStore;
class Sound;
class Stage;
class TextDialog;
class World;
struct GameState;
struct InputEvent;
struct OperatorSettings;

constexpr double kStepsPerSecond = 60;

// What each screen holds: a builder per screen number that creates its entities. The table
// is the game's list of screens: a screen past its end cannot be switched to.
using ScreenBuilder = std::function<void(Stage&)>;
using ScreenTable = std::vector<ScreenBuilder>;

class Stage {
  public:
    static constexpr double kWidth = 720;
    static constexpr double kHeight = 1280;
    static constexpr double kDragThreshold = 10; // px a touch moves before it is a drag

    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Shows screen 0; call once before the first step.
    void start();
    void step(); // one step, in the order platform/World.h gives
    void draw(Canvas& c);

    // ---- entities
    template <class T> T& create(double x, double y, int layer) {
        auto owned = std::make_unique<T>();
        T& e = *owned;
        adopt(std::move(owned), x, y, layer);
        e.create();
        return e;
    }

    // The first live entity of the type (or derived from it) in creation order, the ones
    // created during this step last; null when there is none.
    template <class T> T* find() const { return static_cast<T*>(findFirst(&isA<T>)); }

    template <class T> std::vector<T*> findAll() const {
        std::vector<T*> out;
        eachOf(
            &isA<T>,
            [](Entity& e, void* list) {
                static_cast<std::vector<T*>*>(list)->push_back(static_cast<T*>(&e));
            },
            &out);
        return out;
    }

    template <class T> int count() const { return countOf(&isA<T>); }

    // Every live entity in creation order.
    std::vector<Entity*> entities() const;

    // ---- screens
    int screen() const;
    void switchScreen(int screen); // carried out at the end of the step
    void restart();                // discards everything, lasting entities too; then screen 0
    bool restartPending() const;

    // ---- input
    void input(const InputEvent& e); // queued for the next step
    void addOverlay(Overlay* o);
    void removeOverlay(Overlay* o); // an entity that is one, as it goes

    // ---- state and services
    std::int64_t stepCount() const;
    // The number of the step being run, or -1 between steps.
    std::int64_t stepRunning() const;
    // The game's global values (state/GameState.h, which defines these two).
    GameState& state();
    const GameState& state() const;
    Random& rules();
    Random& looks();
    SaveStore& store();
    // One save file's values (store().file(name)), for what only reads or writes them: it
    // includes platform/IniFile.h, not the store's header.
    IniFile& saveFile(const char* name);
    const Clock& clock() const;
    DebugLog& log();
    const Pictures& pictures() const;
    HttpClient& http();
    TextDialog& dialog();
    AdService& ads();
    const OperatorSettings& operatorSettings() const;
    Sound& sound();                           // none given: silent
    ClipboardAndFolder& clipboardAndFolder(); // none given: no clipboard, no file
    double width() const { return kWidth; }
    double height() const { return kHeight; }

    // False when nothing will ever draw this World (a fast-forward): the look-only entities
    // (burst fragments, value and gem popups, coins) are then not made at all. They draw only
    // from the looks' random engine, so the rules' results are the same either way.
    bool drawing() const;

    // ---- parts of the run
    // Objects of the game's rooms that last for one run, one of each type (the stat sheet):
    // part<T>() makes it, default-constructed, on first use; findPart<T>() is null until then.
    // A restart discards them with everything else. The runtime knows nothing of their types.
    template <class T> T& part() {
        const std::size_t index = partIndex<T>();
        if (void* found = findPartSlot(index)) return *static_cast<T*>(found);
        auto made = std::make_shared<T>(); // (which may make other parts)
        T& madeRef = *made;
        partSlot(index) = std::move(made);
        return madeRef;
    }

    template <class T> T* findPart() const { return static_cast<T*>(findPartSlot(partIndex<T>())); }

    // ---- the economy's rules
    // The numbers the game plays by, one section per room that has some (the egg's growth, the
    // drop odds, the species and upgrade tables): a type whose default values are the game's
    // own. economy<T>() is the section this World plays by: the one its maker gave it
    // (World::setEconomy), or those defaults. Unlike the parts, a section outlasts a restart:
    // it is how the World plays, not what happened in it.
    template <class T> const T& economy() const {
        if (const void* given = economySection(typeid(T))) return *static_cast<const T*>(given);
        static const T defaults{};
        return defaults;
    }

  private:
    friend class World; // the only kind of Stage there is
    Stage() = default;
    ~Stage() = default;

    World& self();
    const World& self() const;

    using Match = bool (*)(const Entity&);
    // E only defers the look at the entity's type until T is used, where Entity is complete.
    template <class T, class E = Entity> static bool isA(const E& e) {
        // Nothing derives from a final class: its own type is the only one that matches.
        if constexpr (std::is_final_v<T>)
            return typeid(e) == typeid(T);
        else
            return dynamic_cast<const T*>(&e) != nullptr;
    }
    Entity* findFirst(Match m) const;
    void eachOf(Match m, void (*visit)(Entity&, void*), void* context) const;
    int countOf(Match m) const;
    void adopt(std::unique_ptr<Entity> e, double x, double y, int layer);
    // Each type of part is given a number at its first use: its slot in every World's parts.
    static std::size_t newPartIndex();
    template <class T> static std::size_t partIndex() {
        static const std::size_t index = newPartIndex();
        return index;
    }
    std::shared_ptr<void>& partSlot(std::size_t index);
    void* findPartSlot(std::size_t index) const;
    const void* economySection(std::type_index type) const;
};

} // namespace clutch
