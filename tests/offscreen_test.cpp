// The off-screen canvas takes quick paths (pictures at their logical size, faded and stacked
// pictures from baked copies, an opaque middle copied without blending, scaled or fading text
// blended straight into the target). Each must look like the plain way of drawing the same.
#include "platform/Offscreen.h"
#include "platform/SdlCanvas.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

using namespace clutch;

namespace {

const std::filesystem::path kList = std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sprites.json";

struct Frame {
    std::vector<Uint32> px;
};

// The largest difference of any colour channel between two frames.
int maxDifference(const Frame& a, const Frame& b) {
    int worst = 0;
    for (size_t i = 0; i < a.px.size(); ++i)
        for (int shift : {0, 8, 16}) {
            const int d = std::abs(static_cast<int>((a.px[i] >> shift) & 0xFF) -
                                   static_cast<int>((b.px[i] >> shift) & 0xFF));
            worst = std::max(worst, d);
        }
    return worst;
}

struct OffscreenTest : ::testing::Test {
    Pictures pictures;
    Offscreen off;
    SDL_Surface* grab = nullptr;

    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kList)) << "the asset step makes " << kList;
        pictures = Pictures::fromManifest(kList).value();
        const Status opened = off.open(pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 400);
        ASSERT_TRUE(opened) << opened.message();
    }
    // Draws on a grey ground and reads the frame back through a saved PNG.
    Frame render(const std::function<void(Canvas&)>& draw) { return renderOn(off, draw); }
    Frame renderOn(Offscreen& on, const std::function<void(Canvas&)>& draw) {
        on.clear();
        on.canvas().rect(0, 0, 720, 400, Color{120, 130, 140, 255}, 1);
        draw(on.canvas());
        const auto file = std::filesystem::temp_directory_path() /
                          ("clutch-offscreen-" + std::to_string(::getpid()) + ".png");
        const Status saved = on.savePng(file);
        EXPECT_TRUE(saved) << saved.message();
        SDL_Surface* s = IMG_Load(file.c_str());
        SDL_Surface* a = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        Frame f;
        for (int y = 0; y < a->h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
            f.px.insert(f.px.end(), row, row + a->w);
        }
        SDL_FreeSurface(a);
        SDL_FreeSurface(s);
        std::filesystem::remove(file);
        return f;
    }
};

TEST_F(OffscreenTest, AnOpacityAboveOneDrawsExactlyAsOpaque) {
    for (const char* name : {"spr_dinocard", "spr_upgradecard", "spr_statspanel", "spr_coin"}) {
        const Sprite& s = pictures.get(name);
        for (int sub = 0; sub < s.frames; ++sub) {
            const Frame one =
                render([&](Canvas& c) { c.sprite(s, sub, 10 + s.originX, 10 + s.originY, {}); });
            const Frame more = render([&](Canvas& c) {
                SpriteStyle st;
                st.alpha = 12.5; // a card high on its list
                c.sprite(s, sub, 10 + s.originX, 10 + s.originY, st);
            });
            EXPECT_EQ(maxDifference(one, more), 0) << name << " " << sub;
        }
    }
}

TEST_F(OffscreenTest, StackedAndFadedPicturesLookAsDrawnOneByOne) {
    const Sprite& card = pictures.get("spr_upgradecard");
    for (double alpha : {1.0, 0.5, 0.2}) {
        const Frame stacked = render([&](Canvas& c) {
            SpriteStyle st;
            st.alpha = alpha;
            c.spriteLayers(card, {0, 1}, 10 + card.originX, 10, st);
        });
        // The reference: the canvas's general path, one picture after the other, each faded.
        const Frame oneByOne = render([&](Canvas& c) {
            SpriteStyle st;
            st.alpha = alpha;
            c.Canvas::spriteLayers(card, {0, 1}, 10 + card.originX, 10, st);
        });
        // Stacking then fading differs from fading each where they overlap; a sixteenth's step
        // of opacity is the most it may differ by otherwise.
        EXPECT_LE(maxDifference(stacked, oneByOne), alpha < 1 ? 64 : 2) << alpha;
    }
}

TEST_F(OffscreenTest, ScaledAndFadingTextLooksAsTheRendererDrawsIt) {
    TextStyle st;
    st.font = Font{Face::Bold, 44};
    st.color = Color{20, 120, 40, 255};
    st.halign = HAlign::Center;
    st.valign = VAlign::Middle;
    const Frame direct = render([&](Canvas& c) {
        TextStyle s = st;
        s.scale = 1.3;
        s.alpha = 0.6;
        c.text("GOLD x150%", 360, 200, s);
    });
    off.canvas().setTarget(nullptr); // the renderer's own scaled, faded copy
    const Frame renderer = render([&](Canvas& c) {
        TextStyle s = st;
        s.scale = 1.3;
        s.alpha = 0.6;
        c.text("GOLD x150%", 360, 200, s);
    });
    // The same text in the same place at the same size and strength: its ink (how far each
    // pixel is from the ground) and the box it covers agree; only the edges' sampling differs.
    auto ink = [](const Frame& f, int& left, int& right) {
        const Uint32 ground = 0xFF78828C;
        long total = 0;
        left = 720;
        right = -1;
        for (size_t i = 0; i < f.px.size(); ++i) {
            if (f.px[i] == ground) continue;
            for (int shift : {0, 8, 16})
                total += std::abs(static_cast<int>((f.px[i] >> shift) & 0xFF) -
                                  static_cast<int>((ground >> shift) & 0xFF));
            left = std::min(left, static_cast<int>(i % 720));
            right = std::max(right, static_cast<int>(i % 720));
        }
        return total;
    };
    int l1, r1, l2, r2;
    const long a = ink(direct, l1, r1), b = ink(renderer, l2, r2);
    EXPECT_GT(a, 0);
    EXPECT_NEAR(static_cast<double>(a), static_cast<double>(b), 0.1 * b);
    EXPECT_NEAR(l1, l2, 2);
    EXPECT_NEAR(r1, r2, 2);
}

// A steady group put back from its copy looks, frame after frame, exactly as the same calls
// drawn each time: a changed text, colour, picture or ground under its box shows at once.
TEST_F(OffscreenTest, ASteadyGroupShowsEveryChangeAtOnce) {
    Offscreen plain; // the same frames drawn without keeping anything
    ASSERT_TRUE(plain.open(pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 400));
    struct Look {
        const char* text;
        Color ink;
        Color ground;
        double iconScale;
        double barAlpha;
        double coinY;        // a picture drawn before the group, inside its box; 0: none
        bool hidden = false; // the change lies under the bar's opaque middle
    };
    const Color grey{60, 70, 80, 255}, green{40, 110, 60, 255}, white{255, 255, 255, 255},
        gold{250, 200, 40, 255};
    const Look looks[] = {
        {"1,234", white, grey, 0.75, 0.9, 0},     {"1,234", white, grey, 0.75, 0.9, 0},
        {"1,234", white, grey, 0.75, 0.9, 0},     {"1,235", white, grey, 0.75, 0.9, 0}, // one digit
        {"1,235", white, grey, 0.75, 0.9, 0},     {"1,235", white, grey, 0.75, 0.9, 0},
        {"1,235", gold, grey, 0.75, 0.9, 0},      {"1,235", gold, grey, 0.75, 0.9, 0},  // its colour
        {"1,235", gold, grey, 0.75, 0.9, 0},      {"1,235", gold, green, 0.75, 0.9, 0}, // the ground
        {"1,235", gold, green, 0.75, 0.9, 0},     {"1,235", gold, green, 0.75, 0.9, 0},
        {"1,235", gold, green, 0.75, 0.9, 40}, // something under it
        {"1,235", gold, green, 0.75, 0.9, 40},    {"1,235", gold, green, 0.75, 0.9, 40},
        {"1,235", gold, green, 0.8, 0.9, 40}, // a picture's size
        {"1,235", gold, green, 0.8, 0.9, 40},     {"1,235", gold, green, 0.8, 0.9, 40},
        {"1,235", gold, green, 0.8, 1, 0}, // an opaque bar
        {"1,235", gold, green, 0.8, 1, 0},        {"1,235", gold, green, 0.8, 1, 0},
        {"1,235", gold, green, 0.8, 1, 30, true}, // under its opaque middle
        {"1,235", gold, green, 0.8, 1, 30},       {"1,235", gold, green, 0.8, 1, 90},   // under its edge
        {"1,235", gold, green, 0.8, 1, 90},       {"1,235", gold, grey, 0.8, 1, 90},    // the ground
        {"1,235", gold, grey, 0.8, 1, 90},        {"1,234", white, grey, 0.75, 0.9, 0}, // the first look
        {"1,234", white, grey, 0.75, 0.9, 0},
    };
    const Sprite& bar = pictures.get("spr_goldgembar");
    const Sprite& coin = pictures.get("spr_coin");
    Frame before;
    for (size_t i = 0; i < std::size(looks); ++i) {
        const Look& l = looks[i];
        const auto draw = [&](Canvas& c, bool keep) {
            c.rect(0, 0, 720, 200, l.ground, 1);
            if (l.coinY > 0) c.sprite(coin, 0, 600, l.coinY, {});
            const auto group = [&](Canvas& g) {
                g.sprite(bar, 0, 0, 0, SpriteStyle{1, 1, 0, {}, l.barAlpha});
                SpriteStyle icon;
                icon.xscale = icon.yscale = l.iconScale;
                g.sprite(coin, 0, 40, 40, icon);
                TextStyle st;
                st.font = Font{Face::Bold, 36};
                st.color = l.ink;
                st.valign = VAlign::Middle;
                g.text(l.text, 72, 40, st);
            };
            if (keep)
                c.steadyGroup(0, 0, bar.width, bar.height, group);
            else
                c.Canvas::steadyGroup(0, 0, bar.width, bar.height, group); // drawn each time
        };
        const Frame kept = render([&](Canvas& c) { draw(c, true); });
        const Frame drawn = renderOn(plain, [&](Canvas& c) { draw(c, false); });
        EXPECT_EQ(maxDifference(kept, drawn), 0) << "frame " << i << " " << l.text;
        const Look& last = looks[i == 0 ? 0 : i - 1];
        const bool changed = std::string_view(l.text) != last.text || !(l.ink == last.ink) ||
                             !(l.ground == last.ground) || l.iconScale != last.iconScale ||
                             l.barAlpha != last.barAlpha || l.coinY != last.coinY;
        if (changed && !l.hidden) {
            EXPECT_GT(maxDifference(kept, before), 0) << "frame " << i << " shows the last frame";
        }
        before = kept;
    }
}

// A frame the picture does not have is drawn as no other frame: a debug build stops on it, a
// release build draws nothing and says so once for that picture.
TEST_F(OffscreenTest, AFrameOutOfRangeIsNeverAnotherFrame) {
    const Sprite& icons = pictures.get("sprUpgrades");
    const auto drawPast = [&](Canvas& c) { c.sprite(icons, icons.frames, 100, 100, {}); };
    const std::string what = "frame " + std::to_string(icons.frames) + " of sprUpgrades, which has " +
                             std::to_string(icons.frames);
#ifndef NDEBUG
    EXPECT_DEATH(render(drawPast), what);
#else
    static std::vector<std::string> said;
    SDL_LogOutputFunction before = nullptr;
    void* beforeData = nullptr;
    SDL_LogGetOutputFunction(&before, &beforeData);
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char* m) { said.emplace_back(m); },
                             nullptr);
    const Frame none = render([](Canvas&) {});
    EXPECT_EQ(maxDifference(render(drawPast), none), 0);
    EXPECT_EQ(maxDifference(render(drawPast), none), 0);
    SDL_LogSetOutputFunction(before, beforeData);
    EXPECT_EQ(said, std::vector<std::string>{"Not drawn: " + what});
#endif
}

} // namespace

namespace {

// Names in scripts the game's own fonts lack are drawn from the fallback fonts: with them the
// letters differ from the boxes drawn without them; a name the fonts have (Latin; Arabic, which
// DejaVu has in its plain forms) is the same either way. The picture is kept in the temporary
// folder for a look.
TEST_F(OffscreenTest, NamesInOtherScriptsAreDrawnFromTheFallbackFonts) {
    struct Case {
        const char* name;
        bool fallback; // drawn differently with the fallback fonts
    } cases[] = {{"李小龍", true}, {"देवी", true}, {"ไทย", true}, {"محمد", false}, {"Ærøskøbing", false}};
    TextStyle st;
    st.font = {Face::Bold, 48};
    st.color = {255, 255, 255, 255};
    for (const auto& c : cases) {
        off.canvas().setFallbackFonts([](const std::string&) { return std::nullopt; });
        const Frame boxes = render([&](Canvas& cv) { cv.text(c.name, 40, 100, st); });
        off.canvas().setFallbackFonts(&TextCache::debianFont);
        const Frame drawn = render([&](Canvas& cv) { cv.text(c.name, 40, 100, st); });
        EXPECT_EQ(maxDifference(boxes, drawn) > 0, c.fallback) << c.name;
    }
    off.canvas().setFallbackFonts(&TextCache::debianFont);
    render([&](Canvas& cv) {
        cv.text("李小龍", 40, 100, st);
        cv.text("محمد", 40, 200, st);
    });
    const Status saved = off.savePng(std::filesystem::temp_directory_path() / "clutch-fallback-names.png");
    EXPECT_TRUE(saved) << saved.message();
}

// Words in a script whose letters join are shaped as a whole: three Arabic behs joined are
// narrower than three standing alone; Latin and Greek letters measure the same together as
// apart. And a Hebrew word is
// written right to left: its first letter stands at the right.
TEST_F(OffscreenTest, WordsInJoiningScriptsAreShaped) {
    struct Case {
        const char* word;
        std::vector<const char*> apart;
        bool narrower;
    } cases[] = {{"ببب", {"ب", "ب", "ب"}, true},
                 {"Hill", {"H", "i", "l", "l"}, false},
                 {"ΙΙΙ", {"Ι", "Ι", "Ι"}, false}};
    TextStyle st;
    st.font = {Face::Regular, 40};
    off.canvas().setFallbackFonts(&TextCache::debianFont);
    for (const auto& c : cases) {
        double apart = 0;
        for (const char* letter : c.apart) apart += off.canvas().measure(letter, st).width;
        const double together = off.canvas().measure(c.word, st).width;
        if (c.narrower)
            EXPECT_LT(together, 0.9 * apart) << c.word;
        else
            EXPECT_NEAR(together, apart, 1) << c.word;
    }
    // Alef then bet: drawn right to left, the word's left half is the bet's and its right half
    // the alef's, as the two drawn alone at those places.
    st.color = {255, 255, 255, 255};
    const double bet = off.canvas().measure("ב", st).width;
    const Frame word = render([&](Canvas& cv) { cv.text("אב", 40, 100, st); });
    const Frame apart = render([&](Canvas& cv) {
        cv.text("ב", 40, 100, st);
        cv.text("א", 40 + bet, 100, st);
    });
    const Frame wrongWay = render([&](Canvas& cv) {
        cv.text("א", 40, 100, st);
        cv.text("ב", 40 + off.canvas().measure("א", st).width, 100, st);
    });
    EXPECT_LT(maxDifference(word, apart), maxDifference(word, wrongWay));
}

} // namespace

namespace {

// A canvas whose caller brings the pictures in itself (the browser's driver): it draws on a
// window-like renderer (textures at full density) into a surface the test reads.
struct PictureByPictureTest : ::testing::Test {
    Pictures pictures;
    SurfacePtr surface;
    RendererPtr renderer;
    std::unique_ptr<SdlCanvas> canvas;

    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kList)) << "the asset step makes " << kList;
        pictures = Pictures::fromManifest(kList).value();
        surface.reset(SDL_CreateRGBSurfaceWithFormat(0, 720, 400, 32, SDL_PIXELFORMAT_ARGB8888));
        renderer.reset(SDL_CreateSoftwareRenderer(surface.get()));
        ASSERT_TRUE(renderer) << SDL_GetError();
        canvas = std::make_unique<SdlCanvas>(renderer.get(), pictures, CLUTCH_DEFAULT_FONT_DIR);
        const Status began = canvas->beginLoad();
        ASSERT_TRUE(began) << began.message();
    }
    Frame render(const std::function<void(Canvas&)>& draw) {
        SDL_SetRenderDrawColor(renderer.get(), 120, 130, 140, 255);
        SDL_RenderClear(renderer.get());
        canvas->beginFrame();
        draw(*canvas);
        SDL_RenderFlush(renderer.get());
        Frame f;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) +
                                                              y * surface->pitch);
            f.px.insert(f.px.end(), row, row + surface->w);
        }
        return f;
    }
    Uint32 at(const Frame& f, int x, int y) const { return f.px[static_cast<size_t>(y * surface->w + x)]; }
};

// A picture drawn before it is in is asked for then, each time until it is in, and drawn as if
// it had been loaded at the start; with no one to ask it is not drawn.
TEST_F(PictureByPictureTest, APictureDrawnBeforeItIsInIsAskedForThen) {
    const Sprite& egg = pictures.get("sprEgg");
    const auto drawEgg = [&](Canvas& c) { c.sprite(egg, 0, 360, 200, {}); };
    const Frame ground = render([](Canvas&) {});
    EXPECT_EQ(maxDifference(render(drawEgg), ground), 0);

    std::vector<std::string> asked;
    canvas->whenPictureMissing([&](const Sprite& s) { asked.push_back(s.name); });
    render(drawEgg);
    EXPECT_EQ(asked, std::vector<std::string>{"sprEgg"});
    canvas->whenPictureMissing([&](const Sprite& s) {
        asked.push_back(s.name);
        ASSERT_TRUE(canvas->loadPicture(s));
    });
    const Frame drawn = render(drawEgg);
    render(drawEgg);
    EXPECT_EQ(asked, (std::vector<std::string>{"sprEgg", "sprEgg"})) << "asked again once it is in";

    SdlCanvas loaded(renderer.get(), pictures, CLUTCH_DEFAULT_FONT_DIR);
    ASSERT_TRUE(loaded.load());
    SDL_SetRenderDrawColor(renderer.get(), 120, 130, 140, 255);
    SDL_RenderClear(renderer.get());
    loaded.beginFrame();
    drawEgg(loaded);
    SDL_RenderFlush(renderer.get());
    Frame expected;
    const auto* px = static_cast<const Uint32*>(surface->pixels);
    expected.px.assign(px, px + surface->w * surface->h);
    EXPECT_GT(maxDifference(drawn, ground), 100);
    EXPECT_EQ(maxDifference(drawn, expected), 0);
}

// Pixels brought in as RGBA bytes keep their colours: red stays red, blue stays blue, and an
// alpha of a half blends half.
TEST_F(PictureByPictureTest, PixelsBroughtInAsRgbaBytesKeepTheirColours) {
    const Sprite& coin = pictures.get("spr_coin");
    const int w = static_cast<int>(std::lround(coin.width * coin.density * coin.perRow()));
    const int h = static_cast<int>(std::lround(coin.height * coin.density * coin.rows()));
    struct Case {
        Uint8 r, g, b, a;
        Uint32 seen; // ARGB on the grey ground
    };
    for (const Case& c : {Case{255, 0, 0, 255, 0xFFFF0000}, Case{0, 0, 255, 255, 0xFF0000FF},
                          Case{0, 255, 0, 128, 0xFF3CC146}}) {
        std::vector<Uint8> rgba;
        for (int i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
        TexturePtr t = canvas->emptyPicture(w, h);
        ASSERT_TRUE(t) << SDL_GetError();
        ASSERT_EQ(SDL_UpdateTexture(t.get(), nullptr, rgba.data(), w * 4), 0) << SDL_GetError();
        canvas->placePicture(coin, std::move(t));
        const Frame f =
            render([&](Canvas& cv) { cv.sprite(coin, 0, 360 + coin.originX, 200 + coin.originY, {}); });
        const Uint32 got =
            at(f, 360 + static_cast<int>(coin.width / 2), 200 + static_cast<int>(coin.height / 2));
        EXPECT_LE(maxDifference(Frame{{got}}, Frame{{c.seen}}), 2) // the blend's rounding
            << std::hex << "RGBA " << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a)
            << " drawn as " << got;
    }
}

} // namespace
