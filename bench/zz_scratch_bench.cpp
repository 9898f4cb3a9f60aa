/*
 * Draws the upgrades list while a held finger drags it up and down, and prints which kinds of
 * drawing call took the time in the slowest frames. Timing stands between the world and the
 * off-screen canvas: it passes each call on and adds its time to a table that is emptied before
 * every draw. Each frame's total and table are kept, then sorted once the loop ends.
 */
#include "BenchSupport.h"
#include "platform/Offscreen.h"
#include <cstdio>
#include <map>
using namespace clutch; using namespace clutch::bench;
struct Timing : Canvas {
    Canvas& c; std::map<std::string, std::pair<double,int>> t;
    explicit Timing(Canvas& x) : c(x) {}
    // The clock is read after the lookup in t, so an entry includes that small cost; the key is
    // built earlier and counts only toward the frame's total.
    template<class F> void time(const std::string& k, F f) { auto t0 = std::chrono::steady_clock::now(); f(); auto& e = t[k]; e.first += elapsedUs(t0); e.second++; }
    void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) override { time("sprite " + s.name + (st.alpha < 1 ? " faded" : "") + (st.xscale != 1 ? " scaled" : ""), [&]{ c.sprite(s, sub, x, y, st); }); }
    void spriteCorners(const Sprite& s, int sub, double x, double y, double a, double b, const Color cs[4], double al) override { time("corners", [&]{ c.spriteCorners(s, sub, x, y, a, b, cs, al); }); }
    void spritePart(const Sprite& s, int sub, double l, double tp, double w, double h, double x, double y, double a) override { time("part", [&]{ c.spritePart(s, sub, l, tp, w, h, x, y, a); }); }
    void spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y, const SpriteStyle& st) override { time("layers " + s.name + (st.alpha < 1 ? " faded" : ""), [&]{ c.spriteLayers(s, subs, x, y, st); }); }
    void text(std::string_view s, double x, double y, const TextStyle& st) override { time(std::string("text") + (st.alpha < 1 ? " faded" : "") + (st.scale != 1 ? " scaled" : "") + (st.wrapWidth > 0 ? " wrapped" : ""), [&]{ c.text(s, x, y, st); }); }
    void rect(double a, double b, double x, double y, Color co, double al) override { time("rect", [&]{ c.rect(a, b, x, y, co, al); }); }
    void gradient(double a, double b, double x, double y, Color t1, Color t2) override { time("gradient", [&]{ c.gradient(a, b, x, y, t1, t2); }); }
    TextSize measure(std::string_view s, const TextStyle& st) override { TextSize r; time("measure", [&]{ r = c.measure(s, st); }); return r; }
};
static void BM_Scratch(benchmark::State& state) {
    GameRig rig(pictureList());
    Offscreen off; std::string err; off.open(rig.pictures, CLUTCH_DEFAULT_FONT_DIR, 720, 1280, &err);
    rig.world->input({InputEvent::Kind::Down, 0, 216, 1216, {}}); rig.world->input({InputEvent::Kind::Up, 0, 216, 1216, {}});
    // The second step lets the cards compute before anything is timed.
    rig.step(); rig.step();
    Timing tc(off.canvas()); int frames = 0; double y = 900; int dir = -1;
    std::vector<std::pair<double, std::map<std::string, std::pair<double,int>>>> worst;
    rig.world->input({InputEvent::Kind::Down, 0, 300, y, {}});
    for (auto _ : state) {
        // From 900 the finger moves 4 a frame and turns at 96 and 1004, the first values past the
        // bounds.
        y += dir * 4; if (y < 100 || y > 1000) dir = -dir;
        rig.world->input({InputEvent::Kind::Move, 0, 300, y, {}});
        // The clock starts after the step and the clear, so d is drawing alone.
        rig.step(); off.clear(); tc.t.clear(); auto t0 = std::chrono::steady_clock::now(); rig.world->draw(tc); double d = elapsedUs(t0); ++frames;
        worst.push_back({d, tc.t});
    }
    std::sort(worst.begin(), worst.end(), [](auto& a, auto& b){ return a.first > b.first; });
    // Index 700 needs more than 700 frames, which the fixed 1500 iterations provide. The 150 µs
    // threshold applies to a kind's sum over the frame: 12 text calls totalling 420 print as [text
    // 420/12].
    for (int i : {0, 1, 2, 5, 10, 20, 40, 100, 700}) { std::printf("frame %.0f:", worst[i].first); for (auto& [k, v] : worst[i].second) if (v.first > 150) std::printf(" [%s %.0f/%d]", k.c_str(), v.first, v.second); std::printf("\n"); }
}
BENCHMARK(BM_Scratch)->Iterations(1500);
