// The achievements screen: the wall and the looks of its icons, the panel of the selected
// achievement, the first press that marks an unlock seen, the rainbow frame, and the play
// counts posted on opening.
#include "Harness.h"
#include "PlayerSave.h"
#include "achievements/oAchievement.h"
#include "achievements/oAchievementrainbowframe.h"
#include "achievements/oAchievementsMain.h"
#include "ui/Screens.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::achievementTable;
using clutch::test::Harness;
using clutch::test::PlayerSave;

namespace {

constexpr Color kBlack{0, 0, 0, 255};

// A returning player with the table given, on the achievements screen after its first step.
void openAchievements(Harness& h, const AchievementTable& table) {
    // The save has to be on the disk before startOnEggScreen, because the game reads it as it
    // starts. PlayerSave leaves the achievements line out altogether when the table is empty.
    PlayerSave().with(table).writeTo(h);
    h.startOnEggScreen();
    h.press(test::kAchievementsTabX, test::kTabY);
    // The first step handles the tab press and changes the screen at its end; the second is the
    // first one the new screen's objects take. The ASSERT below leaves this helper alone, so a
    // caller carries on after a failure here.
    h.step(2);
    ASSERT_EQ(h.world->screen(), screens::kAchievements);
}

oAchievement* icon(Harness& h, int index) {
    for (oAchievement* a : h.world->findAll<oAchievement>())
        if (a->index == index) return a;
    return nullptr;
}

void pressIcon(Harness& h, int index) {
    // The centre is read from the icon itself, so the presses follow the wall when its layout
    // changes. A missing icon fails here with its index before it is dereferenced.
    const oAchievement* a = icon(h, index);
    ASSERT_TRUE(a) << index;
    h.press(a->x, a->y);
    h.step();
}

// The panel's picture: the only achievement picture drawn at twice its size.
const DrawCall* panelPicture(const RecordingCanvas& c) {
    // The returned pointer points into the canvas's own calls, so it must not outlive the canvas
    // or a clear() of it.
    for (const auto& call : c.calls)
        if (call.what == "spr_achievements" && call.xscale == 2) return &call;
    return nullptr;
}

TEST(AchievementsPanel, ShowsTheSelectedOneOrHiddenKeepingTheLastCounter) {
    // A group's counter is kept in column 1 of its first row, so 12345 in row 5 is the progress
    // that rows 6 and 7 show too.
    const AchievementTable dinos = achievementTable({{5, 1}, {6, 1}, {7, 1}}, {{5, 12345}});
    // A locked selection hides its title and requirement but leaves the counter of the last
    // unlocked one showing. Pressing 5 and then 20 gives "12345/xxxx", while pressing 21 straight
    // after opening gives "0/xxxx", because the row selected at first, 0, is locked as well.
    struct Case {
        const char* what;
        AchievementTable table;
        std::vector<int> presses;
        const char *title, *desc, *progress;
    } cases[] = {
        {"an empty save", {}, {}, "Hidden", "hidden", "0/xxxx"},
        {"12345 dinos collected",
         dinos,
         {7},
         "Collect 10000 Dinos",
         "Clickpower +10 for each Dino you own",
         "12345/10000"},
        {"a locked one after an unlocked one", dinos, {5, 20}, "Hidden", "hidden", "12345/xxxx"},
        {"a locked one before any unlocked one", dinos, {21}, "Hidden", "hidden", "0/xxxx"},
        {"numbers in full digits",
         achievementTable({{30, 2}, {31, 2}, {32, 2}, {33, 2}, {34, 2}}, {{30, 1e12}}),
         {34},
         "Collect 1000000000000 Gold",
         "Golddrop from Eggs +10%",
         "1000000000000/1000000000000"},
        {"the click power of the last press",
         achievementTable({{0, 2}}, {{0, 12.7}}),
         {},
         "Reach 10 Clickpower",
         "autoclicker +5",
         "12.7/10"},
        {"the highest level",
         achievementTable({{35, 2}, {36, 1}}, {{35, 11}}),
         {36},
         "Reach Lvl 11 With a Dino",
         "Points +10%",
         "11/11"},
    };
    for (const auto& c : cases) {
        Harness h;
        // An empty table would not be written at all, so this case gets a full table of zeros
        // instead.
        openAchievements(h, c.table.empty() ? achievementTable({}) : c.table);
        for (int index : c.presses) pressIcon(h, index);
        auto canvas = h.draw();
        for (const char* t : {c.title, c.desc, c.progress})
            EXPECT_TRUE(canvas.hasText(t)) << c.what << ": " << t;
        const DrawCall* pic = panelPicture(canvas);
        ASSERT_TRUE(pic) << c.what;
        EXPECT_EQ(pic->sub, c.presses.empty() ? 0 : c.presses.back()) << c.what;
        EXPECT_EQ(pic->color == kBlack, std::string(c.title) == "Hidden") << c.what;
    }
}

TEST(AchievementsScreen, OpeningPostsEggPressesThenEggsHatched) {
    struct Case {
        AchievementTable table;
        const char *cl, *egg;
    } cases[] = {
        {achievementTable({}), "f=cl&pid=ID_1&s=0", "f=egg&pid=ID_1&s=0"},
        {achievementTable({{10, 1}, {15, 1}}, {{10, 1234}, {15, 56}}), "f=cl&pid=ID_1&s=1234",
         "f=egg&pid=ID_1&s=56"},
    };
    for (const auto& c : cases) {
        Harness h;
        openAchievements(h, c.table);
        // Starting the game posts too, so the two bodies are looked up from the end of the list.
        // Without this check, n - 2 could wrap round below zero.
        ASSERT_GE(h.http.posts.size(), 2u);
        const size_t n = h.http.posts.size();
        EXPECT_EQ(h.http.posts[n - 2].body, c.cl);
        EXPECT_EQ(h.http.posts[n - 1].body, c.egg);
    }
}

TEST(AchievementsScreen, TheWallIsARegularGridOfTenByFourBetweenTheBarAndThePanel) {
    Harness h;
    openAchievements(h, achievementTable({{3, 1}, {4, 2}}));
    auto icons = h.world->findAll<oAchievement>();
    ASSERT_EQ(icons.size(), 40u);
    const Sprite& frame = h.pictures.get("spr_achievementframe");
    // Half the width of the scaled frame, used below for the vertical limits as well.
    const double half = frame.width * oAchievementsMain::kIconScale / 2;
    for (const oAchievement* a : icons) {
        const int r = a->index / 10, col = a->index % 10;
        EXPECT_EQ(a->subimage, a->index);
        // Positions are measured from the first icon, which must be index 0. Index 23, for
        // example, belongs two row pitches below it and three column pitches to its right.
        EXPECT_DOUBLE_EQ(a->x, icons[0]->x + oAchievementsMain::kColumnPitch * col) << a->index;
        EXPECT_DOUBLE_EQ(a->y, icons[0]->y + oAchievementsMain::kRowPitch * r) << a->index;
        EXPECT_GE(a->x - half, 0);
        EXPECT_LE(a->x + half, 720);
        EXPECT_GE(a->y - half, 80);
        EXPECT_LE(a->y + half, oAchievementsMain::kPanelTop);
    }
    EXPECT_GT(oAchievementsMain::kColumnPitch, 2 * half); // neighbouring frames do not touch

    auto frames = h.world->findAll<oAchievementrainbowframe>();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->x, icon(h, 3)->x);
    EXPECT_EQ(frames[0]->y, icon(h, 3)->y);
    EXPECT_GT(frames[0]->layer, icon(h, 3)->layer);

    // Locked: a silhouette in the locked frame; unseen: its own colours; seen: the seen frame.
    RecordingCanvas c;
    // One icon for each state: 0 is locked, 3 unlocked but unseen, 4 seen. The unseen one draws no
    // frame of its own, since a separate oAchievementrainbowframe stands at its place.
    for (int index : {0, 3, 4}) {
        c.clear();
        icon(h, index)->draw(c);
        ASSERT_FALSE(c.calls.empty());
        EXPECT_EQ(c.calls[0].what, "spr_achievements");
        EXPECT_EQ(c.calls[0].sub, index);
        EXPECT_EQ(c.calls[0].color == kBlack, index == 0) << index;
        const DrawCall* f = c.findSprite("spr_achievementframe");
        if (index == 3) {
            EXPECT_FALSE(f);
        } else {
            ASSERT_TRUE(f) << index;
            EXPECT_EQ(f->sub, index == 0 ? 0 : 2);
        }
    }
}

TEST(AchievementsScreen, TheFirstPressMarksAnUnlockSeenAtOnceAndFadesItsFrameIn10Steps) {
    Harness h;
    openAchievements(h, achievementTable({{5, 1}}, {{5, 150}}));
    // Progress made while the screen is open stays in the file when the press writes it.
    advanceAchievement(h.store, kGroupPresses, 7, false);

    pressIcon(h, 5);
    // The press must change row 5 in a freshly read table. Writing back the screen's own copy,
    // read before the 7 presses were counted, would put row 10 back to 0.
    AchievementTable stored = load_achievements(h.store);
    EXPECT_EQ(stored[5][0], 2);
    EXPECT_EQ(stored[10][1], 7);
    EXPECT_EQ(icon(h, 5)->state, 2);
    const oAchievementsMain* main = h.world->find<oAchievementsMain>();
    EXPECT_EQ(main->table[5][0], 1); // the screen's copy stays as it was read
    EXPECT_EQ(main->selected, 5);
    ASSERT_EQ(h.world->count<oAchievementrainbowframe>(), 1);
    EXPECT_TRUE(h.world->find<oAchievementrainbowframe>()->fading);
    // The step inside pressIcon already counts towards the fade. With these eight the frame has
    // had nine steps and still exists; the next one, the tenth, removes it.
    h.step(8);
    EXPECT_EQ(h.world->count<oAchievementrainbowframe>(), 1);
    h.step();
    EXPECT_EQ(h.world->count<oAchievementrainbowframe>(), 0);

    // A second press only selects it.
    pressIcon(h, 6);
    // The file is changed behind the screen's back, so a press that wrote an older table would
    // lose the 9. Icon 6 was pressed first so that pressing 5 really moves the selection.
    stored[10][1] = 9;
    save_achievements(h.store, stored);
    pressIcon(h, 5);
    EXPECT_EQ(main->selected, 5);
    EXPECT_EQ(load_achievements(h.store), stored);
    EXPECT_TRUE(h.draw().hasText("Collect 100 Dinos"));
}

TEST(AchievementsScreen, APressOnTheFramesRimOutsideTheIconDoesNothing) {
    Harness h;
    openAchievements(h, achievementTable({{5, 1}}, {{5, 150}}));
    const oAchievement* a = icon(h, 5);
    // This is the mean of the two half widths. If the icon were 32 wide and the frame 40, it would
    // be 72 / 4 = 18 before scaling, which lies between the edges at 16 and 20.
    const double rim =
        (h.pictures.get("spr_achievements").width + h.pictures.get("spr_achievementframe").width) / 4 *
        oAchievementsMain::kIconScale; // between the icon's edge and the frame's
    h.press(a->x + rim, a->y);
    h.step();
    EXPECT_FALSE(h.world->find<oAchievementrainbowframe>()->fading);
    EXPECT_EQ(a->state, 1);
}

TEST(RainbowFrame, FourHuesAQuarterApartRisingAndWrappingBlendedFromTheCorners) {
    // The hue circle is 255 long, so each of its six sectors is 42.5 wide. Hue 64 lies 21.5 into
    // the second sector, where red falls from 255 to 0: 255 * (1 - 21.5 / 42.5) = 126.
    struct Case {
        double hue;
        Color color;
    } cases[] = {{0, {255, 0, 0, 255}},  {42.5, {255, 255, 0, 255}}, {64, {126, 255, 0, 255}},
                 {85, {0, 255, 0, 255}}, {170, {0, 0, 255, 255}},    {212.5, {255, 0, 255, 255}},
                 {255, {255, 0, 0, 255}}};
    for (const auto& c : cases) EXPECT_EQ(oAchievementrainbowframe::hueColor(c.hue), c.color) << c.hue;

    Harness h;
    openAchievements(h, achievementTable({{0, 1}}));
    oAchievementrainbowframe* f = h.world->find<oAchievementrainbowframe>();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->hues, (std::array<double, 4>{1, 65, 129, 193})); // one step since the opening
    // Puts the last corner at the end of the circle. One more step makes 256, which wraps to 1 and
    // not to 0, since 0 and 255 are the same red.
    f->hues[3] = 255;
    h.step();
    EXPECT_EQ(f->hues, (std::array<double, 4>{2, 66, 130, 1}));

    RecordingCanvas c;
    f->draw(c);
    ASSERT_EQ(c.calls.size(), 1u);
    EXPECT_EQ(c.calls[0].kind, DrawCall::Kind::Corners);
    EXPECT_EQ(c.calls[0].sub, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.calls[0].corners[i], oAchievementrainbowframe::hueColor(f->hues[i])) << i;
    EXPECT_EQ(c.calls[0].alpha, 1);
}

TEST(AchievementsScreen, AnUnlockWhileTheScreenIsShownAppearsOnTheNextVisit) {
    Harness h;
    openAchievements(h, achievementTable({}));
    // This unlocks row 5 in the store alone. The icons keep the states read when the screen
    // opened, so the new state and its frame appear once the screen has been left and opened
    // again.
    advanceAchievement(h.store, kGroupDinos, 100, false);
    h.step();
    EXPECT_EQ(icon(h, 5)->state, 0);
    EXPECT_EQ(h.world->count<oAchievementrainbowframe>(), 0);
    h.press(test::kEggTabX, test::kTabY);
    h.step();
    h.press(test::kAchievementsTabX, test::kTabY);
    h.step(2);
    EXPECT_EQ(icon(h, 5)->state, 1);
    EXPECT_EQ(h.world->count<oAchievementrainbowframe>(), 1);
}

} // namespace
