// The window driver: a portrait window (720 x 1280 logical px, scaled to fit the display),
// real mouse and touch input, and a true fixed step: the game advances in whole 1/60 s steps
// from an accumulator, with a cap on catch-up steps per frame.
#include "app/Drivers.h"
#include "app/Game.h"
#include "app/RunLoop.h"
#include "app/ScriptPlayer.h"
#include "app/Session.h"
#include "app/WindowInput.h"
#include "platform/SdlCanvas.h"
#include "platform/SdlHandles.h"
#include "platform/World.h"
#include "ui/InGameDialog.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace clutch {

namespace {
constexpr double kDisplayShare = 0.9; // the window takes this much of the display's height

// SDL and SDL_image, started for as long as it lives.
class SdlLibrary {
  public:
    SdlLibrary() : started_(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) {
        if (started_) IMG_Init(IMG_INIT_PNG);
    }
    ~SdlLibrary() {
        if (!started_) return;
        IMG_Quit();
        SDL_Quit();
    }
    SdlLibrary(const SdlLibrary&) = delete;
    SdlLibrary& operator=(const SdlLibrary&) = delete;
    bool started() const { return started_; }

  private:
    bool started_;
};

int fail(const std::string& why) {
    std::fprintf(stderr, "clutch: %s\n", why.c_str());
    return 1;
}

// The window's icon: the egg, as it looks in the game.
void setWindowIcon(SDL_Window* window, const Pictures& pictures) {
    if (!pictures.has("sprEgg")) return;
    const Sprite& egg = pictures.get("sprEgg");
    const SurfacePtr strip(IMG_Load((pictures.dir() / egg.file).c_str()));
    if (!strip) return;
    const int fw = strip->w / egg.perRow(), fh = strip->h / egg.rows();
    const SurfacePtr icon(SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!icon) return;
    SDL_Rect first{0, 0, fw, fh};
    SDL_SetSurfaceBlendMode(strip.get(), SDL_BLENDMODE_NONE);
    SDL_BlitSurface(strip.get(), &first, icon.get(), nullptr);
    SDL_SetWindowIcon(window, icon.get());
}

constexpr const char* kNoDisplay =
    "no display to show the game on: start it from a desktop session, or set DISPLAY";

// With no display to show on, SDL falls back to drawing nowhere; that is only wanted when
// asked for by name (SDL_VIDEODRIVER, as tests do).
bool haveDisplay() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) != "offscreen" && std::string(driver) != "dummy";
}

// A portrait window as tall as the display allows, up to the logical size.
WindowPtr openWindow() {
    int winH = static_cast<int>(World::kHeight), winW = static_cast<int>(World::kWidth);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        winH = std::min(winH, static_cast<int>(usable.h * kDisplayShare));
        winW = static_cast<int>(winH * World::kWidth / World::kHeight);
    }
    return WindowPtr(SDL_CreateWindow("Clutch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
}

// The frame as drawn, read back before it is presented (afterwards the buffer is undefined).
void saveWindowShot(SDL_Renderer* r, const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    const SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!s) return;
    // Read the whole output, not the logical viewport.
    SDL_Rect vp;
    SDL_RenderGetViewport(r, &vp);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_RenderSetViewport(r, nullptr);
    SDL_RenderSetScale(r, 1, 1);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
        IMG_SavePNG(s.get(), file.c_str()) != 0)
        std::fprintf(stderr, "clutch: cannot save %s: %s\n", file.c_str(), IMG_GetError());
    SDL_RenderSetScale(r, sx, sy);
    SDL_RenderSetViewport(r, &vp);
}

// Steps the game in whole steps as real time passes and draws a frame after each round of
// steps, until the window closes or the steps asked for have run.
// A run whose script could not be read ends at once.
bool play(const Options& o, Session& session, ScriptPlayer& script, bool scriptRead, SDL_Renderer* renderer,
          SdlCanvas& canvas, bool vsync) {
    World& w = session.world();
    WindowInput input;
    std::vector<std::string> shots; // screenshots due with the next frame
    RunLoop loop(session, script, {o.steps, false, nullptr, [&](const std::string& file) {
                                       shots.push_back(file);
                                       return true;
                                   }});
    if (!scriptRead) loop.stop();
    StepClock clock(SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter());
    while (loop.running()) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            if (ev.type == SDL_QUIT)
                loop.stop();
            else if (ev.type == SDL_APP_WILLENTERBACKGROUND)
                suspendGame(w);
            else if (auto e = input.translate(ev))
                w.input(*e);
        }
        loop.iterate(clock.due(SDL_GetPerformanceCounter()));

        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        canvas.beginFrame();
        w.draw(canvas);
        if (!loop.running() && !o.screenshot.empty()) shots.push_back(o.screenshot);
        for (const auto& file : shots) saveWindowShot(renderer, file);
        shots.clear();
        SDL_RenderPresent(renderer);
        if (!vsync) SDL_Delay(1);
    }
    return loop.finish(o.dumpState);
}
} // namespace

int runWindow(const Options& o) {
    // One touch must count once: SDL would otherwise also send a mouse event for it.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
    const SdlLibrary sdl;
    if (!sdl.started()) return fail(std::string("cannot start SDL: ") + SDL_GetError());
    if (!haveDisplay()) return fail(kNoDisplay);

    Session session;
    if (const Status opened = session.open(o, false); !opened) {
        // Said in a window too: a game started from a desktop has nobody reading stderr.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Clutch", opened.message().c_str(), nullptr);
        return fail(opened.message());
    }
    if (!session.havePictureFiles())
        return fail("the generated pictures are missing; build the project first");

    const WindowPtr window = openWindow();
    if (!window) return fail(std::string("cannot open a window: ") + SDL_GetError());
    setWindowIcon(window.get(), session.pictures());
    RendererPtr renderer(
        SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (!renderer) renderer.reset(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
    if (!renderer) return fail(std::string("cannot draw: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(renderer.get(), static_cast<int>(World::kWidth),
                             static_cast<int>(World::kHeight));
    SDL_RendererInfo info;
    const bool vsync =
        SDL_GetRendererInfo(renderer.get(), &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);

    const auto fonts = session.fontDir();
    if (!fonts) return fail(fonts.message());
    SdlCanvas canvas(renderer.get(), session.pictures(), *fonts);
    if (const Status loaded = canvas.load(); !loaded) return fail(loaded.message());
    ScriptPlayer script;
    // A script that cannot be read still starts the game and ends it at once, as a stopped
    // one does (its state dump included), and the run fails.
    const Status scriptRead = o.script.empty() ? Status{} : script.load(o.script);
    if (!scriptRead) fail(scriptRead.message());

    World& w = session.world();
    SDL_StopTextInput(); // only the name dialog takes text (and brings up the on-screen keyboard)
    session.nameDialog().onTextInput = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
    w.start();
    const bool played = play(o, session, script, scriptRead.ok(), renderer.get(), canvas, vsync);
    return scriptRead.ok() && played ? 0 : 1;
}

} // namespace clutch
