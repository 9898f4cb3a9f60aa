// The game in the browser. The page calls main(), which brings the saves in from IndexedDB
// and then starts the game; from there the browser drives it, one frame per animation frame,
// with the same fixed 1/60 s steps from an accumulator as the window. Everything the loop
// needs lives on the heap: with exceptions on, main's locals are gone once it returns.
#include "app/Dump.h"
#include "app/Game.h"
#include "app/RunLoop.h"
#include "app/Session.h"
#include "app/WindowInput.h"
#include "platform/SaveStore.h"
#include "platform/SdlCanvas.h"
#include "platform/World.h"
#include "state/PlayerSettings.h"
#include "state/SaveText.h"
#include "ui/InGameDialog.h"

#include <SDL.h>
#include <SDL_image.h>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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
    bool shown = false; // the first frame is drawn
    bool ready = false; // the game has started
    int startPart = 0;  // the part of the start that comes next (startNext)
    bool reduceMotion = false;
    // The pictures the page is decoding, by their place in the canvas's list; those it cannot
    // decode are loaded here.
    std::vector<size_t> picturesComing;
    bool decoding = false;                // by the browser
    std::map<size_t, TexturePtr> filling; // pictures handed over in part
};
constexpr double kLoadingBudgetMs = 6; // of each frame while the pictures come in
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

// The page's loading screen makes way once the game has drawn.
EM_JS(void, clutch_first_frame, (), {
    if (Module.clutchFirstFrame) Module.clutchFirstFrame();
});

bool ready(Game& g);
std::optional<std::filesystem::path> pageFont(const std::string& file);
void takePictures(Game& g);

EM_JS(void, clutch_start_failed, (), {
    if (Module.onStartFailed) Module.onStartFailed();
});

bool startFailed(const std::string& why) {
    std::fprintf(stderr, "clutch: %s\n", why.c_str());
    emscripten_cancel_main_loop();
    clutch_start_failed();
    return false;
}

// Whether the page's drawing context is made (web/shell.html makes it once the browser has
// readied its drawing, which would otherwise hold the page up inside the renderer's start).
EM_JS(int, clutch_context_ready, (),
      { return !Module.clutchContextReady || Module.clutchContextReady() ? 1 : 0; });

// One drawing of the kind given (0: a plain fill; else a texture of that format), behind the
// loading screen, sent to the drawing context at once. The first frame clears it.
void drawOnce(Game& g, Uint32 format) {
    SDL_SetRenderDrawColor(g.renderer, 0, 0, 0, 255);
    if (format == 0) {
        const SDL_Rect r{0, 0, 1, 1};
        SDL_RenderFillRect(g.renderer, &r);
    } else if (SDL_Texture* t = SDL_CreateTexture(g.renderer, format, SDL_TEXTUREACCESS_STATIC, 1, 1)) {
        const Uint32 pixel = 0;
        SDL_UpdateTexture(t, nullptr, &pixel, 4);
        SDL_RenderCopy(g.renderer, t, nullptr, nullptr);
        SDL_RenderFlush(g.renderer);
        SDL_DestroyTexture(t);
    }
    SDL_RenderFlush(g.renderer);
}

// One part of the start for each frame until the game has started. False until then.
bool startNext(Game& g) {
    if (g.startPart == 0 && !clutch_context_ready()) return false;
    switch (g.startPart++) {
    case 0:
        // Made for the drawing context at once: the renderer would make the window again
        // otherwise, and each time the canvas is resized its drawing buffer is made anew.
        g.window = SDL_CreateWindow("Clutch", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    static_cast<int>(World::kWidth), static_cast<int>(World::kHeight),
                                    SDL_WINDOW_OPENGL);
        g.renderer = g.window ? SDL_CreateRenderer(g.window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
        if (!g.renderer) return startFailed(std::string("cannot draw: ") + SDL_GetError());
        SDL_RenderSetLogicalSize(g.renderer, static_cast<int>(World::kWidth),
                                 static_cast<int>(World::kHeight));
        return false;
    case 1:
        g.canvas = std::make_unique<SdlCanvas>(g.renderer, g.session.pictures(), kFontDir);
        if (const Status began = g.canvas->beginLoad(); !began) return startFailed(began.message());
        g.canvas->setFallbackFonts(pageFont);
        return false;
    case 2:
        // The drawing context makes each of its programs the first time a kind of drawing needs
        // it, and waits for it there: a plain fill, a picture (RGBA bytes) and a text (ARGB)
        // each in a part of its own rather than all three in the first frame.
        drawOnce(g, 0);
        return false;
    case 3:
        drawOnce(g, SDL_PIXELFORMAT_ABGR8888);
        return false;
    case 4:
        drawOnce(g, SDL_PIXELFORMAT_ARGB8888);
        return false;
    default:
        return ready(g);
    }
}

void frame(void* user) {
    auto& g = *static_cast<Game*>(user);
    if (!g.ready && !startNext(g)) return;
    if (!g.picturesComing.empty()) takePictures(g);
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
    if (!g.shown) {
        g.shown = true;
        clutch_first_frame();
    }
}

// The page's keyboard: a hidden text field, focused while the name dialog takes text, so
// that a phone shows its keyboard (see web/shell.html).
EM_JS(void, clutch_text_field, (int on), {
    if (Module.clutchTextField) Module.clutchTextField(!!on);
});

// The fallback fonts for names in other scripts are fetched by the page the first time a text
// needs one (web/shell.html), into kFallbackDir; until it has come the letters show as boxes.
constexpr const char* kFallbackDir = "/fonts/fallback";
EM_JS(void, clutch_fetch_font, (const char* name, const char* dir), {
    if (Module.clutchFetchFont) Module.clutchFetchFont(UTF8ToString(name), UTF8ToString(dir));
});

std::optional<std::filesystem::path> pageFont(const std::string& file) {
    const std::string name = std::filesystem::path(file).filename().string();
    const std::filesystem::path path = std::filesystem::path(kFallbackDir) / name;
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
    clutch_fetch_font(name.c_str(), kFallbackDir); // the page asks once
    return std::nullopt;
}

// A new player whose system asks for less motion starts with reduced motion on.
void reduceMotionForANewPlayer(SaveStore& store) {
    if (store.file(keys::kSettingsFile).has(keys::kSettings, keys::kReducemotion)) return; // chosen before
    PlayerSettings s = loadPlayerSettings(store);
    s.reducemotion = true;
    storePlayerSettings(store, s);
}

bool start(const std::string& origin, bool reduceMotion) {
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
    g->reduceMotion = reduceMotion;
    // The rest of the start goes a part a frame (startNext), so that the page never stops
    // answering for long.
    emscripten_set_main_loop_arg(frame, g, 0, 0);
    return true;
}

// The browser decodes the pictures off the page's thread (web/shell.html, from as soon as the
// data is in); the page's thread only hands each one to the drawing context when it is ready.
// 1: asked, 0: this browser cannot.
EM_JS(int, clutch_decode_picture, (int id, const char* path), {
    if (!Module.clutchPicture) return 0;
    var pictures = Module.clutchPictures || (Module.clutchPictures = []);
    pictures[id] = {path : UTF8ToString(path)};
    pictures[id].picture = Module.clutchPicture(pictures[id].path);
    return 1;
});
// 0 coming, 1 decoded (its size in w, h), -1 not decoded.
EM_JS(int, clutch_picture_state, (int id, int* w, int* h), {
    var asked = Module.clutchPictures[id];
    if (asked.picture.state == 0) asked.picture = Module.clutchPicture(asked.path); // its file may be in now
    var p = asked.picture;
    if (p.state == 1) {
        HEAP32[w >> 2] = p.width;
        HEAP32[h >> 2] = p.height;
    }
    return p.state;
});
// The picture's next band into the texture bound now, as the bytes are (no colour conversion,
// alpha not premultiplied). 1: that was the last.
EM_JS(int, clutch_upload_band, (int id), {
    var p = Module.clutchPictures[id].picture;
    var band = p.bands.shift();
    GLctx.pixelStorei(GLctx.UNPACK_COLORSPACE_CONVERSION_WEBGL, GLctx.NONE);
    GLctx.pixelStorei(GLctx.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    GLctx.pixelStorei(GLctx.UNPACK_FLIP_Y_WEBGL, false);
    GLctx.texSubImage2D(GLctx.TEXTURE_2D, 0, 0, band.y, GLctx.RGBA, GLctx.UNSIGNED_BYTE, band.bitmap);
    band.bitmap.close();
    if (p.bands.length) return 0;
    p.state = 2;
    return 1;
});

// One picture into the drawing context: decoded by the browser and handed over a band at a
// time, or read here when the browser could not or, for one wanted `now`, has not yet. False:
// still coming.
bool takePicture(Game& g, size_t id, bool now) {
    const Sprite& s = *g.canvas->picturesToLoad()[id];
    if (g.canvas->hasPicture(s)) return true;
    std::error_code ec;
    if (!std::filesystem::exists(g.session.pictures().dir() / s.file, ec))
        return false; // its package is coming
    auto filling = g.filling.find(id);
    if (filling == g.filling.end()) {
        int w = 0, h = 0;
        const int state = g.decoding ? clutch_picture_state(static_cast<int>(id), &w, &h) : -1;
        if (state == 0 && !now) return false;
        TexturePtr t = state == 1 ? g.canvas->emptyPicture(w, h) : nullptr;
        if (!t) {
            if (const Status read = g.canvas->loadPicture(s); !read)
                std::fprintf(stderr, "clutch: %s\n", read.message().c_str()); // then it is not drawn
            return true;
        }
        filling = g.filling.emplace(id, std::move(t)).first;
    }
    bool last = false;
    do {
        if (SDL_GL_BindTexture(filling->second.get(), nullptr, nullptr) != 0) break;
        last = clutch_upload_band(static_cast<int>(id)) != 0;
        SDL_GL_UnbindTexture(filling->second.get());
    } while (now && !last);
    if (!last) return false;
    g.canvas->placePicture(s, std::move(filling->second));
    g.filling.erase(filling);
    return true;
}

// The pictures that are not in yet, for a frame's budget.
void takePictures(Game& g) {
    const double began = emscripten_get_now();
    for (auto it = g.picturesComing.begin(); it != g.picturesComing.end();) {
        if (emscripten_get_now() - began > kLoadingBudgetMs) return;
        it = takePicture(g, *it, false) ? g.picturesComing.erase(it) : it + 1;
    }
}

// Starts the game. The pictures come in over the frames after it, as the browser decodes them;
// one drawn before it is in is taken at once.
bool ready(Game& g) {
    const auto& all = g.canvas->picturesToLoad();
    std::vector<size_t> bySlot;
    for (size_t i = 0; i < all.size(); ++i) {
        const std::string path = (g.session.pictures().dir() / all[i]->file).string();
        g.decoding = clutch_decode_picture(static_cast<int>(i), path.c_str()) != 0;
        g.picturesComing.push_back(i);
        bySlot.resize(std::max(bySlot.size(), static_cast<size_t>(all[i]->slot) + 1));
        bySlot[static_cast<size_t>(all[i]->slot)] = i;
    }
    g.canvas->whenPictureMissing(
        [&g, bySlot](const Sprite& s) { takePicture(g, bySlot[static_cast<size_t>(s.slot)], true); });
    g.session.nameDialog().onTextInput = [](bool on) { clutch_text_field(on ? 1 : 0); };
    SDL_AddEventWatch(watchLeaving, &g);
    if (g.reduceMotion) reduceMotionForANewPlayer(g.session.world().store());
    g.loop = std::make_unique<RunLoop>(g.session, g.script, RunLoop::Setup{});
    g.session.world().start();
    g.clock = std::make_unique<StepClock>(SDL_GetPerformanceFrequency(), SDL_GetPerformanceCounter());
    g.ready = true;
    theGame = &g; // the page's calls reach it from now on
    return true;
}

} // namespace
} // namespace clutch

extern "C" {

// Called by the page once the saves are in from IndexedDB.
EMSCRIPTEN_KEEPALIVE int clutch_start(const char* origin, int reduceMotion) {
    return clutch::start(origin, reduceMotion != 0) ? 1 : 0;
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

// A fallback font has come: every text is rendered again, with it.
EMSCRIPTEN_KEEPALIVE void clutch_font_arrived() {
    if (clutch::theGame) clutch::theGame->canvas->forgetTexts();
}

// Whether a text the page found (on the clipboard) is a save, so that other text there is
// passed over quietly while the file picker is open.
EMSCRIPTEN_KEEPALIVE int clutch_is_save(const char* text) {
    std::string error;
    return clutch::readSaveText(text, error) ? 1 : 0;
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
                    const calm = matchMedia("(prefers-reduced-motion: reduce)").matches ? 1 : 0;
                    if (!ccall("clutch_start", "number", [ "string", "number" ], [ location.origin, calm ])) {
                        if (Module.onStartFailed) Module.onStartFailed();
                    }
                });
        },
        clutch::kDataDir);
    return 0;
}
