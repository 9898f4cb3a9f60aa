// The runtime: the fixed order of one step, input routing, timers, motion, screens,
// lasting entities and the game restart.
#include "Harness.h"
#include "platform/SaveStore.h"
#include "platform/World.h"
#include "state/Wallet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

using namespace clutch;
using clutch::test::emptyScreens;
using clutch::test::Harness;

namespace {

// The handlers of the test entities have no access to the fixture, so they reach its log through
// this pointer. It is null outside a running test, and trace then drops the line instead of
// writing to a log that is gone.
std::vector<std::string>* gTrace = nullptr;
void trace(const std::string& s) {
    if (gTrace) gTrace->push_back(s);
}

// An entity that writes every handler call into the trace.
class Probe : public Entity {
    CLUTCH_ENTITY(Probe)
  public:
    // The create handler runs inside the World's create call, before the caller can set a tag.
    // That is why creation appears as "p:create" in the logs, whichever tag the entity gets
    // afterwards.
    std::string tag = "p";
    void create() override { trace(tag + ":create"); }
    // The position is taken when the handler runs, so the trace shows where the entity stood
    // before this step's motion.
    void step() override { trace(tag + ":step x=" + std::to_string(static_cast<int>(x))); }
    void screenStart(int s) override { trace(tag + ":screen" + std::to_string(s)); }
    void press(double, double) override { trace(tag + ":press"); }
    void pressAnywhere(double, double) override { trace(tag + ":anywhere"); }
    void tap(double, double) override { trace(tag + ":tap"); }
    void dragStart(double, double y) override {
        trace(tag + ":dragstart " + std::to_string(static_cast<int>(y)));
    }
    void dragMove(double, double y) override { trace(tag + ":drag " + std::to_string(static_cast<int>(y))); }
    void timer(int n) override { trace(tag + ":timer" + std::to_string(n)); }
    void httpReply(const HttpReply& r) override { trace(tag + ":http" + std::to_string(r.id)); }
};

// The fixture keeps the log, the screen table and the harness of one test. A test that needs its
// own screens fills the table before it calls make(), because the harness is given the table there
// and the start screen is built at once.
struct WorldTest : ::testing::Test {
    std::vector<std::string> log;
    ScreenTable screens = emptyScreens();
    std::unique_ptr<Harness> h;

    void SetUp() override { gTrace = &log; }
    void TearDown() override { gTrace = nullptr; }

    // A second call replaces the harness and destroys the former one, so references to the earlier
    // World or its entities must not be used after it.
    World& make() {
        h = std::make_unique<Harness>(1, screens);
        h->world->start();
        return *h->rig.world;
    }
    // The tag is set after creation, so the creation line still carries "p". Most tests clear the
    // log after the set-up to leave those lines out. The sprite gives the probe an area to press:
    // at 100 it reaches from 76 to 124.
    Probe& probe(Stage& w, const std::string& tag, double x = 100, double y = 100, int layer = 0) {
        auto& p = w.create<Probe>(x, y, layer);
        p.tag = tag;
        p.setSprite("spr_coin"); // 48 x 48 around its position
        return p;
    }
};

TEST_F(WorldTest, OneStepRunsInTheDocumentedOrder) {
    World& w = make();
    Probe& a = probe(w, "a");
    // One source of each kind is made ready before the step: a timer due in one step, a motion to
    // the right, a finished request and a press. None of them acts yet, so the single step below
    // shows the order among them.
    a.setTimer(0, 1);
    a.speed = 5;
    a.direction = 0;
    const RequestId id = w.http().post("u", "b");
    h->http.reply(id, true, "1");
    h->press(100, 100);
    log.clear();
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"a:press", "a:anywhere", "a:tap", "a:http1", "a:timer0",
                                             "a:step x=100"}));
    EXPECT_DOUBLE_EQ(a.x, 105); // motion after the step handlers
}

TEST_F(WorldTest, CreatedDuringAStepJoinsTheNextStepAndIsFoundAtOnce) {
    World& w = make();
    // A Spawner counts as a Probe too, so a count of 1 means that it is alone. In the first step
    // the second probe is there and nothing is spawned; once that one is destroyed, the next step
    // spawns.
    struct Spawner : Probe {
        void step() override {
            Probe::step();
            if (world().count<Probe>() == 1) {
                world().create<Probe>(0, 0, 0); // traces "p:create" at once
                trace("found " + std::to_string(world().count<Probe>()));
            }
        }
    };
    w.create<Spawner>(0, 0, 0).tag = "spawner";
    auto& doomed = probe(w, "doomed");
    log.clear();
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"spawner:step x=0", "doomed:step x=100"}));
    doomed.destroy(); // goes at the end of the step; until then it is neither found nor stepped
    EXPECT_EQ(w.count<Probe>(), 1);
    log.clear();
    h->step();
    // The new probe is counted at once but has no step line here, because the entities to be
    // stepped were settled before it was created. In the following step it takes its turn after
    // the spawner, and the count of 2 prevents another spawn.
    EXPECT_EQ(log, (std::vector<std::string>{"spawner:step x=0", "p:create", "found 2"}));
    log.clear();
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"spawner:step x=0", "p:step x=0"}));
}

TEST_F(WorldTest, APressReachesEveryEntityUnderItNotOnlyTheFrontOne) {
    World& w = make();
    probe(w, "back", 100, 100, 0);
    probe(w, "front", 110, 110, 10);
    probe(w, "elsewhere", 400, 400, 5);
    auto& hidden = probe(w, "hidden", 100, 100, 1);
    hidden.visible = false;
    log.clear();
    // The point 105, 105 lies within both "back" (76 to 124) and "front" (86 to 134). The
    // invisible probe covers it as well but gets no press, though it still hears of the press
    // anywhere and is stepped. Those two rounds go by creation and not by layer: "elsewhere" on
    // layer 5 comes after "front" on layer 10.
    w.input({InputEvent::Kind::Down, 0, 105, 105, {}});
    h->step();
    EXPECT_EQ(log,
              (std::vector<std::string>{"back:press", "front:press", "back:anywhere", "front:anywhere",
                                        "elsewhere:anywhere", "hidden:anywhere", "back:step x=100",
                                        "front:step x=110", "elsewhere:step x=400", "hidden:step x=100"}));
}

TEST_F(WorldTest, MovingPastTheThresholdDragsAndNoTapFollows) {
    World& w = make();
    probe(w, "a", 100, 100);
    log.clear();
    w.input({InputEvent::Kind::Down, 0, 100, 100, {}});
    w.input({InputEvent::Kind::Move, 0, 100, 105, {}}); // within the threshold: nothing yet
    w.input({InputEvent::Kind::Move, 0, 100, 130, {}});
    w.input({InputEvent::Kind::Move, 0, 100, 160, {}});
    // The finger comes back to exactly where it went down, yet no tap follows, because a touch
    // that has become a drag stays one. The lift itself is reported as a last drag move, here to
    // 100.
    w.input({InputEvent::Kind::Up, 0, 100, 100, {}});
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"a:press", "a:anywhere", "a:dragstart 130", "a:drag 160",
                                             "a:drag 100", "a:step x=100"}));
}

// A bar over the content takes the presses and taps in its area: what lies behind it gets
// none there, what stands on its layer or in front still does, and outside the area nothing
// changes.
TEST_F(WorldTest, ABarStopsPressesAndTapsToWhatLiesBehindIt) {
    struct Bar : Probe {
        // The box gives its edges as left, top, right and bottom, so the bar covers y from 80 to
        // 120 and a press at 121 is just outside it.
        Box shieldArea() const override { return {0, 80, 200, 120}; }
    };
    World& w = make();
    probe(w, "card", 100, 100, 0);
    // Layer 30 puts the bar in front of the card on 0 and behind the badge on 31. It has no sprite
    // of its own, so only its shield matters here.
    auto& bar = w.create<Bar>(0, 0, 30);
    bar.tag = "bar";
    probe(w, "badge", 100, 100, 31);
    struct Case {
        double y;
        std::vector<std::string> reached;
    };
    // Both points lie within the sprites of card and badge, which reach down to 124. Only the
    // shield can make the difference between the two cases.
    const Case cases[] = {{100, {"badge:press", "badge:tap"}},
                          {121, {"card:press", "badge:press", "card:tap", "badge:tap"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        h->press(100, c.y);
        log.clear();
        h->step();
        std::vector<std::string> reached;
        // The other lines, such as the press anywhere and the step, are left out because this test
        // is about who is reached by position.
        for (const auto& line : log)
            if (line.find(":press") != std::string::npos || line.find(":tap") != std::string::npos)
                reached.push_back(line);
        EXPECT_EQ(reached, c.reached);
    }
}

// A tap is a touch lifted where it went down, on the screen it went down on.
TEST_F(WorldTest, NoTapForATouchLiftedFarAwayOrOnAnotherScreen) {
    screens[1] = [](Stage&) {};
    World& w = make();
    auto& a = probe(w, "a", 100, 100);
    // The probe has to survive the switch below, or the missing tap would prove no more than that
    // its target was gone.
    a.lasting = true;
    // Both ends lie on the probe (76 to 124) but are 40 apart. The lift alone then starts the drag
    // and also reports its last move, both at 120, so a fast swipe without move events is not
    // taken for a tap.
    w.input({InputEvent::Kind::Down, 0, 100, 80, {}});
    w.input({InputEvent::Kind::Up, 0, 100, 120, {}}); // no move reported in between
    log.clear();
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"a:press", "a:anywhere", "a:dragstart 120", "a:drag 120",
                                             "a:step x=100"}));
    w.input({InputEvent::Kind::Down, 0, 100, 100, {}});
    h->step();
    // The switch is carried out at the end of the next step, so the finger that went down on
    // screen 0 is lifted on screen 1. Although the place is the same, the touch no longer counts
    // for anything on the new screen.
    w.switchScreen(1);
    h->step();
    w.input({InputEvent::Kind::Up, 0, 100, 100, {}});
    log.clear();
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"a:step x=100"}));
}

TEST_F(WorldTest, TimersFireAfterExactlyTheirStepsAndZeroIsUnarmed) {
    World& w = make();
    struct Ticker : Probe {
        int fired = 0;
        std::int64_t at = -1;
        void timer(int) override {
            ++fired;
            at = world().stepCount();
            setTimer(0, 3); // re-armed in its own handler
        }
    };
    auto& t = w.create<Ticker>(0, 0, 0);
    t.setTimer(0, 3);
    // Zero and negative counts leave a timer unarmed rather than making it fire at once.
    t.setTimer(1, 0);
    t.setTimer(2, -5);
    EXPECT_FALSE(t.timerArmed(1));
    EXPECT_FALSE(t.timerArmed(2));
    const std::int64_t start = w.stepCount();
    // With a count of 3 the timer is silent for two steps and fires in the third. Arming it again
    // inside the handler starts a full new count, so the next shot comes exactly three steps
    // later.
    h->step(2);
    EXPECT_EQ(t.fired, 0);
    h->step();
    EXPECT_EQ(t.fired, 1);
    EXPECT_EQ(t.at, start + 2); // the counter moves on only when the step ends
    h->step(3);
    EXPECT_EQ(t.fired, 2);
}

TEST_F(WorldTest, ATimerFiresNStepsAfterTheStepThatSetItWhicheverPartOfItDid) {
    World& w = make();
    struct Setter : Probe {
        std::int64_t firedAt = -1;
        void press(double, double) override { setTimer(0, 5); }       // set before the timers run
        void httpReply(const HttpReply&) override { setTimer(1, 5); } // likewise
        void step() override {
            // Limiting this to step 0 arms the timer once; arming it in each step would push its
            // end back for good.
            if (world().stepCount() == 0) setTimer(2, 5); // set after them
        }
        void timer(int) override { firedAt = world().stepCount(); }
    };
    auto& s = w.create<Setter>(100, 100, 0);
    s.setSprite("spr_coin");
    h->press(100, 100);
    h->http.reply(w.http().post("u", ""), true, "");
    h->step(); // step 0 sets all three
    // The check comes before the step, so each pass holds that nothing fired in the steps up to i
    // - 1. The last pass runs step 5, in which all three are due: the two set before the timer
    // phase must not lose a step by it.
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(s.firedAt, -1) << i;
        h->step();
    }
    EXPECT_EQ(s.firedAt, 5);
    // Since firedAt is shared and keeps just the last shot, this check shows that none of the
    // three is still waiting.
    EXPECT_FALSE(s.timerArmed(0) || s.timerArmed(1) || s.timerArmed(2));
}

TEST_F(WorldTest, MotionMovesByVelocityThenAddsTheAcceleration) {
    World& w = make();
    auto& p = probe(w, "a", 0, 0);
    p.speed = 2;
    p.direction = 90; // straight up: y falls
    p.accel = 1;
    p.accelDirection = 90;
    h->step();
    // The first step moves by the old speed of 2 and then raises it to 3, so the second step moves
    // by 3 and ends at -5. Accelerating before the move would give -3 and -7.
    EXPECT_NEAR(p.y, -2, 1e-9);
    EXPECT_NEAR(p.speed, 3, 1e-9);
    h->step();
    EXPECT_NEAR(p.y, -5, 1e-9);
}

TEST_F(WorldTest, ScreenSwitchKeepsLastingEntitiesAndTellsEveryoneWhenItIsCarriedOut) {
    screens[3] = [this](Stage& w) { probe(w, "new"); };
    World& w = make();
    auto& stay = probe(w, "stay");
    stay.lasting = true;
    probe(w, "go");
    log.clear();
    w.switchScreen(3);
    EXPECT_EQ(w.screen(), 0); // queued until the step ends
    h->step();
    EXPECT_EQ(w.screen(), 3);
    // The step handlers of the old screen run to the end first. Then "go" is removed, the new
    // screen is built, and the screen handlers are called last, so the lasting probe can already
    // find the new entities when it is told.
    EXPECT_EQ(log, (std::vector<std::string>{"stay:step x=100", "go:step x=100", "p:create", "stay:screen3",
                                             "new:screen3"}));
    EXPECT_EQ(w.count<Probe>(), 2);
}

TEST_F(WorldTest, RestartEndsTheStepAndDiscardsEverythingLastingToo) {
    int starts = 0;
    screens[0] = [&](Stage& w) {
        ++starts;
        probe(w, "start");
    };
    World& w = make();
    struct Restarter : Probe {
        void press(double, double) override {
            // The changed gold makes the reset visible at the end of the test.
            Wallet::of(world()).gold = 5;
            world().restart();
        }
    };
    auto& r = w.create<Restarter>(100, 100, 0);
    r.setSprite("spr_coin");
    r.lasting = true;
    // This probe stands under the same press, has a timer due and is lasting. It would show up in
    // the log in several ways if the step went on after the restart or if lasting entities were
    // spared.
    auto& later = probe(w, "later");
    later.lasting = true;
    later.setTimer(0, 1);
    log.clear();
    h->press(100, 100);
    h->step();
    // Nothing after the restarter's press ran (no press-anywhere, no timer, no step); then the
    // start screen was built anew.
    EXPECT_EQ(log, (std::vector<std::string>{"start:press", "p:create", "start:screen0"}));
    // The start screen was built once by make() and once by the restart.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(w.count<Probe>(), 1);
    EXPECT_EQ(Wallet::of(w).gold, 100); // the global values start over
}

// The rules a World plays by are how it plays, not what happened in it: a restart (as a
// prestige makes) keeps them, while the parts of the run go.
TEST_F(WorldTest, TheRulesGivenOutlastARestartAndNoneGivenAreTheDefaults) {
    struct Rules {
        double growth = 1;
    };
    struct Part {
        int n = 0;
    };
    World& w = make();
    // Asking for rules that were not given yields a default-made value, here a growth of 1.
    EXPECT_EQ(w.economy<Rules>().growth, 1);
    w.setEconomy(Rules{2});
    w.part<Part>().n = 3;
    // Outside a step the restart is only requested, so a step has to run before its effect can be
    // checked.
    w.restart();
    h->step();
    EXPECT_EQ(w.economy<Rules>().growth, 2);
    // findPart looks without creating, whereas part makes the part on first use and would hide
    // that it was gone.
    EXPECT_EQ(w.findPart<Part>(), nullptr);
    EXPECT_EQ(make().economy<Rules>().growth, 1); // a new World plays by the defaults again
}

TEST_F(WorldTest, DrawsByLayerThenByCreation) {
    World& w = make();
    struct Painter : Probe {
        void draw(Canvas& c) override { c.text(tag, 0, 0, {}); }
    };
    // The creation order b1, a, b2, c differs from the layer order, so the result shows layers
    // first and, within layer 5, the older one first.
    for (auto [tag, layer] :
         std::vector<std::pair<std::string, int>>{{"b1", 5}, {"a", 1}, {"b2", 5}, {"c", 9}})
        w.create<Painter>(0, 0, layer).tag = tag;
    RecordingCanvas c;
    w.draw(c);
    EXPECT_EQ(c.texts(), (std::vector<std::string>{"a", "b1", "b2", "c"}));
}

TEST_F(WorldTest, AKeyGoesFrontToBackUntilOneUsesIt) {
    World& w = make();
    struct Listener : Probe {
        std::string uses; // the key it takes
        // The empty step keeps the log down to the key calls.
        void step() override {}
        bool key(std::string_view name) override {
            trace(tag + ":" + std::string(name));
            return name == uses;
        }
    };
    // Within one layer the newer listener is asked first, the reverse of the drawing order, so the
    // one drawn on top gets the first chance. A use of "" matches no key that is sent here.
    for (auto [tag, layer, uses] :
         std::vector<std::tuple<std::string, int, std::string>>{{"back", 1, "Escape"},
                                                                {"front", 9, "Space"},
                                                                {"middle old", 5, ""},
                                                                {"middle new", 5, "Escape"}}) {
        auto& l = w.create<Listener>(0, 0, layer);
        l.tag = tag;
        l.uses = uses;
    }
    log.clear();
    // A cancel event reaches the key handlers under the name "Escape". "middle new" takes it, so
    // the older middle one and "back" are not asked; the "1" is used by nobody and passes through
    // all four.
    w.input({InputEvent::Kind::Cancel, 0, 0, 0, {}});
    w.input({InputEvent::Kind::Key, 0, 0, 0, "Space"});
    w.input({InputEvent::Kind::Key, 0, 0, 0, "1"});
    h->step();
    EXPECT_EQ(log, (std::vector<std::string>{"front:Escape", "middle new:Escape", "front:Space", "front:1",
                                             "middle new:1", "middle old:1", "back:1"}));
}

TEST_F(WorldTest, ChangedFilesAreWrittenOnceAtTheEndOfTheStep) {
    World& w = make();
    struct Writer : Probe {
        void step() override {
            // Two writers set the same key five times each in a step. The ten changes are expected
            // to cost one write, since saving waits until the step handlers are done.
            for (int i = 0; i < 5; ++i) world().store().file("persistent.ini").setNumber("player", "k", i);
        }
    };
    w.create<Writer>(0, 0, 0);
    w.create<Writer>(0, 0, 0);
    const int before = h->disk.writes;
    h->step();
    EXPECT_EQ(h->disk.writes, before + 1);

    // Left to the saves (a fast-forward): the steps write nothing, and the next flush writes
    // what they changed.
    w.setSavingEachStep(false);
    h->step();
    h->step();
    EXPECT_EQ(h->disk.writes, before + 1);
    // Two steps of changes have piled up by now, and the one flush puts them on the disk in a
    // single write.
    w.store().flush(true);
    EXPECT_EQ(h->disk.writes, before + 2);
}

} // namespace
