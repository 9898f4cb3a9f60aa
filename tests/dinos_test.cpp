// Dinosaur levels, level progress, ability totals and the catalogue's card texts.
#include "state/GameState.h"
#include "stats/Catalogue.h"
#include "stats/Levels.h"
#include "ui/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace clutch;

namespace {

// Level n starts at the triangular count n(n+1)/2, and progress is the share of the n+1 further
// dinosaurs needed for the next level, in percent. With 20, level 5 began at 15, so 5 of 6 are in:
// 500/6. A negative count reads as zero.
TEST(DinoLevel, LevelAndProgressOfACount) {
    struct Case {
        double count;
        int level;
        double progress;
    };
    const Case cases[] = {
        {-3, 0, 0},
        {0, 0, 0},
        {1, 1, 0},
        {2, 1, 50},
        {3, 2, 0},
        {4, 2, 100.0 / 3},
        {5, 2, 200.0 / 3},
        {6, 3, 0},
        {8, 3, 50},
        {20, 5, 500.0 / 6},
        {21, 6, 0},
        {27, 6, 600.0 / 7},
        {28, 7, 0},
        {54, 9, 90},
        {55, 10, 0},
        {500499, 999, 99.9},
        {500500, 1000, 0}, // exact at a large triangular count
        // Counts no play reaches (a damaged save): still exact, and answered at once.
        {50000005000000.0, 10000000, 0},
        {50000004999999.0, 9999999, 100 - 100.0 / 10000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dinoLevel(c.count), c.level) << c.count;
        // Level is compared exactly, but progress such as 100/3 has no exact double, hence the
        // tolerance.
        EXPECT_NEAR(dinoLevelpercent(c.count), c.progress, 1e-9) << c.count;
    }
}

// No particular level is expected here, only that both functions return and give nothing negative.
// A NaN progress would fail too, since no comparison with NaN holds.
TEST(DinoLevel, CountsFromADamagedSaveDoNotHang) {
    for (double count : {1e18, 1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_GE(dinoLevel(count), 0) << count;
        EXPECT_GE(dinoLevelpercent(count), 0) << count;
    }
}

// Walks the counts one by one up to 300, itself the triangular count of level 24, so the walk ends
// on a rise.
TEST(DinoLevel, ProgressDropsToZeroExactlyWhereTheLevelRises) {
    int previous = 0;
    for (double count = 1; count <= 300; ++count) {
        const int level = dinoLevel(count);
        const double progress = dinoLevelpercent(count);
        EXPECT_GE(progress, 0) << count;
        EXPECT_LT(progress, 100) << count;
        // Checks both directions: a rise must give exactly 0, not a tiny rounding remainder, and
        // progress must not be 0 anywhere between two rises.
        EXPECT_EQ(level > previous, progress == 0) << count;
        EXPECT_LE(level - previous, 1) << count;
        previous = level;
    }
}

TEST(AbilityTotals, SumOverTheSpeciesSharingAnAbility) {
    GameState gs;
    // The list holds how many are owned, not levels: 6 makes level 3 at 10 a level, and 3 makes
    // level 2 at 25 a level, so the total is 30 + 50.
    gs.dinolist[0] = 6;  // ability 22, level 3: 30
    gs.dinolist[20] = 3; // ability 22, level 2: 50 (species 8, also ability 22, has none)
    EXPECT_EQ(AbilityValuetotal(gs, abilities::kMaxClickPowerPercent), 80);

    // Prestige counts live in their own list and are summed through their own ability table, so
    // the dinosaurs set above add nothing here.
    gs.dinoprestige[1] = 1;  // prestige ability 25, level 1: 0.5
    gs.dinoprestige[21] = 3; // prestige ability 25, level 2: 24
    EXPECT_EQ(AbilityValuetotalPrestige(gs, abilities::kAutoclickerPowerPerDino), 24.5);

    gs.dinoprestige[5] = 1;  // prestige ability 29: 0.025
    gs.dinoprestige[15] = 1; // prestige ability 29: 5
    EXPECT_DOUBLE_EQ(AbilityValuetotalPrestige(gs, abilities::kCommonPointBoostPerDino),
                     5.025); // no rounding on the way

    EXPECT_EQ(AbilityValuetotal(gs, abilities::kMaxClickPower), 0);           // carried by nobody
    EXPECT_EQ(AbilityValuetotal(gs, abilities::kAutoclickerPowerPercent), 0); // carriers owned 0 times
    EXPECT_EQ(AbilityValuetotal(gs, kNoAbility), 0);
    EXPECT_EQ(AbilityValuetotalPrestige(gs, 55), 0); // Stegosaurus' prestige ability has no row
}

// Species 8 and 20 also carry the click power ability but lie past the end of the one-entry list.
// They must count as owned 0 times instead of being read out of bounds, which leaves the 30 of
// species 0.
TEST(AbilityTotals, ShortListsReadZeroPastTheirEnd) {
    GameState gs;
    gs.dinolist = {6}; // as a hand-edited save might leave it
    gs.dinoprestige.clear();
    EXPECT_EQ(AbilityValuetotal(gs, abilities::kMaxClickPowerPercent), 30);
    EXPECT_EQ(AbilityValuetotalPrestige(gs, abilities::kAutoclickerPowerPerDino), 0);
}

// The value follows the level, not the raw number of prestiges: 9 prestiges are still level 3,
// giving 0.3, and the tenth reaches level 4, giving 0.4.
TEST(DinoCatalogue, PrestigeCountsGoThroughTheLevelFunction) {
    struct Case {
        double prestiges;
        double value; // of Lystrosaurus, 0.1 per prestige level
    };
    const Case cases[] = {{0, 0}, {1, 0.1}, {2, 0.1}, {3, 0.2}, {5, 0.2}, {6, 0.3}, {9, 0.3}, {10, 0.4}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(dinoValuesPrestige(0, c.prestiges), c.value) << c.prestiges;
    // 100 prestiges are level 13, so a zero here comes from the species' value per level and not
    // from a low count.
    for (int species = 23; species < kSpeciesCount; ++species)
        EXPECT_EQ(dinoValuesPrestige(species, 100), 0) << species;
}

TEST(DinoCatalogue, CardTexts) {
    struct Case {
        int ability;
        double value;
        const char* desc;
        const char* valuetext;
    };
    // The ability alone picks the wording, sign and unit; the value only fills in the number. A
    // positive 0.5 for ability 2 therefore shows as "-0.5 sec", and a zero value still prints.
    // Abilities 52 and 53 share a description, yet only 53 has an empty value text.
    const Case cases[] = {
        {dinoAbilityAssign(0), dinoValues(0, 6), "Increase max. clickpower", "+30%"},
        {dinoAbilityAssignPrestige(4), dinoValuesPrestige(4, 1),
         "Increase income from the piggybank per dino", "+5%/D"},
        {dinoAbilityAssign(6), dinoValues(6, 0), "Increase your offline income", "+0 g/m"},
        {dinoAbilityAssignPrestige(23), dinoValuesPrestige(23, 10),
         "increase the duration of the rage mode per dino", "+0s/D"},
        {dinoAbilityAssignPrestige(25), dinoValuesPrestige(25, 10), "No ability", ""}, // ability 55
        {dinoAbilityAssignPrestige(30), dinoValuesPrestige(30, 1), "increase the autoclickpower der dino",
         "+0%/D"},
        {2, 0.5, "Increase Autoclickerspeed", "-0.5 sec"},
        {49, 3, "Soon", "+3"},
        {52, 0, "No ability", "+0"},
        {53, 1, "No ability", ""},
        {kNoAbility, 1, "No ability", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dinoDesc(c.ability), c.desc) << c.ability;
        EXPECT_EQ(dinoValuetext(c.ability, c.value), c.valuetext) << c.ability;
    }
    EXPECT_EQ(dinoValues(25, 1), 50);
    EXPECT_EQ(dinoValuesPrestige(25, 10), 0);
}

// Six of a species is level 3, so an empty text must come from the ability even where the value is
// not zero, as for species 12.
TEST(DinoCatalogue, SpeciesWithoutAbilityShowNoValue) {
    for (int species : {10, 11, 12, 13, 14, 22, 26, 27, 28}) {
        const int ability = dinoAbilityAssign(species);
        EXPECT_EQ(dinoDesc(ability), "No ability") << species;
        EXPECT_EQ(dinoValuetext(ability, dinoValues(species, 6)), "") << species;
    }
    EXPECT_EQ(dinoValues(12, 1), 0.25); // defined, though never shown
    EXPECT_EQ(numbertext(dinoValues(12, 1)), "0.25");
}

// The second argument is the count owned, which the title turns into a level: 55 shows as Lv10.
// Species 12 and 14 share a name, so a title does not identify a species.
TEST(DinoCatalogue, Titles) {
    struct Case {
        int species;
        double count;
        const char* title;
    };
    const Case cases[] = {
        {0, 6, "Lystrosaurus Lv3"}, {30, 0, "T-Rex Lv0"},         {12, 1, "Gallimimus Lv1"},
        {14, 3, "Gallimimus Lv2"},  {22, 55, "Velociaptor Lv10"}, {4, 2, "Dinogorgon Lv1"},
    };
    for (const Case& c : cases) EXPECT_EQ(dinoTitle(c.species, c.count), c.title);
}

// Tests the nearest index on either side of the valid range. Abilities come back as kNoAbility,
// which the card texts turn into "No ability" with an empty value.
TEST(DinoCatalogue, IndicesOutsideTheCatalogueReadAsNothing) {
    for (int species : {-1, kSpeciesCount}) {
        EXPECT_EQ(dinoName(species), "");
        EXPECT_EQ(dinoRarity(species), 0);
        EXPECT_EQ(dinoPoints(species), 0);
        EXPECT_EQ(dinoAbilityAssign(species), kNoAbility);
        EXPECT_EQ(dinoAbilityAssignPrestige(species), kNoAbility);
        EXPECT_EQ(dinoValues(species, 10), 0);
    }
}

} // namespace
