#include "platform/World.h"

#include "platform/Canvas.h"
#include "platform/SaveStore.h"
#include "platform/Services.h"
#include "platform/Sound.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace clutch {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr std::uint64_t kLooksSeedSalt = 0x6c6f6f6b73ULL; // the looks engine never shares the rules' sequence

// One step of an entity's motion: its speed along its direction, then its acceleration added
// to its speed.
void moveOneStep(Entity& en) {
    if (en.speed != 0) {
        en.x += en.speed * std::cos(en.direction * kDegToRad);
        en.y -= en.speed * std::sin(en.direction * kDegToRad);
    }
    if (en.accel != 0) {
        const double vx = en.speed * std::cos(en.direction * kDegToRad) +
                          en.accel * std::cos(en.accelDirection * kDegToRad);
        const double vy = en.speed * std::sin(en.direction * kDegToRad) +
                          en.accel * std::sin(en.accelDirection * kDegToRad);
        en.speed = std::hypot(vx, vy);
        if (en.speed > 0) en.direction = std::atan2(vy, vx) / kDegToRad;
    }
}
} // namespace

World::World(WorldServices services, ScreenTable screens, std::uint64_t seed)
    : svc_(services), screens_(std::move(screens)), rules_(seed), looks_(seed ^ kLooksSeedSalt) {}

World::~World() {
    // Entities go first: one that is also an overlay takes itself off the list as it goes.
    pending_.clear();
    entities_.clear();
}

// ---- the Stage, over the World's members

World& Stage::self() {
    return static_cast<World&>(*this);
}

const World& Stage::self() const {
    return static_cast<const World&>(*this);
}

void Stage::start() {
    self().showScreen(0);
}

void Stage::step() {
    self().runStep();
}

void Stage::draw(Canvas& c) {
    self().drawAll(c);
}

template <class F> void World::eachLive(F&& f) const {
    for (const auto* list : {&entities_, &pending_})
        for (const auto& e : *list)
            if (!e->destroyed())
                if (!f(*e)) return;
}

Entity* Stage::findFirst(Match m) const {
    Entity* found = nullptr;
    self().eachLive([&](Entity& e) {
        if (m(e)) found = &e;
        return !found;
    });
    return found;
}

void Stage::eachOf(Match m, void (*visit)(Entity&, void*), void* context) const {
    self().eachLive([&](Entity& e) {
        if (m(e)) visit(e, context);
        return true;
    });
}

int Stage::countOf(Match m) const {
    int n = 0;
    self().eachLive([&](Entity& e) {
        n += m(e) ? 1 : 0;
        return true;
    });
    return n;
}

std::vector<Entity*> Stage::entities() const {
    std::vector<Entity*> out;
    self().eachLive([&](Entity& e) {
        out.push_back(&e);
        return true;
    });
    return out;
}

void Stage::adopt(std::unique_ptr<Entity> e, double x, double y, int layer) {
    World& w = self();
    e->world_ = this;
    e->id_ = w.nextId_++;
    e->x = x;
    e->y = y;
    e->layer = layer;
    (w.walking_ ? w.pending_ : w.entities_).push_back(std::move(e));
}

int Stage::screen() const {
    return self().screen_;
}

void Stage::switchScreen(int screen) {
    World& w = self();
    if (screen >= 0 && static_cast<std::size_t>(screen) < w.screens_.size()) w.pendingScreen_ = screen;
}

void Stage::restart() {
    self().restartPending_ = true;
}

bool Stage::restartPending() const {
    return self().restartPending_;
}

void Stage::input(const InputEvent& e) {
    self().inputs_.push_back(e);
}

void Stage::addOverlay(Overlay* o) {
    self().overlays_.push_back(o);
}

void Stage::removeOverlay(Overlay* o) {
    std::erase(self().overlays_, o);
}

std::int64_t Stage::stepCount() const {
    return self().steps_;
}

std::int64_t Stage::stepRunning() const {
    return self().inStep_ ? self().steps_ : -1;
}

Random& Stage::rules() {
    return self().rules_;
}

Random& Stage::looks() {
    return self().looks_;
}

SaveStore& Stage::store() {
    return *self().svc_.store;
}

IniFile& Stage::saveFile(const char* name) {
    return store().file(name);
}

const Clock& Stage::clock() const {
    return *self().svc_.clock;
}

DebugLog& Stage::log() {
    return *self().svc_.log;
}

const Pictures& Stage::pictures() const {
    return *self().svc_.pictures;
}

HttpClient& Stage::http() {
    return *self().svc_.http;
}

TextDialog& Stage::dialog() {
    return *self().svc_.dialog;
}

AdService& Stage::ads() {
    return *self().svc_.ads;
}

const OperatorSettings& Stage::operatorSettings() const {
    return *self().svc_.operatorSettings;
}

Sound& Stage::sound() {
    static SilentSound silent;
    Sound* given = self().svc_.sound;
    return given ? *given : silent;
}

ClipboardAndFolder& Stage::clipboardAndFolder() {
    static NullClipboardAndFolder none;
    ClipboardAndFolder* given = self().svc_.clipboardAndFolder;
    return given ? *given : none;
}

bool Stage::drawing() const {
    return self().drawing_;
}

std::size_t Stage::newPartIndex() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

std::shared_ptr<void>& Stage::partSlot(std::size_t index) {
    auto& parts = self().parts_;
    if (parts.size() <= index) parts.resize(index + 1);
    return parts[index];
}

void* Stage::findPartSlot(std::size_t index) const {
    const auto& parts = self().parts_;
    return index < parts.size() ? parts[index].get() : nullptr;
}

const void* Stage::economySection(std::type_index type) const {
    const auto& economy = self().economy_;
    if (economy.empty()) return nullptr;
    const auto it = economy.find(type);
    return it == economy.end() ? nullptr : it->second.get();
}

// ---- how the World runs

template <class F> void World::each(F&& f) {
    // Walk by index: entities created meanwhile go to pending_, so the list does not change.
    for (size_t i = 0; i < entities_.size() && !restartPending_; ++i) {
        Entity* e = entities_[i].get();
        if (!e->destroyed()) f(*e);
    }
}

int World::shieldFloor(double x, double y) {
    int floor = std::numeric_limits<int>::min();
    each([&](Entity& en) {
        if (en.visible && en.layer > floor && en.shieldArea().contains(x, y)) floor = en.layer;
    });
    return floor;
}

void World::handleInput(const InputEvent& e) {
    for (Overlay* o : overlays_)
        if (o->active() && o->input(e)) return;
    if (e.pointer < 0 || e.pointer >= static_cast<int>(pointers_.size())) return;
    Pointer& p = pointers_[e.pointer];
    switch (e.kind) {
    case InputEvent::Kind::Down:
        p = Pointer{e.x, e.y, false, true};
        {
            const int floor = shieldFloor(e.x, e.y);
            each([&](Entity& en) {
                if (en.visible && en.layer >= floor && en.bbox().contains(e.x, e.y)) en.press(e.x, e.y);
            });
        }
        each([&](Entity& en) { en.pressAnywhere(e.x, e.y); });
        break;
    case InputEvent::Kind::Move:
        if (!p.down) break; // a touch that went down on another screen
        if (!p.dragging && std::hypot(e.x - p.downX, e.y - p.downY) > kDragThreshold) {
            p.dragging = true;
            each([&](Entity& en) { en.dragStart(e.x, e.y); });
        } else if (p.dragging) {
            each([&](Entity& en) { en.dragMove(e.x, e.y); });
        }
        break;
    case InputEvent::Kind::Up:
        if (!p.down) break;
        // Lifted beyond the threshold with no move reported between: that was a drag too.
        if (!p.dragging && std::hypot(e.x - p.downX, e.y - p.downY) > kDragThreshold) {
            p.dragging = true;
            each([&](Entity& en) { en.dragStart(e.x, e.y); });
        }
        if (p.dragging) {
            each([&](Entity& en) { en.dragMove(e.x, e.y); });
        } else {
            const int floor = shieldFloor(e.x, e.y);
            each([&](Entity& en) {
                if (en.visible && en.layer >= floor && en.bbox().contains(e.x, e.y)) en.tap(e.x, e.y);
            });
        }
        each([&](Entity& en) { en.releaseAnywhere(e.x, e.y); });
        p = Pointer{};
        break;
    case InputEvent::Kind::Confirm:
        deliverKey("Return");
        break;
    case InputEvent::Kind::Cancel:
        deliverKey("Escape");
        break;
    case InputEvent::Kind::Key:
        deliverKey(e.text);
        break;
    default: // text and backspace only mean something to an overlay
        break;
    }
}

void World::deliverKey(std::string_view name) {
    // Front to back: the entity drawn in front of the others hears the key first (the higher
    // layer, and within a layer the newer, as it is drawn later).
    std::vector<Entity*> order = entities();
    std::reverse(order.begin(), order.end());
    std::stable_sort(order.begin(), order.end(),
                     [](const Entity* a, const Entity* b) { return a->layer > b->layer; });
    for (Entity* en : order) {
        if (restartPending_) return;
        if (!en->destroyed() && en->key(name)) return;
    }
}

void World::runStep() {
    walking_ = true;
    inStep_ = true;
    // What the save store's writer did since the last step (a failed write is told from here).
    if (svc_.store) svc_.store->collect();

    // 1. input
    auto inputs = std::exchange(inputs_, {});
    for (const auto& e : inputs) {
        if (restartPending_) break;
        handleInput(e);
    }

    // 2. async replies
    if (!restartPending_ && svc_.http)
        for (const auto& r : svc_.http->poll()) each([&](Entity& en) { en.httpReply(r); });
    if (!restartPending_ && svc_.dialog)
        for (const auto& r : svc_.dialog->poll()) each([&](Entity& en) { en.dialogReply(r); });
    if (!restartPending_ && svc_.ads)
        for (const auto& ev : svc_.ads->poll()) each([&](Entity& en) { en.adEvent(ev); });

    // 3. timers
    each([&](Entity& en) {
        // The armed timers in order, read afresh after each one fires (it may set others).
        for (int n = 0; n < Entity::kTimerCount && !restartPending_; ++n) {
            const unsigned later = en.armed_ >> n;
            if (later == 0) break;
            n += std::countr_zero(later);
            int& t = en.timers_[n];
            if (t > 0 && en.armedAt_[n] != steps_ && --t == 0) {
                t = -1;
                en.armed_ &= ~(1u << n);
                en.timer(n);
            }
        }
    });

    // 4. steps
    each([&](Entity& en) { en.step(); });
    for (Overlay* o : overlays_) o->step();

    // 5. motion of the live entities (none after a restart), and 6. removal of the others, in
    // one walk: moving touches nothing but the entity itself.
    const bool moving = !restartPending_;
    std::erase_if(entities_, [moving](const auto& e) {
        if (e->destroyed()) return true;
        if (moving) moveOneStep(*e);
        return false;
    });
    // the newcomers join
    walking_ = false;
    for (auto& e : pending_)
        if (!e->destroyed()) entities_.push_back(std::move(e));
    pending_.clear();

    // 7. screen switch or restart
    if (restartPending_) {
        doRestart();
    } else if (pendingScreen_) {
        const int s = *pendingScreen_;
        pendingScreen_.reset();
        showScreen(s);
    }

    // 8. the save store writes what changed
    if (svc_.store && savingEachStep_) svc_.store->flush(false);
    inStep_ = false;
    ++steps_;
}

void World::showScreen(int screen) {
    // Everything of the screen left goes, but what outlives screen changes.
    std::erase_if(entities_, [](const auto& e) { return !e->lasting || e->destroyed(); });
    for (auto& p : pointers_) p = Pointer{}; // a touch does not carry over into another screen
    screen_ = screen;
    walking_ = true; // the builders' and the screen-start handlers' creations join at the end
    if (static_cast<std::size_t>(screen) < screens_.size() && screens_[static_cast<std::size_t>(screen)])
        screens_[static_cast<std::size_t>(screen)](*this);
    for (auto& e : pending_) entities_.push_back(std::move(e));
    pending_.clear();
    each([&](Entity& en) { en.screenStart(screen); });
    walking_ = false;
    std::erase_if(entities_, [](const auto& e) { return e->destroyed(); });
    for (auto& e : pending_)
        if (!e->destroyed()) entities_.push_back(std::move(e));
    pending_.clear();
    if (restartPending_) doRestart();
}

void World::doRestart() {
    restartPending_ = false;
    pendingScreen_.reset();
    entities_.clear();
    pending_.clear();
    inputs_.clear();
    parts_.clear();
    state_ = nullptr;
    showScreen(0);
}

void World::drawAll(Canvas& c) {
    drawOrder_.clear();
    for (const auto& e : entities_)
        if (!e->destroyed()) drawOrder_.push_back(e.get());
    std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                     [](const Entity* a, const Entity* b) { return a->layer < b->layer; });
    for (Entity* e : drawOrder_) e->draw(c);
    for (Overlay* o : overlays_)
        if (o->active()) o->draw(c);
}

} // namespace clutch
