// The headless driver: the same World as the window, stepped as fast as possible with a
// manual clock, fed by a script of input events, with dumps and off-screen screenshots.
#include "app/Drivers.h"
#include "app/Dump.h"
#include "app/ScriptPlayer.h"
#include "app/Session.h"
#include "platform/Offscreen.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <memory>

namespace clutch {

namespace {
struct Shooter {
    Session& session;
    std::unique_ptr<Offscreen> off;

    bool shoot(const std::string& file) {
        if (!session.havePictureFiles()) {
            std::fprintf(stderr, "clutch: no generated pictures for a screenshot (build the asset step)\n");
            return false;
        }
        if (!off) {
            off = std::make_unique<Offscreen>();
            const Status opened =
                off->open(session.pictures(), session.fontDir(), static_cast<int>(World::kWidth),
                          static_cast<int>(World::kHeight));
            if (!opened) {
                std::fprintf(stderr, "clutch: %s\n", opened.message().c_str());
                off.reset();
                return false;
            }
        }
        off->clear();
        session.world().draw(off->canvas());
        if (const Status saved = off->savePng(file); !saved) {
            std::fprintf(stderr, "clutch: cannot save %s: %s\n", file.c_str(), saved.message().c_str());
            return false;
        }
        return true;
    }
};
} // namespace

int runHeadless(const Options& o) {
    Session session;
    if (const Status opened = session.open(o, true); !opened) {
        std::fprintf(stderr, "clutch: %s\n", opened.message().c_str());
        return 1;
    }
    ScriptPlayer script;
    if (!o.script.empty())
        if (const Status read = script.load(o.script); !read) {
            std::fprintf(stderr, "clutch: %s\n", read.message().c_str());
            return 1;
        }
    const std::int64_t steps = o.steps ? *o.steps : (script.empty() ? 1 : script.lastStep() + 1);

    World& w = session.world();
    Shooter shooter{session, nullptr};
    bool ok = true;
    w.start();
    const ScriptPlayer::Shoot shoot = [&](const std::string& file) { return shooter.shoot(file); };
    auto handleDue = [&](std::int64_t step) { ok = script.playDue(step, session, shoot) && ok; };
    for (std::int64_t s = 0; s < steps; ++s) {
        handleDue(s);
        w.step();
        session.advanceClock();
    }
    handleDue(steps); // a screenshot or dump at the very end
    if (!o.dumpState.empty() && !writeDump(w, o.dumpState)) {
        std::fprintf(stderr, "clutch: cannot write %s\n", o.dumpState.c_str());
        ok = false;
    }
    if (!o.screenshot.empty()) ok = shooter.shoot(o.screenshot) && ok;
    return ok ? 0 : 1;
}

} // namespace clutch
