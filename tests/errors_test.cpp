// What the game reports when it cannot start as asked: a bad command line, a bad script line,
// a missing or damaged picture list, a score server it may not use. Each fails with one line
// that says what is wrong, and a sound input succeeds.
#include "Harness.h"
#include "TempDir.h"

#include "app/Options.h"
#include "app/Script.h"
#include "app/Session.h"
#include "platform/Pictures.h"
#include "ui/TabBar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace clutch;

namespace {

// Feeds bad and sound input straight to the option parser, the script parser, the picture list
// reader and the session, and checks the result that comes back. A failed result tests false and
// carries its message, which is compared word for word except where a damaged picture list adds
// its own detail. A script is checked in two stages: parsing finds faults in the text, while a
// point named by an entity is resolved later against a live World. Where a sound input follows the
// bad ones, it shows that the reader does not simply refuse everything.
Result<Options> parse(std::vector<std::string> args) {
    // The program name takes slot 0, as in a real argv. It has to go in before the pointers are
    // collected, because inserting moves the strings and can reallocate the vector.
    args.insert(args.begin(), "clutch");
    std::vector<char*> argv;
    // The loop takes references, so the pointers lead into the strings held by args and not into
    // copies that end with each turn.
    for (auto& a : args) argv.push_back(a.data());
    return parseOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(Errors, ABadCommandLineSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A missing value and an unusable one share a message for --seed, but --start-time tells the
    // two apart.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--script"}, "--script needs a value"},
        {{"--seed", "twelve"}, "--seed takes a whole number"},
        {{"--seed"}, "--seed takes a whole number"},
        {{"--steps", "-3"}, "--steps takes a whole number of 0 or more"},
        {{"--start-time"}, "--start-time needs a value"},
        {{"--start-time", "soon"}, "--start-time takes a number of days"},
        {{"--os", "amiga"}, "--os takes desktop or android"},
        {{"--ad-loads", "maybe"}, "--ad-loads takes ok or fail"},
    };
    for (const Case& c : cases) {
        const auto o = parse(c.args);
        EXPECT_FALSE(o) << c.args[0];
        EXPECT_EQ(o.message(), c.message) << c.args[0];
    }
    const auto o = parse({"--headless", "--seed", "7", "--steps", "10"});
    // This is an assertion because the lines below dereference the result, which holds no options
    // after a failure.
    ASSERT_TRUE(o) << o.message();
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->steps, 10);
}

TEST(Errors, ABadScriptLineIsNamedByNumber) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"# a comment\nsoon press 1 2\n", "line 2: expected a step number"},
        {"5\n", "line 1: expected STEP VERB ARGS"},
        {"5 press 1\n", "line 1: press needs X Y"},
        {"1 up 3 4\n2 down x y\n", "line 2: down needs X Y"},
        {"5 sleep -1\n", "line 1: sleep needs a number of milliseconds"},
        {"5 dump\n", "line 1: dump needs a file"},
        {"5 jump 1 2\n", "line 1: unknown verb jump"},
        {"5 key Spacebar\n", "line 1: key needs a key's name (Space, Escape, 1)"},
        {"5 press @\n", "line 1: press needs @NAME or @NAME[N], not @"},
        {"5 press @oEgg[0]\n", "line 1: press needs @NAME or @NAME[N], not @oEgg[0]"},
        {"5 down @oEgg 3\n", "line 1: down @oEgg takes DX DY or nothing"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        const auto events = parseScript(in);
        EXPECT_FALSE(events) << c.script;
        EXPECT_EQ(events.message(), c.message) << c.script;
    }
    // The input is out of step order and has a blank line, which must add no event. A # inside the
    // argument of text belongs to the text; in the first bad case above, one at the start of a
    // line makes a comment.
    std::istringstream in("9 press 1 2\n\n3 text Rex # not a comment\n");
    const auto events = parseScript(in);
    ASSERT_TRUE(events) << events.message();
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0].step, 3); // in step order
    EXPECT_EQ((*events)[0].arg, "Rex # not a comment");
}

// A point named by an entity is the centre of its box, moved by the offset, taken from the
// World as the event is delivered; a name with no such entity fails naming the line.
TEST(Script, APointNamedByAnEntityIsTheCentreOfItsBox) {
    test::Harness h;
    h.startOnEggScreen();
    // The steps already rise from 1 to 4, so sorting leaves the events in written order and event
    // i belongs to case i below.
    std::istringstream in("1 press @oEgg\n2 up @oTabUpgrades 10 -20\n3 press @oTabDinos[2]\n4 move @oFrob\n");
    const auto events = parseScript(in);
    // Parsing succeeds although two of the names match nothing, since a name is looked up only
    // when placed() is given the World.
    ASSERT_TRUE(events) << events.message();
    const Box egg = h.egg().bbox(), tab = h.world->find<oTabUpgrades>()->bbox();
    struct Case {
        double x, y;
        const char* failure;
    };
    // The second point is the tab's centre moved by the written offset, 10 added to x and 20 taken
    // from y. A null failure marks a case that must resolve; the zeros in the failing cases are
    // not compared.
    const Case cases[] = {
        {(egg.left + egg.right) / 2, (egg.top + egg.bottom) / 2, nullptr},
        {(tab.left + tab.right) / 2 + 10, (tab.top + tab.bottom) / 2 - 20, nullptr},
        {0, 0, "script line 3: there is no oTabDinos[2] to point at"},
        {0, 0, "script line 4: there is no oFrob to point at"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto at = placed((*events)[i], *h.world);
        if (cases[i].failure) {
            EXPECT_FALSE(at) << i;
            EXPECT_EQ(at.message(), cases[i].failure);
            continue;
        }
        ASSERT_TRUE(at) << at.message();
        EXPECT_EQ(at->x, cases[i].x) << i;
        EXPECT_EQ(at->y, cases[i].y) << i;
    }
}

TEST(Errors, AMissingOrDamagedPictureListFailsNamingIt) {
    TempDir dir("clutch-errors");
    // Nothing has been written at this path yet, so the first read meets a missing file. The same
    // path is then filled with damaged text and at last with a sound list.
    const auto missing = dir.path / "sprites.json";
    const auto none = Pictures::fromManifest(missing);
    EXPECT_FALSE(none);
    EXPECT_EQ(none.message(), "cannot open the picture list " + missing.string());

    // The first text is JSON cut short. The second is well-formed JSON, but its sprite lacks the
    // size that the sound list below gives.
    for (const char* text : {"{\"sprites\": ", "{\"sprites\": {\"sprEgg\": {\"frames\": 2}}}"}) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read. Opening it also truncates what the previous turn wrote.
        std::ofstream(missing) << text;
        const auto damaged = Pictures::fromManifest(missing);
        EXPECT_FALSE(damaged) << text;
        // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
        // wording of the detail free.
        EXPECT_EQ(damaged.message().rfind("the picture list " + missing.string() + " is damaged: ", 0), 0u)
            << damaged.message();
    }

    std::ofstream(missing) << R"({"sprites": {"sprEgg": {"frames": 2, "size": [10, 20]}}})";
    const auto read = Pictures::fromManifest(missing);
    ASSERT_TRUE(read) << read.message();
    EXPECT_EQ(read->get("sprEgg").frames, 2);
    // The reader keeps the folder that holds the list, not the path of the list itself.
    EXPECT_EQ(read->dir(), dir.path);
}

TEST(Errors, ASessionFailsOnAScoreServerItMayNotUse) {
    TempDir dir("clutch-errors");
    Options o;
    // The data folder is a temporary one, so opening the session does not depend on a real save.
    o.dataDir = dir.path.string();
    o.scoreServer = "http://scores.example.com";
    Session session;
    const Status opened = session.open(o, true);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.message(),
              "--score-server http://scores.example.com: plain http is only for a server on "
              "this machine; use https");
}

} // namespace
