// Upgrade levels in the save store, their value curves, and the shop's prices and value texts.
#include "PlayerSave.h"
#include "platform/IniFile.h"
#include "platform/SaveDisk.h"
#include "platform/SavedFiles.h"

#include "stats/Upgrades.h"
#include "ui/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace clutch;
using clutch::test::RulesSave;

namespace {

TEST(UpgradeValues, EmptySaveIsZeroButPiggybankAndOfflineIncome) {
    RulesSave save;
    // The loop runs from one below the first index to five entries past the last, so an index
    // outside the list must read as level 0 rather than reach outside the stored levels.
    for (int index = -1; index < kUpgradeCount + 5; ++index) {
        EXPECT_EQ(load_upgrade(save.store, index), 0) << index;
        // These two curves are powers of the level, so at level 0 they give x^0 = 1 where the rest
        // give 0. Code that uses them as a factor or a base rate therefore gets 1 from a new save.
        const double expected = (index == 19 || index == 20) ? 1 : 0;
        EXPECT_EQ(upgrade_value(save.store, index), expected) << index;
    }
}

TEST(UpgradeValues, CurvesAtStoredLevels) {
    struct Case {
        int index;
        double level;
        double value;
    };
    // The expected numbers are written out rather than computed, so a change to a curve shows up
    // here. For 19 the value is 1.15 to the power of the level (1.15^5 = 2.0114), for 20 it is
    // 1.18 to that power, and index 7 gains 0.25 per level.
    const Case cases[] = {
        // the curves that are not straight lines
        {0, 1, 1},
        {0, 5, 6},
        {0, 10, 15},
        {0, 100, 5050},
        {1, 1, 2},
        {1, 5, 12},
        {1, 10, 30},
        {1, 100, 10101},
        {38, 1, 1},
        {38, 5, 5},
        {38, 10, 11},
        {38, 100, 165},
        {19, 1, 1.15},
        {19, 5, 2.0114},
        {19, 10, 4.0456},
        {19, 100, 1174313.4507},
        {20, 1, 1.18},
        {20, 5, 2.2878},
        {20, 10, 5.2338},
        {20, 100, 15424131.9055},
        // straight lines keep their fraction
        {7, 1, 0.25},
        {2, 3, 0.3},
        {41, 10, 0.5},
        {36, 7, 7},
        {37, 7, 7},
        {45, 3, 0.03},
        // no curve: 0 at any level, the one beyond the padded length included
        {16, 50, 0},
        {39, 50, 0},
        {46, 50, 0},
    };
    // A new save per case keeps one case's level from leaking into the next. The tolerance of 5e-5
    // is half a unit of the fourth decimal, which is as far as the long values in the table are
    // written out.
    for (const Case& c : cases) {
        RulesSave save;
        save.setLevels({{c.index, c.level}});
        EXPECT_NEAR(upgrade_value(save.store, c.index), c.value, 5e-5) << c.index << " at " << c.level;
    }
}

// The third argument is added to the stored level for this one reading, which is how a value at
// the next level can be asked for before buying. The last two checks hold that the question leaves
// no trace: no list is created in the save and the file is not marked as changed.
TEST(UpgradeValues, ExtraLevelsAreShownNotWritten) {
    RulesSave save;
    EXPECT_EQ(upgrade_value(save.store, upgrades::kMaxClickPower, 1), 1);
    EXPECT_EQ(upgrade_value(save.store, upgrades::kAutoclickerPower, 1), 2);
    EXPECT_FALSE(save.stored(keys::kUpgrades).has_value());
    EXPECT_FALSE(save.persistent().dirty());
}

// The gem curve can also be called with a bare level and no save. Both ways have to agree, so that
// a value worked out from a level alone matches the one read from the store.
TEST(UpgradeValues, GemChanceCurveAtAGivenLevel) {
    RulesSave save;
    save.setLevels({{upgrades::kGemChance, 10}});
    EXPECT_EQ(upgradeValue6(10), 2.5);
    EXPECT_EQ(upgrade_value(save.store, upgrades::kGemChance), upgradeValue6(10));
}

TEST(UpgradeLevels, RaiseCountsAtOnceAndSavesThePurchase) {
    RulesSave save;
    save.setLevels({{upgrades::kCriticalChance, 3}});
    // Raising a level takes no gold itself. The caller has to deduct the price first, because the
    // raise also saves the game state as it stands at that moment.
    save.gs.gold = 86.5; // the shop has already taken the price off
    upgrade_up(save.store, save.gs, upgrades::kCriticalChance);
    EXPECT_EQ(load_upgrade(save.store, upgrades::kCriticalChance), 4);
    EXPECT_EQ(upgrade_value(save.store, upgrades::kCriticalChance), 1);

    // The level and the deducted gold are on disk together.
    MemoryDisk copy;
    // A second set of files is opened over a copy of the disk, so the checks below see what was
    // really written and not values still held in memory by the first store.
    copy.files = save.disk.files;
    SavedFiles again(copy);
    EXPECT_EQ(load_upgrade(again.store(), upgrades::kCriticalChance), 4);
    // Gold sits in a different file from the levels, so this shows that both files were written.
    // The 86.5 comes back as 87 because the amount is saved as a whole number.
    EXPECT_EQ(again.file(keys::kTemporary).number(keys::kPlayer, keys::kGold, 0), 87);
}

TEST(UpgradeLevels, ShortStoredListIsPaddedAndWrittenBackWhole) {
    RulesSave save;
    // The text goes straight onto the disk before the first load, so the short list is read the
    // way an existing save would be.
    save.disk.files[keys::kPersistent] = "[player]\nupgrades=[1,2,3,4,5]\n";
    EXPECT_EQ(load_upgrade(save.store, 4), 5);
    EXPECT_EQ(load_upgrade(save.store, 5), 0);
    EXPECT_EQ(load_upgrade(save.store, kUpgradeCount - 1), 0);

    // Raising an index far beyond the five stored entries must fill the gap with zeros, keep 1 to
    // 5 where they are, and write the list out at its full length.
    upgrade_up(save.store, save.gs, 21);
    std::vector<double> expected(kUpgradeCount, 0.0);
    for (int i = 0; i < 5; ++i) expected[static_cast<size_t>(i)] = i + 1;
    expected[21] = 1;
    EXPECT_EQ(save.storedLevels(), expected);
}

TEST(UpgradeLevels, LongerStoredListStaysWhole) {
    RulesSave save;
    // Setting index 48 makes a list of 49 entries, more than the game has upgrades. Raising index
    // 0 rewrites the list, and the surplus entry has to survive that instead of being cut to the
    // known count.
    save.setLevels({{48, 7}});
    EXPECT_EQ(load_upgrade(save.store, 48), 7);
    EXPECT_EQ(load_upgrade(save.store, 49), 0);
    upgrade_up(save.store, save.gs, 0);
    const std::vector<double> levels = save.storedLevels();
    ASSERT_EQ(levels.size(), 49u);
    EXPECT_EQ(levels[48], 7);
    EXPECT_EQ(levels[0], 1);
}

TEST(UpgradeLevels, DamagedListReadsAsLevelZeroAndIsReplaced) {
    RulesSave save;
    save.disk.files[keys::kPersistent] = "[player]\nupgrades=lots\n";
    EXPECT_EQ(load_upgrade(save.store, 3), 0);
    // The unreadable text counts as an empty list, so raising level 0 gives 1 and a full-length
    // list replaces the damaged entry.
    upgrade_up(save.store, save.gs, 3);
    const std::vector<double> levels = save.storedLevels();
    ASSERT_EQ(levels.size(), static_cast<size_t>(kUpgradeCount));
    EXPECT_EQ(levels[3], 1);
}

TEST(UpgradeLevels, PrestigeResetsOnlyTheStandardUpgrades) {
    RulesSave save;
    // With every level at 3, a reset entry shows as 0 and an untouched one as 3, so each index
    // tells which side it fell on.
    save.persistent().setRaw(keys::kPlayer, keys::kUpgrades,
                             encodeList(std::vector<double>(kUpgradeCount, 3)));
    resetStandardUpgrades(save.store);
    const std::vector<double> levels = save.storedLevels();
    ASSERT_EQ(levels.size(), static_cast<size_t>(kUpgradeCount));
    for (int index = 0; index < kUpgradeCount; ++index) {
        const bool standard =
            std::find(kStandardUpgrades.begin(), kStandardUpgrades.end(), index) != kStandardUpgrades.end();
        EXPECT_EQ(levels[static_cast<size_t>(index)], standard ? 0 : 3) << index;
    }

    // A list shorter than the highest standard index is lengthened only as far as it needs.
    save.persistent().setRaw(keys::kPlayer, keys::kUpgrades, "[5,5,5]");
    resetStandardUpgrades(save.store);
    // The highest standard index is 21, so three stored entries grow to 22 and not to the full
    // count. Entries 0 and 1 are standard and drop from 5 to 0.
    std::vector<double> expected(22, 0.0);
    expected[2] = 5; // premium: kept
    EXPECT_EQ(save.storedLevels(), expected);
}

TEST(UpgradeShop, PricesAreRoundedUp) {
    struct Case {
        int index;
        double level;
        double price;
    };
    // Indexes 2 and 6 double per level: 50 * 2^4 = 800 and 100 * 2^4 = 1600. An index without a
    // shop card has the price 0, so callers must not take 0 to mean that it is free.
    const Case cases[] = {
        {0, 0, 10},  {0, 1, 13},   {0, 10, 110}, {7, 1, 14},  {3, 0, 150}, {3, 1, 195},
        {2, 0, 50},  {2, 1, 100},  {2, 2, 200},  {2, 3, 400}, {2, 4, 800}, {4, 0, 25},
        {6, 0, 100}, {6, 4, 1600}, {21, 0, 15},  {10, 3, 0}, // no card: not for sale
    };
    for (const Case& c : cases)
        EXPECT_EQ(upgradePrice(c.index, c.level), c.price) << c.index << " at " << c.level;
}

TEST(UpgradeShop, ValueTextsNowAndNext) {
    struct Case {
        int index;
        double level;
        const char* text;
    };
    // The text joins the value now and the value one level up, for example index 21 at level 3
    // gives 6 and at level 4 gives 8. The cards for 2, 4 and 6 drop the second half at levels 5,
    // 10 and 10, since there is nothing further to buy.
    const Case cases[] = {
        {0, 0, "0CP -> 1CP"},
        {1, 10, "30ACP -> 34ACP"},
        {2, 2, "-0.2sec -> -0.3sec"},
        {2, 5, "-0.5sec"}, // at the maximum: the value now alone
        {4, 9, "9% -> 10%"},
        {4, 10, "10%"},
        {6, 10, "2.5%"},
        {5, 0, "+0% -> +5%"},
        {8, 2, "+10% -> +15%"},
        {7, 100, "25% -> 25.25%"}, // at its maximum too, but this card keeps the long form
        {19, 0, "1g/sec -> 1.15g/sec"},
        {20, 0, "1g/min -> 1.18g/min"},
        {21, 3, "6min -> 8min"},
        {10, 3, ""}, // no card
    };
    for (const Case& c : cases) {
        RulesSave save;
        save.setLevels({{c.index, c.level}});
        EXPECT_EQ(upgradeValueText(save.store, c.index), c.text) << c.index << " at " << c.level;
    }
}

} // namespace
