// The dinosaur collection screens: the cards and what they show, the prestige offer and the
// taps that lead to it, the badges, the total points with their score post and its reply,
// the highest-level achievement counter, and the buttons between the two lists.
#include "Harness.h"
#include "PlayerSave.h"
#include "achievements/oAchievmentAquired.h"
#include "dinos/Collection.h"
#include "dinos/Grant.h"
#include "dinos/oDino.h"
#include "dinos/oDinoPrestige.h"
#include "dinos/oDinosButtonDinos.h"
#include "dinos/oDinosButtonPrestige.h"
#include "dinos/oDinosMain.h"
#include "dinos/oDinosMainPrestige.h"
#include "platform/IniFile.h"
#include "platform/SaveDisk.h"
#include "platform/SavedFiles.h"
#include "state/Account.h"
#include "state/Flock.h"
#include "state/GameState.h"
#include "stats/Upgrades.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace clutch;
using clutch::test::achievementTable;
using clutch::test::Harness;
using clutch::test::perSpecies;
using clutch::test::PlayerSave;

namespace {

// Picks out the score posts among all the requests the harness has caught. The pointers refer to
// the harness's own list, so they are fetched again after steps that may post.
std::vector<const FakeHttpClient::Post*> scorePosts(const Harness& h) {
    std::vector<const FakeHttpClient::Post*> out;
    for (const auto& p : h.http.posts)
        if (p.body.rfind("f=u&", 0) == 0) out.push_back(&p);
    return out;
}

// A returning player with the save given, on the egg screen.
void start(Harness& h, const PlayerSave& save) {
    // The files must be in place before the game starts, since it loads them then.
    save.writeTo(h);
    h.startOnEggScreen();
    ASSERT_EQ(h.world->screen(), screens::kEgg);
}

// The framework builds a new fixture for each test, so no test sees another's save, posts or log.
struct DinosTest : ::testing::Test {
    Harness h;

    // The leading :: is needed: inside the struct the member's name hides the free function.
    void start(const PlayerSave& save) { ::start(h, save); }
    // Opens a list and lets its cards take their first step.
    void open(int screen) {
        // The switch takes effect at the end of the next step, so the second step is the first one
        // the cards take.
        h.world->switchScreen(screen);
        h.step(2);
        ASSERT_EQ(h.world->screen(), screen);
    }
    // Finds the card of a species among the live cards of one type, or gives null when the list
    // shows none.
    template <class Card> Card* card(int species) {
        for (Card* c : h.world->findAll<Card>())
            if (c->species == species) return c;
        return nullptr;
    }
    std::vector<const FakeHttpClient::Post*> scorePosts() { return ::scorePosts(h); }
};

TEST(Readiness, ASpeciesIsReadyAtLevelSixPlusItsPrestiges) {
    // Level n takes n * (n + 1) / 2 copies, so 21 copies make level 6, 28 level 7, 36 level 8 and
    // 45 level 9. Each pair of cases stands one copy short of the level needed and exactly on it.
    struct Case {
        double copies, prestiges;
        bool ready;
    } cases[] = {{20, 0, false}, {21, 0, true}, {27, 1, false}, {28, 1, true},
                 {35, 2, false}, {36, 2, true}, {44, 3, false}, {45, 3, true}};
    for (const auto& c : cases)
        EXPECT_EQ(dinoPrestigeReady(c.copies, c.prestiges), c.ready)
            << c.copies << " copies, " << c.prestiges;
}

TEST(TotalPoints, CopiesAndPrestigesEachRoundedWithTheirRaritysMultiplier) {
    // A Lystrosaurus copy is worth 100 and a T-Rex prestige 100000, so the second case is 600 +
    // 100000. Fifty levels of upgrade 10 make the multiplier 1.5, giving 900 + 150000. In the last
    // case the three fives lie beyond the last species and add nothing.
    struct Case {
        const char* what;
        std::vector<double> dinolist, dinoprestige;
        double pointboostLevel; // upgrade 10 adds 0.01 to the multiplier per level
        double total;
    } cases[] = {
        {"a new game", perSpecies({}), perSpecies({}), 0, 0},
        {"6 Lystrosaurus and a T-Rex prestige", perSpecies({{0, 6}}), perSpecies({{30, 1}}), 0, 100600},
        {"the same at 1.5 times", perSpecies({{0, 6}}), perSpecies({{30, 1}}), 50, 150900},
        {"entries past the catalogue are worth nothing",
         {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5},
         perSpecies({}),
         0,
         600},
    };
    for (const auto& c : cases) {
        MemoryDisk disk;
        SavedFiles files(disk);
        std::vector<double> levels(kUpgradeCount, 0.0);
        levels[10] = c.pointboostLevel;
        // TotalPoints takes the upgrade levels from the store and the two dino lists from the
        // GameState, so a case has to fill both. No World is needed.
        files.file("persistent.ini").setRaw("player", "upgrades", encodeList(levels));
        GameState gs;
        gs.dinolist = c.dinolist;
        gs.dinoprestige = c.dinoprestige;
        EXPECT_EQ(TotalPoints(files.store(), gs), c.total) << c.what;
    }
}

TEST_F(DinosTest, CardsShowTheSpeciesItsAbilityAndWhatItIsWorthInSpeciesOrder) {
    // The species are given out of order on purpose of the check below: the cards must follow the
    // species index, 156 px apart from 100 down.
    start(PlayerSave().owning(perSpecies({{12, 1}, {0, 6}, {25, 4}})));
    open(2);
    auto cards = h.world->findAll<oDino>();
    ASSERT_EQ(cards.size(), 3u);
    const int order[] = {0, 12, 25};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cards[k]->species, order[k]);
        EXPECT_EQ(cards[k]->startY, 100 + 156 * k);
    }
    const oDino& lystro = *cards[0];
    EXPECT_EQ(lystro.title, "Lystrosaurus Lv3");
    EXPECT_EQ(lystro.desc, "Increase max. clickpower");
    EXPECT_EQ(lystro.valuetext, "+30%");
    EXPECT_EQ(lystro.points, 600);
    // Six copies are exactly level 3, so the bar towards level 4 starts again at 0.
    EXPECT_EQ(lystro.levelpercent, 0);
    EXPECT_EQ(cards[1]->valuetext, "");
    EXPECT_EQ(cards[1]->desc, "No ability");
    EXPECT_NEAR(cards[2]->levelpercent, 100.0 / 3, 1e-9); // 4 copies: a third of the way to level 3
    EXPECT_EQ(cards[2]->points, 2000);

    auto c = h.draw();
    // The texts include both the counts and the points, since none of these cards is ready for a
    // prestige.
    for (const char* t :
         {"Lystrosaurus Lv3", "+30%", "x6", "600", "Gallimimus Lv1", "No ability", "x4", "2000"})
        EXPECT_TRUE(c.hasText(t)) << t;
    const DrawCall* pic = c.findSprite("sprDinos", 25);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->xscale, 2);
    EXPECT_TRUE(c.findSprite("spr_rarities", 3)); // Stegosaurus is epic
}

// Records each rectangle whole, which the recording canvas does not.
struct RectCanvas final : Canvas {
    struct R {
        double x1, y1, x2, y2;
        Color color;
    };
    std::vector<R> rects;
    void sprite(const Sprite&, int, double, double, const SpriteStyle&) override {}
    void spriteCorners(const Sprite&, int, double, double, double, double, const Color[4], double) override {}
    void spritePart(const Sprite&, int, double, double, double, double, double, double, double) override {}
    void text(std::string_view, double, double, const TextStyle&) override {}
    void rect(double x1, double y1, double x2, double y2, Color color, double) override {
        rects.push_back({x1, y1, x2, y2, color});
    }
    void gradient(double, double, double, double, Color, Color) override {}
    // Text still needs a plausible size for code that lays things out by it. Five characters at
    // size 10 measure 30 by 12.
    TextSize measure(std::string_view t, const TextStyle& st) override {
        return {0.6 * st.font.size * static_cast<double>(t.size()), 1.2 * st.font.size};
    }
};

TEST_F(DinosTest, TheLevelBarIs180PxAndFillsGreen18PxPerPercentOverGrey) {
    // Level 3 begins at 6 copies and level 4 at 10, so 8 copies are (8 - 6) / (10 - 6) = 50
    // percent. At 1.8 px per percent that fills 90 of the 180 px.
    start(PlayerSave().owning(perSpecies({{3, 8}}))); // level 3, half way to level 4
    open(2);
    RectCanvas c;
    // The card is drawn by itself, so the two rectangles expected are its own and nothing else on
    // the screen adds to them. Grey has to come first, or it would cover the green.
    h.world->find<oDino>()->draw(c);
    ASSERT_EQ(c.rects.size(), 2u);
    EXPECT_EQ(c.rects[0].color, palette::kGrey);
    EXPECT_EQ(c.rects[0].x2 - c.rects[0].x1, 180);
    EXPECT_EQ(c.rects[1].color, palette::kGreen);
    EXPECT_EQ(c.rects[1].x1, c.rects[0].x1);
    EXPECT_DOUBLE_EQ(c.rects[1].x2 - c.rects[1].x1, 90);
}

TEST_F(DinosTest, AReadyCardOffersThePrestigeInsteadOfBarCountAndPoints) {
    // Each pair: one copy short of the level needed, and just enough.
    start(PlayerSave()
              .owning(perSpecies({{0, 20}, {1, 21}, {2, 35}, {3, 36}}))
              .prestiged(perSpecies({{2, 2}, {3, 2}})));
    open(2);
    EXPECT_FALSE(card<oDino>(0)->prestigeready);
    EXPECT_TRUE(card<oDino>(1)->prestigeready);
    EXPECT_FALSE(card<oDino>(2)->prestigeready);
    EXPECT_TRUE(card<oDino>(3)->prestigeready);
    auto c = h.draw();
    // Cards that are not ready keep their count, while ready ones show the step from the present
    // prestige count to the next.
    for (const char* t : {"x20", "x35", "0->1", "2->3", "PRESTIGE"}) EXPECT_TRUE(c.hasText(t)) << t;
    for (const char* t : {"x21", "x36", "0->2", "3->4"}) EXPECT_FALSE(c.hasText(t)) << t;
    // Only the whole card pictures are counted: sub-image 1 of spr_dinocard is the look of a card
    // that offers a prestige.
    int prestigeLooks = 0;
    for (const auto& call : c.calls)
        if (call.kind == DrawCall::Kind::Sprite && call.what == "spr_dinocard" && call.sub == 1)
            ++prestigeLooks;
    EXPECT_EQ(prestigeLooks, 2);
}

TEST(DinoTaps, TapsFollowThePartTheOpacityAndTheReadiness) {
    // Seven cards; the last, species 6 with a badge, is moved to `cardY` and tapped 10 px
    // below its top (or `tapBelow`), `tapX` across the screen.
    struct Case {
        const char* what;
        bool prestigeList;
        double cardY, tapX;
        bool ready;
        bool badgeCleared;
        int screen;
        double tapBelow = 10;
    } cases[] = {
        {"left part just opaque enough", false, 1014, 100, true, true, 2},
        {"left part too faded", false, 1016, 100, true, false, 2},
        {"right part fully opaque and ready", false, 1000, 600, true, false, 4},
        {"right part a little faded", false, 1001, 600, true, false, 2},
        {"right part but not ready", false, 500, 600, false, false, 2},
        {"the middle does nothing", false, 500, 375, true, false, 2},
        {"the foot over a ready card is the foot's", false, 1000, 600, true, false, 2, 100},
        {"prestige card, right part, opaque", true, 1000, 600, false, false, 4},
        {"prestige card, right part, faded", true, 1001, 600, false, false, 3},
        {"prestige card, left part", true, 500, 100, false, false, 3},
    };
    for (const auto& c : cases) {
        Harness h;
        PlayerSave save;
        // With no prestiges 21 copies are just enough and 20 just too few, so the last card's
        // readiness follows the case.
        save.dinolist = perSpecies({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, c.ready ? 21 : 20}});
        if (c.prestigeList)
            save.dinoprestige = perSpecies({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
        save.writeTo(h);
        h.startOnEggScreen();
        // The list has to be filled after the start and before the switch, because opening a card
        // list uses it up.
        newdinolist(*h.world) = {6};
        h.world->switchScreen(c.prestigeList ? 3 : 2);
        h.step();
        // The casts give both branches the common base type, which the conditional needs.
        auto* list = c.prestigeList ? static_cast<CardListController*>(h.world->find<oDinosMainPrestige>())
                                    : static_cast<CardListController*>(h.world->find<oDinosMain>());
        ASSERT_TRUE(list) << c.what;
        // Dragging moves the whole list, so the offset is the wanted position less the card's
        // starting one. The seventh card starts at 100 + 156 * 6 = 1036, and bringing it to 500
        // takes a drag of -536.
        list->drag = c.cardY - ListCard::startFor(6);
        h.step(2); // the opacity follows the position one step late
        // Cards come in species order, so the last one is species 6.
        const ListCard* card = h.world->findAll<ListCard>().back();
        // Checked before the press, so that a drag that was not applied in full does not pass for
        // a wrong answer to the tap.
        ASSERT_EQ(card->y, c.cardY) << c.what;
        ASSERT_DOUBLE_EQ(card->alpha, ListCard::fadeAt(c.cardY)) << c.what;
        h.press(c.tapX, c.cardY + c.tapBelow);
        h.step();
        EXPECT_EQ(h.world->screen(), c.screen) << c.what;
        if (c.screen == 4) {
            EXPECT_EQ(Flock::of(*h.world).selected, 6) << c.what;
        }
        // The badge can be read only while the dinos list is still open, as the prestige list
        // shows none and leaving removes the cards. Tapping the left part clears it; a right or
        // middle tap that does nothing leaves it.
        if (h.world->screen() == screens::kDinos) {
            EXPECT_EQ(h.world->findAll<oDino>().back()->badge, !c.badgeCleared) << c.what;
        }
    }
}

TEST_F(DinosTest, OpeningEitherListEmptiesTheLevelUpListOnlyTheDinosListShowsIt) {
    start(PlayerSave().owning(perSpecies({{2, 3}, {5, 1}, {7, 6}})).prestiged(perSpecies({{3, 1}})));
    newdinolist(*h.world) = {2, 7};
    open(2);
    // The cards take their badges from the list as they are made, and the list is then emptied.
    // That is why two badges are drawn although newdinolist is already empty.
    EXPECT_TRUE(card<oDino>(2)->badge);
    EXPECT_FALSE(card<oDino>(5)->badge);
    EXPECT_TRUE(card<oDino>(7)->badge);
    EXPECT_TRUE(newdinolist(*h.world).empty());
    EXPECT_EQ(h.draw().countSprite("spr_tabnotification"), 2);

    // The prestige list empties it too, but without showing a badge, so species 5 has none when
    // the dinos list opens next.
    newdinolist(*h.world) = {5};
    open(3);
    EXPECT_TRUE(newdinolist(*h.world).empty());
    open(2);
    EXPECT_FALSE(card<oDino>(5)->badge); // lost without being shown
}

TEST(DinoLevelAchievement, TheHighestLevelSetsItsAchievementCounterOnEachOpening) {
    // Cards report in species order, and one calls only when its level is above the highest so
    // far. Since a call unlocks one tier at most, 55 then 66 copies (levels 10 and 11) unlock rows
    // 35 and 36, while 66 then 55 make a single call and unlock 35 alone. The counter is set, not
    // raised, so a stored 9 drops to 3.
    struct Case {
        const char* what;
        std::vector<double> dinolist;
        double storedCounter;
        double counter;
        std::vector<int> unlocked;
    } cases[] = {
        {"set lower than before", perSpecies({{4, 6}, {9, 3}}), 9, 3, {}},
        {"no species leaves it alone", perSpecies({}), 9, 9, {}},
        {"the highest of all, wherever it stands", perSpecies({{1, 15}, {2, 6}, {3, 55}}), 0, 10, {35}},
        {"a card above the highest so far calls again", perSpecies({{1, 55}, {2, 66}}), 0, 11, {35, 36}},
        {"a lower card after a higher one does not", perSpecies({{1, 66}, {2, 55}}), 0, 11, {35}},
    };
    for (const auto& c : cases) {
        Harness h;
        PlayerSave().owning(c.dinolist).with(achievementTable({}, {{35, c.storedCounter}})).writeTo(h);
        h.startOnEggScreen();
        h.world->switchScreen(screens::kDinos);
        h.step(2);
        const AchievementTable t = load_achievements(h.store);
        EXPECT_EQ(t[35][1], c.counter) << c.what;
        // The whole group is checked, so a tier unlocked too many fails as well as one missing.
        for (int i = 35; i < 40; ++i) {
            const bool want = std::find(c.unlocked.begin(), c.unlocked.end(), i) != c.unlocked.end();
            EXPECT_EQ(t[static_cast<size_t>(i)][0] != 0, want) << c.what << ": " << i;
        }
        // Each unlock also puts up one oAchievmentAquired, so their number equals the number of
        // unlocking calls.
        EXPECT_EQ(h.world->count<oAchievmentAquired>(), static_cast<int>(c.unlocked.size())) << c.what;
    }
}

TEST_F(DinosTest, BothListsPostTheTotalFiveStepsAfterOpening) {
    start(PlayerSave().owning(perSpecies({{0, 6}})).prestiged(perSpecies({{30, 1}})));
    for (int screen : {2, 3}) {
        h.world->switchScreen(screen);
        h.step(); // the screen opens at the end of this step
        // Posts from the list opened before stay in the harness, so the new one is counted from
        // here.
        const size_t before = scorePosts().size();
        h.step(4);
        EXPECT_EQ(scorePosts().size(), before) << screen;
        h.step();
        ASSERT_EQ(scorePosts().size(), before + 1) << screen;
        // The total is the same from both lists: 6 * 100 for the copies and 100000 for the
        // prestige, whichever list is showing.
        EXPECT_EQ(scorePosts().back()->body, "f=u&pid=ID_1&n=Rex&s=100600");
        EXPECT_EQ(h.log.lines().back(), "Posting Score");
        auto c = h.draw();
        EXPECT_TRUE(c.hasText("Total Points"));
        EXPECT_TRUE(c.hasText("100600"));
    }
}

TEST_F(DinosTest, AnEmptyCollectionStillPostsItsTotal) {
    start(PlayerSave());
    open(2);
    // open() has already taken the first step after the opening, so these four reach the fifth.
    h.step(4); // the fifth step after the opening posts
    EXPECT_EQ(h.world->count<oDino>(), 0);
    ASSERT_EQ(scorePosts().size(), 1u);
    EXPECT_EQ(scorePosts()[0]->body, "f=u&pid=ID_1&n=Rex&s=0");
}

TEST_F(DinosTest, NothingIsPostedWhenTheScreenIsLeftBefore) {
    start(PlayerSave().owning(perSpecies({{0, 6}})));
    open(2);
    h.step(2);
    h.press(test::kEggTabX, test::kTabY);
    // Three steps have passed since the opening, and the press is handled in the fourth, one
    // before the post is due. The steps after it give a post that outlived the screen time to
    // appear.
    h.step(10);
    EXPECT_EQ(h.world->screen(), screens::kEgg);
    EXPECT_TRUE(scorePosts().empty());
    EXPECT_FALSE(h.log.contains("Posting Score"));
}

TEST(DinoScorePost, TheReplyMayBringANewIdAndIsOtherwiseOnlyLogged) {
    // A successful reply with an id replaces the stored one, "1" confirms the score, and other
    // texts leave no trace. A failed request leaves a log line and keeps the id.
    struct Case {
        bool ok;
        const char* body;
        const char* line; // the debug line it leaves, if any
        const char* pid;
    } cases[] = {
        {true, "ID_99", "Account created", "ID_99"}, // replaces the id stored before
        {true, "1", "Score updated", "ID_1"},
        {true, "busy", nullptr, "ID_1"},
        {false, "", "Something went wront updating score", "ID_1"},
    };
    for (const auto& c : cases) {
        Harness h;
        PlayerSave().writeTo(h);
        h.startOnEggScreen();
        h.world->switchScreen(screens::kDinos);
        // One step opens the screen and five more bring the post.
        h.step(6);
        ASSERT_EQ(scorePosts(h).size(), 1u);
        const size_t linesBefore = h.log.lines().size();
        // Answering another request with a successful id shows that replies are matched by
        // request: ID_stray must not become the account's id.
        h.http.reply(h.http.posts[0].id, true, "ID_stray"); // the greeting's: not this screen's
        h.http.reply(scorePosts(h)[0]->id, c.ok, c.body);
        h.step();
        std::vector<std::string> added(h.log.lines().begin() + static_cast<long>(linesBefore),
                                       h.log.lines().end());
        EXPECT_EQ(added, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{}) << c.body;
        EXPECT_EQ(Account::of(*h.world).pid, c.pid);
        // A second SavedFiles on the same disk reads what was really written there, not what the
        // running game holds in memory.
        SavedFiles fresh(h.disk);
        EXPECT_EQ(fresh.file("persistent.ini").text("player", "pid"), c.pid);
        EXPECT_EQ(fresh.file("persistent.ini").text("player", "username"), "Rex");
        EXPECT_EQ(h.world->screen(), screens::kDinos);
        // A new id must not appear in the log, not even in the line saying that an account was
        // created.
        for (const auto& line : h.log.lines()) EXPECT_EQ(line.find("ID_99"), std::string::npos) << line;
    }
}

TEST_F(DinosTest, AReplyAfterTheScreenWasLeftIsNotActedOn) {
    start(PlayerSave());
    open(2);
    h.step(4); // the fifth step after the opening posts
    ASSERT_EQ(scorePosts().size(), 1u);
    h.press(test::kEggTabX, test::kTabY);
    h.step();
    // The request is still open when its screen has gone, so the reply arrives with nobody there
    // to act on it. The stored account keeps its id.
    h.http.reply(scorePosts()[0]->id, true, "ID_late");
    h.step();
    EXPECT_EQ(Account::of(*h.world).pid, "ID_1");
    EXPECT_FALSE(h.log.contains("Account created"));
}

TEST(DinoButtons, TheButtonToThePrestigeListWaitsForAFirstPrestige) {
    struct Case {
        // perSpecies({}) is a full list of zeros, so the save does have a prestige list, just
        // without a prestige in it. One prestige of any species is enough, here species 17.
        std::vector<double> dinoprestige;
        bool usable;
    } cases[] = {{perSpecies({}), false}, {perSpecies({{17, 1}}), true}};
    for (const auto& c : cases) {
        Harness h;
        PlayerSave().prestiged(c.dinoprestige).writeTo(h);
        h.startOnEggScreen();
        h.press(test::kDinosTabX, test::kTabY);
        h.step(2);
        const auto* button = h.world->find<oDinosButtonPrestige>();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->usable, c.usable);
        EXPECT_EQ(button->subimage, c.usable ? 0 : 1);
        EXPECT_TRUE(h.draw().hasText("PRESTIGE DINOS"));
        // The press is sent in both cases, so an unusable button is shown to ignore it and not
        // just to look different.
        h.press(button->x, button->y);
        h.step();
        EXPECT_EQ(h.world->screen(), c.usable ? 3 : 2);
        if (!c.usable) continue;
        // The prestige list opened at the end of the last step; this lets its own objects take a
        // first one.
        h.step();
        const auto* back = h.world->find<oDinosButtonDinos>();
        ASSERT_TRUE(back);
        EXPECT_TRUE(h.draw().hasText("PRESTIGE DINOS"));
        h.press(back->x, back->y);
        h.step();
        EXPECT_EQ(h.world->screen(), screens::kDinos);
    }
}

TEST_F(DinosTest, APrestigeCardShowsItsPrestigeAbilityAtTheLevelOfItsCount) {
    // The count of prestiges gives the level by the same steps as copies do: 1 makes level 1 and 3
    // make level 2.
    start(PlayerSave().prestiged(perSpecies({{4, 1}, {25, 3}, {30, 1}})));
    open(3);
    const oDinoPrestige& dino = *card<oDinoPrestige>(4);
    EXPECT_EQ(dino.title, "Dinogorgon Lv1");
    EXPECT_EQ(dino.desc, "Increase income from the piggybank per dino");
    EXPECT_EQ(dino.valuetext, "+5%/D");
    EXPECT_EQ(dino.points, 10000);
    const oDinoPrestige& stego = *card<oDinoPrestige>(25);
    EXPECT_EQ(stego.title, "Stegosaurus Lv2");
    EXPECT_EQ(stego.desc, "No ability");
    EXPECT_EQ(stego.valuetext, "");
    auto c = h.draw();
    // Stegosaurus is worth 50000 per prestige, so three make 150000. With 10000 for Dinogorgon and
    // 100000 for T-Rex the total is 260000.
    for (const char* t :
         {"PRESTIGE x1", "PRESTIGE x3", "10000", "150000", "100000", "Total Points", "260000"})
        EXPECT_TRUE(c.hasText(t)) << t;
    EXPECT_EQ(c.countSprite("spr_tabnotification"), 0);
}

} // namespace
