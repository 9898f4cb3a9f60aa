// Every text the player can see is readable: at least 20 px at 720 x 1280, at least 4.5:1
// contrast against what lies behind it, whole (not cut by the screen's edge or by something
// drawn after it) and clear of every other text. Each screen and panel is drawn off-screen as
// a player with a full save sees it, and as one holding the largest values the game can
// reach; a canvas in between keeps, for every text, the pixels behind it just before it was
// drawn, and which pixels its letters covered.
#include "Harness.h"
#include "PlayerSave.h"
#include "achievements/oAchievementsMain.h"
#include "achievements/oAchievmentAquired.h"
#include "dinos/oDinodrop.h"
#include "egg/oEgg.h"
#include "income/oOfflineincome.h"
#include "online/SettingsPanel.h"
#include "platform/Offscreen.h"
#include "state/Flock.h"
#include "state/Saturate.h"
#include "state/SaveText.h"
#include "ui/InGameDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

using namespace clutch;
using clutch::test::Harness;
using clutch::test::PlayerSave;

namespace {

constexpr double kMinTextPx = 20;
constexpr double kMinContrast = 4.5;
// A letter may touch a small busy spot (an icon's edge): the contrast holds for all but the
// worst tenth of the pixels the letters cover.
constexpr double kWorstShare = 0.10;
constexpr double kCoveredShare = 0.5; // more of it changed afterwards: something covers the text
// A value stands on a chip 8 px wider than its text at each side, and a text is a little wider
// than its letters: another text's letters keep this far from a text's letters at its sides.
constexpr double kChipMargin = 12;
constexpr int kSameTolerance = 8; // per channel, for "unchanged"
const std::filesystem::path kList = std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sprites.json";

struct Rgb {
    int r, g, b;
};

Rgb at(const SDL_Surface& s, int x, int y) {
    const Uint32 p = static_cast<const Uint32*>(s.pixels)[y * (s.pitch / 4) + x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
            static_cast<int>(p & 0xff)};
}

double channel(double c) {
    c /= 255;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(Rgb c) {
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool same(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= kSameTolerance && std::abs(a.g - b.g) <= kSameTolerance &&
           std::abs(a.b - b.b) <= kSameTolerance;
}

struct DrawnText {
    std::string text;
    double px;
    double left, right; // its measured box across the screen
    bool faded;         // drawn partly transparent: a card fading at the list's foot, an unusable label
    Rgb color;
    std::vector<std::pair<int, int>> letters; // the pixels its letters changed
    std::vector<Rgb> behind, drawn;           // those pixels before and right after
};

// Passes every call on to the off-screen canvas; texts are looked at as they are drawn.
class LookingCanvas final : public Canvas {
  public:
    LookingCanvas(Offscreen& off) : off_(off), in_(off.canvas()) {}
    std::vector<DrawnText> texts;

    void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) override {
        in_.sprite(s, sub, x, y, st);
    }
    void spriteCorners(const Sprite& s, int sub, double x, double y, double xs, double ys, const Color c[4],
                       double a) override {
        in_.spriteCorners(s, sub, x, y, xs, ys, c, a);
    }
    void spritePart(const Sprite& s, int sub, double l, double t, double w, double h, double x, double y,
                    double a) override {
        in_.spritePart(s, sub, l, t, w, h, x, y, a);
    }
    void spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y,
                      const SpriteStyle& st) override {
        in_.spriteLayers(s, subs, x, y, st);
    }
    void rect(double x1, double y1, double x2, double y2, Color c, double a) override {
        in_.rect(x1, y1, x2, y2, c, a);
    }
    void gradient(double x1, double y1, double x2, double y2, Color t, Color b) override {
        in_.gradient(x1, y1, x2, y2, t, b);
    }
    TextSize measure(std::string_view t, const TextStyle& st) override { return in_.measure(t, st); }

    void text(std::string_view t, double x, double y, const TextStyle& st) override {
        if (t.empty() || st.alpha <= 0) return in_.text(t, x, y, st);
        // The box the text may cover, from its measure and alignment, with room for the letters' edges.
        const TextSize size = in_.measure(t, st);
        const double w = size.width, h = std::max(size.height, st.font.size * st.scale * 1.3);
        double left = st.halign == HAlign::Left ? x : st.halign == HAlign::Center ? x - w / 2 : x - w;
        double top = st.valign == VAlign::Top ? y : st.valign == VAlign::Middle ? y - h / 2 : y - h;
        const SDL_Surface& f = off_.frame();
        const int x0 = std::max(0, static_cast<int>(left) - 4),
                  x1 = std::min(f.w, static_cast<int>(left + w) + 4);
        const int y0 = std::max(0, static_cast<int>(top) - 4),
                  y1 = std::min(f.h, static_cast<int>(top + h) + 4);
        std::vector<Rgb> before;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) before.push_back(at(f, xx, yy));
        in_.text(t, x, y, st);
        const SDL_Surface& g = off_.frame();
        DrawnText d{std::string(t),
                    st.font.size * st.scale,
                    left,
                    left + w,
                    st.alpha < 1 || st.color.a < 255,
                    {st.color.r, st.color.g, st.color.b},
                    {},
                    {},
                    {}};
        size_t i = 0;
        for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx, ++i) {
                const Rgb now = at(g, xx, yy);
                if (same(now, before[i])) continue;
                d.letters.push_back({xx, yy});
                d.behind.push_back(before[i]);
                d.drawn.push_back(now);
            }
        texts.push_back(std::move(d));
    }

  private:
    Offscreen& off_;
    SdlCanvas& in_;
};

// The box of the pixels a text's letters changed.
struct Ink {
    int left, top, right, bottom;
};
Ink inkOf(const DrawnText& t) {
    Ink k{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& [x, y] : t.letters)
        k = {std::min(k.left, x), std::min(k.top, y), std::max(k.right, x), std::max(k.bottom, y)};
    return k;
}

// A player well into the game: every species owned at a high level, some prestiged, achievements
// unlocked, large currencies, a few upgrades bought.
void richSave(Harness& h) {
    AchievementTable table(kAchievementCount, TableRow{0, 0});
    for (int i = 0; i < kAchievementCount; i += 2) table[static_cast<size_t>(i)] = TableRow{2, 1e6};
    std::vector<double> owned(kSpeciesCount, 0.0), prestiged(kSpeciesCount, 0.0);
    for (int s = 0; s < kSpeciesCount; ++s) {
        owned[static_cast<size_t>(s)] = 3 + 7 * s;
        prestiged[static_cast<size_t>(s)] = s % 3;
    }
    PlayerSave().owning(owned).prestiged(prestiged).with(table).holding(2.5e16, 1.2e14, 98765).writeTo(h);
}

// The most a save can hold: every species owned and prestiged as often as a count goes, every
// upgrade at its top level, every achievement unlocked, the currencies at the largest amount.
void largestSave(Harness& h) {
    AchievementTable table(kAchievementCount, TableRow{2, kLargestAmount});
    const std::vector<double> most(kSpeciesCount, kLargestCount);
    const std::vector<double> levels(kUpgradeCount, kLargestCount);
    PlayerSave()
        .owning(most)
        .prestiged(most)
        .levels(levels)
        .with(table)
        .holding(kLargestAmount, kLargestAmount, kLargestAmount)
        .writeTo(h);
}

struct Save {
    const char* name;
    void (*write)(Harness&);
};
const Save kSaves[] = {{"rich", richSave}, {"largest", largestSave}};

struct Scene {
    const char* name;
    std::function<void(Harness&)> setUp;
    bool nameDialog = false; // the name dialog drawn over it, as a first start shows it
};

void toScreen(Harness& h, int screen) {
    h.world->switchScreen(screen);
    h.step(2);
}

const Scene kScenes[] = {
    {"start, asking for a name",
     [](Harness& h) {
         h.world->start();
         h.step(2);
     },
     true},
    {"egg, stats page 1", [](Harness& h) { h.step(); }},
    {"egg, stats page 2",
     [](Harness& h) {
         h.egg().tindex = 2;
         h.step();
     }},
    {"egg, stats page 3",
     [](Harness& h) {
         h.egg().tindex = 3;
         h.step();
     }},
    {"egg, a dinosaur revealed",
     [](Harness& h) {
         oDinodrop::reveal(h.egg(), 20, 1);
         h.step(125); // faded in, its count risen and landed
     }},
    {"egg, back after three hours",
     [](Harness& h) {
         auto& p = h.world->create<oOfflineincome>(360, 640, oOfflineincome::kLayer);
         p.amount = 123456;
         p.minutes = 180;
         h.step(2);
     }},
    {"egg, an achievement unlocked",
     [](Harness& h) {
         oAchievmentAquired::show(*h.world, 17);
         h.step(120); // slid in, resting
     }},
    {"dinos", [](Harness& h) { toScreen(h, 2); }},
    {"prestige dinos", [](Harness& h) { toScreen(h, 3); }},
    {"prestige",
     [](Harness& h) {
         Flock::of(*h.world).selected = 20;
         toScreen(h, 4);
     }},
    {"achievements", [](Harness& h) { toScreen(h, 5); }},
    {"achievements, a locked one chosen",
     [](Harness& h) {
         toScreen(h, 5);
         h.world->find<oAchievementsMain>()->select(1);
         h.step();
     }},
    {"upgrades", [](Harness& h) { toScreen(h, 6); }},
    {"premium upgrades", [](Harness& h) { toScreen(h, 7); }},
    {"leaderboard",
     [](Harness& h) {
         toScreen(h, 8);
         std::string rows;
         for (int i = 0; i < 10; ++i)
             rows += "ID_x" + std::to_string(i) + ";Player" + std::to_string(i) + ";" +
                     std::to_string(90000 - i) + ";";
         for (const auto& p : h.http.posts)
             if (p.body.rfind("f=lb", 0) == 0) h.http.reply(p.id, true, rows);
         h.step(2);
     }},
    {"leaderboard, settings",
     [](Harness& h) {
         toScreen(h, 8);
         h.world->create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0);
         h.step();
     }},
    {"leaderboard, settings, the save exported",
     [](Harness& h) {
         toScreen(h, 8);
         h.world->create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0);
         h.press(SettingsPanel::kButtonX, SettingsPanel::rowY(SettingsPanel::kExportRow));
         h.step();
     }},
    {"leaderboard, settings, an import waiting for its second tap",
     [](Harness& h) {
         toScreen(h, 8);
         h.world->create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0);
         h.rig.clipboardAndFolder<RecordingClipboardAndFolder>().clipboard = exportSave(h.store);
         h.press(SettingsPanel::kButtonX, SettingsPanel::rowY(SettingsPanel::kImportRow));
         h.step();
     }},
    {"leaderboard, settings on a phone that vibrates, an import refused",
     [](Harness& h) {
         toScreen(h, 8);
         h.rig.sound<RecordingSound>().vibrates = true; // the vibration row, the rows closer
         auto& panel = h.world->create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0);
         h.rig.clipboardAndFolder<RecordingClipboardAndFolder>().clipboard = "a note to self";
         h.press(SettingsPanel::kButtonX, panel.slotY(SettingsPanel::kImportRow));
         h.step();
     }},
    {"leaderboard, settings, an import refused",
     [](Harness& h) {
         toScreen(h, 8);
         h.world->create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0);
         h.rig.clipboardAndFolder<RecordingClipboardAndFolder>().clipboard = "a note to self";
         h.press(SettingsPanel::kButtonX, SettingsPanel::rowY(SettingsPanel::kImportRow));
         h.step();
     }},
};

TEST(Readability, EveryTextOnEveryScreenAndPanelIsLargeEnoughWholeApartAndStandsOutFromWhatIsBehindIt) {
    ASSERT_TRUE(std::filesystem::exists(kList)) << "the asset step makes " << kList;
    for (const Save& save : kSaves)
        for (const Scene& scene : kScenes) {
            const bool starting = std::string(scene.name).rfind("start", 0) == 0;
            if (starting && &save != &kSaves[0]) continue; // a first start has no save
            const std::string where = std::string(save.name) + " save, " + scene.name;
            Harness h;
            h.pictures = Pictures::fromManifest(kList).value();
            Offscreen off;
            const Status opened = off.open(h.pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 1280);
            ASSERT_TRUE(opened) << opened.message();
            if (!starting) {
                save.write(h);
                h.startOnEggScreen();
                // The screen holds still: no presses and hatches by the autoclicker meanwhile.
                h.egg().setTimer(oEgg::kAutoclickTimer, 0);
            }
            scene.setUp(h);

            off.clear();
            LookingCanvas c(off);
            h.world->draw(c);
            InGameDialog dialog(h.pictures);
            if (scene.nameDialog) {
                dialog.open("Choose a Username", "");
                dialog.draw(c);
            }
            const SDL_Surface& final = off.frame();

            int looked = 0;
            std::vector<const DrawnText*> shown;
            for (const DrawnText& t : c.texts) {
                // A text on its way in or out (a value popup shrinking as it fades, a card fading
                // under the list's foot) is an animation; an unusable button's label is faded too.
                if (t.faded) continue;
                EXPECT_GE(t.px, kMinTextPx) << where << ": \"" << t.text << "\"";
                if (t.letters.empty()) continue;
                size_t kept = 0;
                for (size_t i = 0; i < t.letters.size(); ++i)
                    if (same(at(final, t.letters[i].first, t.letters[i].second), t.drawn[i])) ++kept;
                if (kept < kCoveredShare * static_cast<double>(t.letters.size()))
                    continue; // hidden under a later layer
                EXPECT_TRUE(t.left >= 0 && t.right <= final.w)
                    << where << ": \"" << t.text << "\" runs off the screen (" << t.left << " to " << t.right
                    << ")";
                std::vector<double> ratios;
                for (const Rgb& b : t.behind) ratios.push_back(contrast(t.color, b));
                std::sort(ratios.begin(), ratios.end());
                const double worst =
                    ratios[static_cast<size_t>(kWorstShare * static_cast<double>(ratios.size()))];
                EXPECT_GE(worst, kMinContrast) << where << ": \"" << t.text << "\" in (" << t.color.r << ","
                                               << t.color.g << "," << t.color.b << "): " << worst << ":1";
                shown.push_back(&t);
                ++looked;
            }
            EXPECT_GT(looked, 0) << where;
            // No text on show draws into another's place: its letters keep out of the box of the
            // other's letters, widened at the sides by a value's chip.
            for (const DrawnText* a : shown)
                for (const DrawnText* b : shown) {
                    if (a == b || a->text == b->text) continue; // cards of one grant lie one behind the other
                    const Ink ink = inkOf(*b);
                    const bool into = std::any_of(a->letters.begin(), a->letters.end(), [&](const auto& px) {
                        return px.first >= ink.left - kChipMargin && px.first <= ink.right + kChipMargin &&
                               px.second >= ink.top && px.second <= ink.bottom;
                    });
                    EXPECT_FALSE(into) << where << ": \"" << a->text << "\" runs into \"" << b->text << "\"";
                }
            if (const char* dir = std::getenv("CLUTCH_READABILITY_SHOTS")) {
                std::string file = where;
                std::replace_if(
                    file.begin(), file.end(),
                    [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                (void)off.savePng(std::filesystem::path(dir) / (file + ".png"));
            }
        }
}

} // namespace
