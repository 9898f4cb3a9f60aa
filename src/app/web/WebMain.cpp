// The game in the browser. The page calls main(), which brings the saves in from IndexedDB
// and then starts the game; from there the browser drives it, one frame per animation frame,
// with the same fixed 1/60 s steps from an accumulator as the window. Everything the loop
// needs lives on the heap: with exceptions on, main's locals are gone once it returns.
#include "app/Dump.h"
#include "app/Game.h"
#include "app/RunLoop.h"
#include "app/Session.h"
#include "app/WindowInput.h"
#include "platform/SdlCanvas.h"
#include "ui/InGameDialog.h"

#include <SDL.h>
#include <SDL_image.h>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace clutch {
namespace {

constexpr const char* kDataDir = "/clutch";  // kept in IndexedDB
constexpr const char* kAssetDir = "/assets"; // packed with the page
constexpr const char* kFontDir = "/fonts";

struct Game {
    Session session;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    std::unique_ptr<SdlCanvas> canvas;
    WindowInput input;
    ScriptPlayer script; // none: the page plays
    std::unique_ptr<RunLoop> loop;
    std::unique_ptr<StepClock> clock;
    std::string dump; // the last state dump handed to the page
    // How long each frame's steps and drawing took, ms, for the bench (a bounded window).
    std::vector<float> frameMs;
    std::string frameText;
};
constexpr size_t kFrameTimesKept = 20000;

Game* theGame = nullptr;

// The page is hidden or closing: the system may end it at any moment, so the run is stored
// now, from inside the browser's event, not at the next frame (a hidden page draws none).
int watchLeaving(void* user, SDL_Event* ev) {
    auto* g = static_cast<Game*>(user);
    if (ev->type == SDL_APP_TERMINATING || ev->type == SDL_APP_WILLENTERBACKGROUND ||
        (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_HIDDEN))
        suspendGame(g->session.world());
    return 1;
}

void input(Game& g, const SDL_Event& ev) {
    // Typed text comes from the page's own field (clutch_text below), not from SDL's copy.
    if (ev.type == SDL_TEXTINPUT) return;
    // Fingers arrive as fractions of the canvas as the page shows it, whatever its size.
    if (auto e = g.input.translate(ev)) g.session.world().input(*e);
}

void frame(void* user) {
    auto& g = *static_cast<Game*>(user);
    World& w = g.session.world();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) input(g, ev);

    const double started = emscripten_get_now();
    // A stalled tab slows the game rather than racing it.
    const int ran = g.loop->iterate(g.clock->due(SDL_GetPerformanceCounter()));

    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    SDL_RenderClear(g.renderer);
    g.canvas->beginFrame();
    w.draw(*g.canvas);
    if (ran > 0 && g.frameMs.size() < kFrameTimesKept)
        g.frameMs.push_back(static_cast<float>(emscripten_get_now() - started));
    SDL_RenderPresent(g.renderer);
}

// The page's keyboard: a hidden text field, focused while the name dialog takes text, so
// that a phone shows its keyboard (see web/shell.html).
EM_JS(void, clutch_text_field, (int on), {
    if (Module.clutchTextField) Module.clutchTextField(!!on);
});

bool start(const std::string& origin) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "clutch: cannot start SDL: %s\n", SDL_GetError());
        return false;
    }
    IMG_Init(IMG_INIT_PNG);

    auto* g = new Game; // lives as long as the page
    Options o;
    o.dataDir = kDataDir;
    o.assetDir = kAssetDir;
    o.fontDir = kFontDir;
    // The page's own server keeps the scores (at its protocol path); when it cannot be reached
    // the game plays offline.
    o.scoreServer = origin;
    if (const Status opened = g->session.open(o, false); !opened) {
        std::fprintf(stderr, "clutch: %s\n", opened.message().c_str());
        return false;
    }
    g->window = SDL_CreateWindow("Clutch", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                 static_cast<int>(World::kWidth), static_cast<int>(World::kHeight), 0);
    g->renderer = g->window ? SDL_CreateRenderer(g->window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (!g->renderer) {
        std::fprintf(stderr, "clutch: cannot draw: %s\n", SDL_GetError());
        return false;
    }
    SDL_RenderSetLogicalSize(g->renderer, static_cast<int>(World::kWidth), static_cast<int>(World::kHeight));
    g->canvas = std::make_unique<SdlCanvas>(g->renderer, g->session.pictures(), kFontDir);
    if (const Status loaded = g->canvas->load(); !loaded) {
        std::fprintf(stderr, "clutch: %s\n", loaded.message().c_str());
        return false;
    }
    g->session.nameDialog().onTextInput = [](bool on) { clutch_text_field(on ? 1 : 0); };
    SDL_AddEventWatch(watchLeaving, g);
    g->loop = std::make_unique<RunLoop>(g->session, g->script, RunLoop::Setup{});
    g->session.world().start();
    g->clock = std::make_unique<StepClock>(SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter());
    theGame = g;
    emscripten_set_main_loop_arg(frame, g, 0, 0);
    return true;
}

} // namespace
} // namespace clutch

extern "C" {

// Called by the page once the saves are in from IndexedDB.
EMSCRIPTEN_KEEPALIVE int clutch_start(const char* origin) {
    return clutch::start(origin) ? 1 : 0;
}

// The same JSON as the headless --dump-state, for the page's tests.
EMSCRIPTEN_KEEPALIVE const char* clutch_dump_state() {
    if (!clutch::theGame) return "null";
    clutch::theGame->dump = clutch::dumpState(clutch::theGame->session.world()).dump();
    return clutch::theGame->dump.c_str();
}

// Text typed into the page's keyboard field, and its editing keys (8 back, 13 enter, 27 escape).
EMSCRIPTEN_KEEPALIVE void clutch_text(const char* text) {
    if (clutch::theGame)
        clutch::theGame->session.world().input({clutch::InputEvent::Kind::Text, 0, 0, 0, text});
}
EMSCRIPTEN_KEEPALIVE void clutch_key(int code) {
    using K = clutch::InputEvent::Kind;
    if (!clutch::theGame) return;
    const K kind = code == 8 ? K::Backspace : code == 13 ? K::Confirm : K::Cancel;
    clutch::theGame->session.world().input({kind, 0, 0, 0, {}});
}

// The bench's frame times: each frame's steps and drawing, ms, since the last call.
EMSCRIPTEN_KEEPALIVE const char* clutch_frame_times() {
    if (!clutch::theGame) return "[]";
    auto& g = *clutch::theGame;
    g.frameText = "[";
    for (size_t i = 0; i < g.frameMs.size(); ++i)
        g.frameText += (i ? "," : "") + std::to_string(g.frameMs[i]);
    g.frameText += "]";
    g.frameMs.clear();
    return g.frameText.c_str();
}

// The page is being hidden or closed: store the run now.
EMSCRIPTEN_KEEPALIVE void clutch_suspend() {
    if (clutch::theGame) clutch::suspendGame(clutch::theGame->session.world());
}
}

int main() {
    // The save folder lives in IndexedDB: bring it in, then start.
    EM_ASM(
        {
            FS.mkdir(UTF8ToString($0));
            FS.mount(IDBFS, {}, UTF8ToString($0));
            FS.syncfs(
                true, function(err) {
                    if (err) console.error("clutch: the saves could not be read", err);
                    if (!ccall("clutch_start", "number", ["string"], [location.origin])) {
                        if (Module.onStartFailed) Module.onStartFailed();
                    }
                });
        },
        clutch::kDataDir);
    return 0;
}
