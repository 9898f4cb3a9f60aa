// A World for tests: in-memory save files, a manual clock, the real picture list, fake
// network and dialog, and the game's own screens. Runs steps the way the drivers do.
#pragma once

#include "app/Dump.h"
#include "app/Game.h"
#include "egg/oEgg.h"
#include "platform/FakeServices.h"
#include "platform/RecordingCanvas.h"
#include "platform/World.h"

#include <memory>

namespace clutch::test {

// `Disk` is where the save files go: memory by default, or a disk that watches every write.
template <class Disk = MemoryDisk>
struct BasicHarness {
    Disk disk;
    DebugLog log;
    SaveStore store{disk, &log};
    ManualClock clock{20000.5};
    Pictures pictures = Pictures::fromManifest(CLUTCH_SOURCE_PICTURES);
    FakeHttpClient http;
    FakeTextDialog dialog;
    FakeAdService ads;
    Settings settings;
    RecordingSound sound;
    std::unique_ptr<World> world;

    explicit BasicHarness(std::uint64_t seed = 1, ScreenTable screens = makeScreenTable()) {
        make(seed, std::move(screens));
    }

    void make(std::uint64_t seed, ScreenTable screens) {
        WorldServices svc{&store, &clock, &log, &pictures, &http, &dialog, &ads, &settings, &sound};
        world = std::make_unique<World>(svc, std::move(screens), seed);
    }

    // Seeds a save file before the game starts.
    void file(const std::string& name, const std::string& text) { disk.files[name] = text; }
    World& operator*() { return *world; }

    // Starts the game and runs until the egg screen shows; a new player registers as
    // "Tester" and the score server issues "ID_tester".
    void startOnEggScreen() {
        world->start();
        for (int i = 0; i < 10 && world->screen() != 1; ++i) {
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

    static nlohmann::json dump(World& w) { return dumpState(w); }

    RecordingCanvas draw() {
        RecordingCanvas c;
        world->draw(c);
        return c;
    }
};

using Harness = BasicHarness<>;

} // namespace clutch::test
