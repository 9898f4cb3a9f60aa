// The window driver: a portrait window (720 x 1280 logical px, scaled to fit the display),
// real mouse and touch input, and a true fixed step: the game advances in whole 1/60 s steps
// from an accumulator, with a cap on catch-up steps per frame.
#include "app/Drivers.h"
#include "app/Dump.h"
#include "app/Game.h"
#include "app/ScriptPlayer.h"
#include "app/Session.h"
#include "platform/SdlCanvas.h"
#include "ui/InGameDialog.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

namespace clutch {

namespace {
constexpr int kMaxCatchUpSteps = 5;      // after a stall the game slows down rather than racing
constexpr double kDisplayShare = 0.9;    // the window takes this much of the display's height
constexpr int kFingerPointers = 15;      // pointer 0 is the mouse, 1..15 are fingers

class FingerSlots {
public:
    int slotFor(SDL_FingerID id, bool allocate) {
        auto it = slots_.find(id);
        if (it != slots_.end()) return it->second;
        if (!allocate) return -1;
        for (int s = 1; s <= kFingerPointers; ++s) {
            bool used = false;
            for (auto& [k, v] : slots_) used = used || v == s;
            if (!used) return slots_[id] = s;
        }
        return -1;
    }
    void release(SDL_FingerID id) { slots_.erase(id); }

private:
    std::map<SDL_FingerID, int> slots_;
};
// The window's icon: the egg, as it looks in the game.
void setWindowIcon(SDL_Window* window, const Pictures& pictures) {
    if (!pictures.has("sprEgg")) return;
    const Sprite& egg = pictures.get("sprEgg");
    SDL_Surface* strip = IMG_Load((pictures.dir() / egg.file).c_str());
    if (!strip) return;
    const int fw = strip->w / egg.perRow(), fh = strip->h / egg.rows();
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        SDL_Rect first{0, 0, fw, fh};
        SDL_SetSurfaceBlendMode(strip, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(strip, &first, icon, nullptr);
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    SDL_FreeSurface(strip);
}

constexpr const char* kNoDisplay = "no display: run with --headless, or set DISPLAY";

// With no display to show on, SDL falls back to drawing nowhere; that is only wanted when
// asked for by name (SDL_VIDEODRIVER, as tests do).
bool haveDisplay() {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return true;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string(driver) != "offscreen" && std::string(driver) != "dummy";
}

// The frame as drawn, read back before it is presented (afterwards the buffer is undefined).
void saveWindowShot(SDL_Renderer* r, const std::string& file) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    // Read the whole output, not the logical viewport.
    SDL_Rect vp;
    SDL_RenderGetViewport(r, &vp);
    float sx = 1, sy = 1;
    SDL_RenderGetScale(r, &sx, &sy);
    SDL_RenderSetViewport(r, nullptr);
    SDL_RenderSetScale(r, 1, 1);
    if (SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 && IMG_SavePNG(s, file.c_str()) != 0)
        std::fprintf(stderr, "clutch: cannot save %s: %s\n", file.c_str(), IMG_GetError());
    SDL_RenderSetScale(r, sx, sy);
    SDL_RenderSetViewport(r, &vp);
    SDL_FreeSurface(s);
}
} // namespace

int runWindow(const Options& o) {
    // One touch must count once: SDL would otherwise also send a mouse event for it.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "Portrait");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        std::fprintf(stderr, "clutch: cannot start SDL: %s\n", SDL_GetError());
        return 1;
    }
    if (!haveDisplay()) {
        std::fprintf(stderr, "clutch: %s\n", kNoDisplay);
        SDL_Quit();
        return 1;
    }
    IMG_Init(IMG_INIT_PNG);

    int ret = 0;
    {
        Session session;
        std::string error;
        if (!session.open(o, false, error)) {
            std::fprintf(stderr, "clutch: %s\n", error.c_str());
            // Said in a window too: a game started from a desktop has nobody reading stderr.
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Clutch", error.c_str(), nullptr);
            IMG_Quit();
            SDL_Quit();
            return 1;
        }
        if (!session.havePictureFiles()) {
            std::fprintf(stderr, "clutch: the generated pictures are missing; build the project first\n");
            SDL_Quit();
            return 1;
        }

        int winH = static_cast<int>(World::kHeight), winW = static_cast<int>(World::kWidth);
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
            winH = std::min(winH, static_cast<int>(usable.h * kDisplayShare));
            winW = static_cast<int>(winH * World::kWidth / World::kHeight);
        }
        SDL_Window* window = SDL_CreateWindow("Clutch", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                              SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window) {
            std::fprintf(stderr, "clutch: cannot open a window: %s\n", SDL_GetError());
            SDL_Quit();
            return 1;
        }
        setWindowIcon(window, session.pictures());
        SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            std::fprintf(stderr, "clutch: cannot draw: %s\n", SDL_GetError());
            SDL_DestroyWindow(window);
            SDL_Quit();
            return 1;
        }
        SDL_RenderSetLogicalSize(renderer, static_cast<int>(World::kWidth), static_cast<int>(World::kHeight));
        SDL_RendererInfo info;
        const bool vsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);

        std::filesystem::path fonts;
        if (!session.fontDir(fonts, error)) {
            std::fprintf(stderr, "clutch: %s\n", error.c_str());
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            SDL_Quit();
            return 1;
        }
        {
            SdlCanvas canvas(renderer, session.pictures(), fonts);
            if (!canvas.load(&error)) {
                std::fprintf(stderr, "clutch: %s\n", error.c_str());
                ret = 1;
            } else {
                ScriptPlayer script;
                if (!o.script.empty() && !script.load(o.script, error)) {
                    std::fprintf(stderr, "clutch: %s\n", error.c_str());
                    ret = 1;
                }
                World& w = session.world();
                SDL_StopTextInput(); // only the name dialog takes text (and brings up the on-screen keyboard)
                session.nameDialog().onTextInput = [](bool on) { on ? SDL_StartTextInput() : SDL_StopTextInput(); };
                FingerSlots fingers;
                w.start();
                const Uint64 freq = SDL_GetPerformanceFrequency();
                const Uint64 stepTicks = static_cast<Uint64>(freq / kStepsPerSecond);
                Uint64 last = SDL_GetPerformanceCounter();
                Uint64 acc = 0;
                std::vector<std::string> shots; // screenshots due with the next frame
                const ScriptPlayer::Shoot shoot = [&](const std::string& file) {
                    shots.push_back(file);
                    return true;
                };
                bool running = ret == 0;
                while (running) {
                    SDL_Event ev;
                    while (SDL_PollEvent(&ev)) {
                        switch (ev.type) {
                        case SDL_QUIT: running = false; break;
                        case SDL_APP_WILLENTERBACKGROUND: suspendGame(w); break;
                        case SDL_MOUSEBUTTONDOWN:
                            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                                w.input({InputEvent::Kind::Down, 0, double(ev.button.x), double(ev.button.y), {}});
                            break;
                        case SDL_MOUSEBUTTONUP:
                            if (ev.button.which != SDL_TOUCH_MOUSEID && ev.button.button == SDL_BUTTON_LEFT)
                                w.input({InputEvent::Kind::Up, 0, double(ev.button.x), double(ev.button.y), {}});
                            break;
                        case SDL_MOUSEMOTION:
                            if (ev.motion.which != SDL_TOUCH_MOUSEID && (ev.motion.state & SDL_BUTTON_LMASK))
                                w.input({InputEvent::Kind::Move, 0, double(ev.motion.x), double(ev.motion.y), {}});
                            break;
                        case SDL_FINGERDOWN:
                        case SDL_FINGERMOTION:
                        case SDL_FINGERUP: {
                            // With a logical size set, fingers arrive as fractions of the logical view.
                            const int slot = fingers.slotFor(ev.tfinger.fingerId, ev.type == SDL_FINGERDOWN);
                            if (slot < 0) break;
                            const double fx = ev.tfinger.x * World::kWidth, fy = ev.tfinger.y * World::kHeight;
                            const auto kind = ev.type == SDL_FINGERDOWN ? InputEvent::Kind::Down
                                              : ev.type == SDL_FINGERUP ? InputEvent::Kind::Up
                                                                        : InputEvent::Kind::Move;
                            w.input({kind, slot, fx, fy, {}});
                            if (ev.type == SDL_FINGERUP) fingers.release(ev.tfinger.fingerId);
                            break;
                        }
                        case SDL_TEXTINPUT: w.input({InputEvent::Kind::Text, 0, 0, 0, ev.text.text}); break;
                        case SDL_KEYDOWN:
                            if (ev.key.keysym.sym == SDLK_BACKSPACE) w.input({InputEvent::Kind::Backspace, 0, 0, 0, {}});
                            else if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER)
                                w.input({InputEvent::Kind::Confirm, 0, 0, 0, {}});
                            else if (ev.key.keysym.sym == SDLK_ESCAPE || ev.key.keysym.sym == SDLK_AC_BACK)
                                w.input({InputEvent::Kind::Cancel, 0, 0, 0, {}});
                            break;
                        default: break;
                        }
                    }

                    const Uint64 now = SDL_GetPerformanceCounter();
                    acc += now - last;
                    last = now;
                    int catchUp = 0;
                    while (acc >= stepTicks && catchUp < kMaxCatchUpSteps && running) {
                        script.playDue(w.stepCount(), session, shoot);
                        w.step();
                        acc -= stepTicks;
                        ++catchUp;
                        if (o.steps && w.stepCount() >= *o.steps) running = false;
                    }
                    if (catchUp == kMaxCatchUpSteps) acc = 0; // drop the time we could not catch up with

                    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
                    SDL_RenderClear(renderer);
                    canvas.beginFrame();
                    w.draw(canvas);
                    if (!running && !o.screenshot.empty()) shots.push_back(o.screenshot);
                    for (const auto& file : shots) saveWindowShot(renderer, file);
                    shots.clear();
                    SDL_RenderPresent(renderer);
                    if (!vsync) SDL_Delay(1);
                }
                suspendGame(w);
                if (!o.dumpState.empty()) writeDump(w, o.dumpState);
            }
        }
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    IMG_Quit();
    SDL_Quit();
    return ret;
}

} // namespace clutch
