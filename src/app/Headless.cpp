// The headless driver: the same World as the window, stepped as fast as possible with a
// manual clock, fed by a script of input events, with dumps and off-screen screenshots. Before
// each step it waits for every reply still outstanding (up to its request's time-out), so a
// reply arrives at a defined step and the same inputs give the same run.
#include "app/Drivers.h"
#include "app/RunLoop.h"
#include "app/ScriptPlayer.h"
#include "app/Session.h"
#include "platform/Offscreen.h"
#include "platform/World.h"

#include <csignal>
#include <cstdio>
#include <memory>

namespace clutch {

namespace {
volatile std::sig_atomic_t g_stopAsked = 0;
extern "C" void askStop(int) {
    g_stopAsked = 1;
}

// SIGTERM and SIGINT end the run between two steps, with the game saved as on a window close.
void stopOnSignals() {
    struct sigaction sa {};
    sa.sa_handler = askStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

struct Shooter {
    Session& session;
    std::unique_ptr<Offscreen> off;

    bool shoot(const std::string& file) {
        if (!session.havePictureFiles()) {
            std::fprintf(stderr, "clutch: no generated pictures for a screenshot (build the asset step)\n");
            return false;
        }
        if (!off) {
            const auto fonts = session.fontDir();
            if (!fonts) {
                std::fprintf(stderr, "clutch: %s\n", fonts.message().c_str());
                return false;
            }
            off = std::make_unique<Offscreen>();
            const Status opened = off->open(session.pictures(), *fonts, static_cast<int>(World::kWidth),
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

    Shooter shooter{session, nullptr};
    stopOnSignals();
    RunLoop loop(session, script,
                 {steps, true, [] { return g_stopAsked != 0; },
                  [&](const std::string& file) { return shooter.shoot(file); }});
    session.world().start();
    while (loop.running()) loop.iterate(1);
    bool ok = loop.finish(o.dumpState);
    if (!o.screenshot.empty()) ok = shooter.shoot(o.screenshot) && ok;
    return ok ? 0 : 1;
}

} // namespace clutch
