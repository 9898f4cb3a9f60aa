// A World for tests, from the game's rig with its test stand-ins: in-memory save files, a manual
// clock, the real picture list, fake network, dialog and ads, and the game's own screens. Runs
// steps the way the drivers do.
#pragma once

#include "app/Dump.h"
#include "app/Game.h"
#include "app/Rig.h"
#include "egg/oEgg.h"
#include "platform/FakeServices.h"
#include "platform/RecordingCanvas.h"
#include "platform/Stage.h"
#include "ui/Screens.h"

#include <memory>
#include <nlohmann/json.hpp>

namespace clutch::test {

// Every screen of the game, each with nothing on it.
inline ScreenTable emptyScreens() {
    return ScreenTable(screens::kCount);
}

// `Disk` is where the save files go: memory by default, or a disk that watches every write.
template <class Disk = MemoryDisk> struct BasicHarness {
    Rig rig;
    Disk& disk = rig.disk<Disk>();
    DebugLog& log = rig.log();
    SaveStore& store = rig.store();
    ManualClock& clock = rig.clock<ManualClock>();
    Pictures& pictures = rig.pictures();
    FakeHttpClient& http = rig.http<FakeHttpClient>();
    FakeTextDialog& dialog = rig.dialog<FakeTextDialog>();
    FakeAdService& ads = rig.ads<FakeAdService>();
    OperatorSettings& operatorSettings = rig.operatorSettings();
    RecordingSound& sound = rig.sound<RecordingSound>();
    Stage* world = &rig.stage();

    explicit BasicHarness(std::uint64_t seed = 1, ScreenTable screens = makeScreenTable())
        : rig(parts(seed, std::move(screens))) {}

    static Rig::Wiring parts(std::uint64_t seed, ScreenTable screens) {
        Rig::Wiring p;
        p.pictures = std::make_shared<Pictures>(Pictures::fromManifest(CLUTCH_SOURCE_PICTURES).value());
        p.disk = std::make_unique<Disk>();
        p.screens = std::move(screens);
        p.seed = seed;
        return p;
    }

    // Seeds a save file before the game starts.
    void file(const std::string& name, const std::string& text) { disk.files[name] = text; }
    Stage& operator*() { return *world; }

    // Starts the game and runs until the egg screen shows; a new player registers as
    // "Tester" and the score server issues "ID_tester".
    void startOnEggScreen() {
        world->start();
        for (int i = 0; i < 10 && world->screen() != screens::kEgg; ++i) {
            if (dialog.isOpen()) {
                dialog.answer(true, "Tester");
                step();
                if (const auto* u = http.last()) http.reply(u->id, true, "ID_tester");
            }
            step();
        }
    }

    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            world->step();
            clock.advanceSeconds(1.0 / kStepsPerSecond);
        }
    }

    // A touch down and up at one point, delivered with the next step.
    void press(double x, double y) {
        world->input({InputEvent::Kind::Down, 0, x, y, {}});
        world->input({InputEvent::Kind::Up, 0, x, y, {}});
    }
    void pressEgg() {
        const oEgg& e = egg();
        press(e.x, e.y);
    }

    oEgg& egg() { return *world->find<oEgg>(); }
    GameState& gs() { return world->state(); }

    static nlohmann::json dump(Stage& w) { return dumpState(w); }

    RecordingCanvas draw() {
        RecordingCanvas c;
        world->draw(c);
        return c;
    }
};

using Harness = BasicHarness<>;

} // namespace clutch::test
