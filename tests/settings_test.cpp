// The player's settings: their own file, which outlives a prestige and the full reset, read
// as defaults when damaged; reduced motion keeping the screen calm.
#include "Harness.h"
#include "TempDir.h"
#include "egg/oParticle.h"
#include "income/oPiggybank.h"
#include "income/oRewardswimming.h"
#include "online/SettingsPanel.h"
#include "online/oLeaderboardMain.h"
#include "platform/ClipboardAndFolder.h"
#include "platform/SaveStore.h"
#include "state/Account.h"
#include "state/Backups.h"
#include "state/EggProgress.h"
#include "state/Flock.h"
#include "state/PlayerSettings.h"
#include "state/SaveFiles.h"
#include "state/Wallet.h"
#include "ui/Fade.h"
#include "ui/Sounds.h"
#include "ui/oTabReset.h"

#include <clutch_scores/PublicId.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace clutch;
using clutch::test::Harness;

namespace {

// Checks the settings first as file text read through a SaveStore, then in a running game, then
// through the panel that changes them, and last the copies that export relies on. The settings
// live in two places, the world's PlayerSettings and settings.ini on the disk, so several tests
// check both. In the game tests a press takes effect at the following step, which is why a step
// comes before the result is read. kChanged differs from the defaults in sound, motion, notation
// and vibration, so a value lost on the way shows up as a default.
const PlayerSettings kChanged{false, true, Notation::Scientific, false};

// A value that is not recognised falls back to its default without an error: sound=2 and
// reducemotion=yes read as if absent. A bare word is taken for the notation as well as a quoted
// one, so a file edited by hand still works.
TEST(PlayerSettings, ReadBackAsWrittenAndDefaultsForAnythingElse) {
    struct Case {
        const char* file; // nullptr: no file at all
        PlayerSettings expected;
    } cases[] = {
        {nullptr, PlayerSettings{}},
        {"[settings]\nsound=0\nreducemotion=1\nnotation=\"scientific\"\nvibration=0\n", kChanged},
        {"[settings]\nsound=0\nreducemotion=1\nnotation=scientific\nvibration=0\n", kChanged}, // by hand
        {"[settings]\nsound=2\nreducemotion=yes\nnotation=\"roman\"\n", PlayerSettings{}},
        {"[settings]\nsound=\nnotation=\n", PlayerSettings{}},
        {"\x01\x02 garbage [[[ =\n\xff", PlayerSettings{}},
        {"[other]\nsound=0\n", PlayerSettings{}},
        {"[settings]\noffline=1\n", PlayerSettings{.offline = true}},
    };
    for (const auto& c : cases) {
        MemoryDisk disk;
        if (c.file) disk.files["settings.ini"] = c.file;
        SaveStore store(disk, nullptr);
        EXPECT_EQ(loadPlayerSettings(store), c.expected) << (c.file ? c.file : "(none)");
    }

    // kChanged leaves offline at its default, so it is switched on here to make the round trip
    // cover it too.
    PlayerSettings written = kChanged;
    written.offline = true;
    MemoryDisk disk;
    {
        SaveStore store(disk, nullptr);
        storePlayerSettings(store, written);
        store.flush();
    }
    // A second store on the same disk has nothing in memory from the first, so what it loads can
    // come only from the flushed file.
    SaveStore again(disk, nullptr);
    EXPECT_EQ(loadPlayerSettings(again), written);
}

// Runs the same check for both ways of wiping a run. The text of settings.ini is kept before the
// wipe and compared after the next start, so even a rewrite with the same meaning but other text
// would fail.
TEST(PlayerSettings, APrestigeAndTheFullResetLeaveThemAlone) {
    for (const bool reset : {false, true}) {
        Harness h;
        h.startOnEggScreen();
        storePlayerSettings(h.store, kChanged);
        // Storing fills the file's side and this line the world's, so the two agree before the
        // wipe.
        PlayerSettings::of(*h.world) = kChanged;
        h.step();
        // The step before this has put the file on the disk; at() would throw if it were absent.
        const std::string written = h.disk.files.at("settings.ini");
        if (reset) {
            fullReset(*h.world);
        } else {
            Flock::of(*h.world).selected = 0;
            prestigeWipe(*h.world);
        }
        h.step();
        h.startOnEggScreen();
        EXPECT_EQ(h.disk.files.at("settings.ini"), written) << reset;
        EXPECT_EQ(PlayerSettings::of(*h.world), kChanged) << reset; // read again by the start-up load
        const auto j = Harness::dump(*h.world);
        EXPECT_EQ(j["settings"]["sound"], false);
        EXPECT_EQ(j["settings"]["reducemotion"], true);
        EXPECT_EQ(j["settings"]["notation"], "scientific");
    }
}

// Seeds the settings file before the game starts, so the setting arrives through the normal
// start-up load. The assertion in SetUp stops a test from running with full motion, where its
// checks would mean nothing.
struct ReducedMotion : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.file("settings.ini", "[settings]\nreducemotion=1\n");
        h.startOnEggScreen();
        ASSERT_TRUE(PlayerSettings::of(*h.world).reducemotion);
    }
};

// With one click left the next press hatches the egg. The check on eggclicks proves that it did,
// so the missing particles are not just the result of a press that missed.
TEST_F(ReducedMotion, AHatchMakesNoFragmentsOnlyAShortFade) {
    EggProgress::of(*h.world).eggclicksleft = 1;
    h.pressEgg();
    h.step();
    EXPECT_EQ(EggProgress::of(*h.world).eggclicks, 20); // it hatched
    EXPECT_EQ(h.world->count<oParticle>(), 0);
    EXPECT_EQ(h.world->count<Fade>(), 1);
    // The fade must end by itself: one step beyond kSteps none is left.
    h.step(Fade::kSteps + 1);
    EXPECT_EQ(h.world->count<Fade>(), 0);
}

// The angle is read after every press, since a turn could have swung back by the end of the five.
// The final scale above 1 shows that the presses did reach the egg.
TEST_F(ReducedMotion, TheEggSwellsButDoesNotTurn) {
    for (int i = 0; i < 5; ++i) {
        h.pressEgg();
        h.step();
        EXPECT_EQ(h.egg().angle, 0) << i;
    }
    EXPECT_GT(h.egg().xscale, 1);
}

// The gold is paid in the same step as the press, so the calmer picture neither delays nor changes
// the reward: 500 in the bank adds exactly 500.
TEST_F(ReducedMotion, CollectingThePiggybankFadesOneCoinInsteadOfAShower) {
    oPiggybank& b = *h.world->find<oPiggybank>();
    b.content = 500;
    const double gold = Wallet::of(*h.world).gold;
    h.press(b.x, b.y);
    h.step();
    EXPECT_EQ(Wallet::of(*h.world).gold, gold + 500);
    EXPECT_EQ(h.world->count<oRewardswimming>(), 0);
    ASSERT_EQ(h.world->count<Fade>(), 1);
    // Sprites are compared by address, so this must be the very picture the harness holds under
    // that name.
    EXPECT_EQ(h.world->find<Fade>()->sprite, &h.pictures.get("spr_coin"));
}

} // namespace

namespace {

// Opens the panel as a player would, by switching to screen 8 and pressing the gear, so the tests
// start with it open. A failed assertion here keeps the test body from running on a null panel.
struct PanelTest : ::testing::Test {
    Harness h;
    void SetUp() override {
        h.startOnEggScreen();
        h.world->switchScreen(8);
        h.step();
        const SettingsGear* gear = h.world->find<SettingsGear>();
        ASSERT_TRUE(gear);
        h.press(gear->x, gear->y);
        h.step();
        ASSERT_TRUE(panel());
    }
    // Looked up again at each call, because a tap or a change of screen can remove the panel. Null
    // means it is closed; do not keep the pointer across a step.
    SettingsPanel* panel() { return h.world->find<SettingsPanel>(); }
    RecordingClipboardAndFolder& copies() { return h.rig.clipboardAndFolder<RecordingClipboardAndFolder>(); }
    bool shows(const std::string& text) { return h.draw().hasText(text); }
    // rowY needs no open panel. The vibration test asks the panel's own slotY instead, once the
    // additional row is there.
    void pressRow(int row) {
        h.press(SettingsPanel::kButtonX, SettingsPanel::rowY(row));
        h.step();
    }
};

// The cases build on one another: each expected value is the previous one with a single setting
// switched, and the last taps the sound row again to show that it switches back.
TEST_F(PanelTest, EachRowSwitchesItsSettingAndWritesTheFileAtOnce) {
    struct Case {
        int row;
        PlayerSettings after;
    } cases[] = {{SettingsPanel::kSoundRow, {false, false, Notation::Short}},
                 {SettingsPanel::kMotionRow, {false, true, Notation::Short}},
                 {SettingsPanel::kNotationRow, {false, true, Notation::Scientific}},
                 {SettingsPanel::kSoundRow, {true, true, Notation::Scientific}}};
    for (const auto& c : cases) {
        pressRow(c.row);
        EXPECT_EQ(PlayerSettings::of(*h.world), c.after) << c.row;
        // A new store reads the disk itself, and the test makes no flush of its own, so the tap
        // must have written the file.
        SaveStore fromDisk(h.disk, nullptr);
        EXPECT_EQ(loadPlayerSettings(fromDisk), c.after) << c.row;
    }
    EXPECT_TRUE(panel()); // still open
    const auto c = h.draw();
    // The sample number is in scientific form because the cases ended with that notation.
    for (const char* t : {"Settings", "Sound", "Reduce motion", "Numbers", "1.50e3", "Version 0.1.0"})
        EXPECT_TRUE(c.hasText(t)) << t;
}

// Searches every drawn text for the player id as a substring, so it would be caught inside a
// longer line too. The flag makes sure the public id was really drawn, as an empty screen would
// pass the search alone.
TEST_F(PanelTest, ShowsThePublicIdNeverThePlayerId) {
    const auto texts = h.draw().texts();
    bool shown = false;
    for (const auto& t : texts) {
        EXPECT_EQ(t.find("ID_tester"), std::string::npos) << t;
        if (t == "Public id: " + scores::publicId("ID_tester")) shown = true;
    }
    EXPECT_TRUE(shown);
}

TEST_F(PanelTest, NothingBehindItIsPressedAndATapOutsideOrTheCloseControlClosesIt) {
    const oLeaderboardMain& lb = *h.world->find<oLeaderboardMain>();
    const oTabReset& reset = *h.world->find<oTabReset>();
    // The page arrow lies under the panel; the reset control and the tab bar outside it.
    h.press(SettingsPanel::kLeft + 20, oLeaderboardMain::kArrowsY);
    h.step();
    h.press(720 - 60, oLeaderboardMain::kArrowsY);
    h.step();
    // Neither press at the arrows' height, one near the panel's left edge and one near the right
    // of the screen, has turned the page.
    EXPECT_EQ(lb.offset, 0);
    ASSERT_TRUE(panel());
    h.press(reset.x, reset.y); // outside: closes, and the reset is not armed
    h.step();
    EXPECT_FALSE(panel());
    EXPECT_FALSE(reset.armed);
    EXPECT_EQ(h.world->screen(), 8);

    // Both ways of closing start from a newly opened panel, and neither may change the screen.
    for (bool closeControl : {true, false}) {
        h.press(h.world->find<SettingsGear>()->x, h.world->find<SettingsGear>()->y);
        h.step();
        ASSERT_TRUE(panel());
        if (closeControl)
            h.press(SettingsPanel::kCloseX, SettingsPanel::kCloseY);
        else
            h.press(648, 1200); // the leaderboard tab, outside the panel: only closes it
        h.step();
        EXPECT_FALSE(panel()) << closeControl;
        EXPECT_EQ(h.world->screen(), 8);
    }
    h.press(reset.x, reset.y); // with the panel gone the controls answer again
    h.step();
    EXPECT_TRUE(reset.armed);
}

// Leaving the screen must take the panel along. The press on the egg then tests for anything
// invisible that still swallows presses, since the click count would not have gone down.
TEST_F(PanelTest, ItGoesWithTheScreen) {
    h.world->switchScreen(1);
    h.step();
    EXPECT_FALSE(panel());
    h.pressEgg(); // the egg answers: no overlay is left behind
    h.step();
    EXPECT_EQ(EggProgress::of(*h.world).eggclicksleft, 9);
}

} // namespace

namespace {

TEST_F(PanelTest, ExportPutsTheSaveOnTheClipboardAndInAFileAndSaysWhere) {
    Wallet::of(*h.world).gold = 4321; // not yet written: the export takes the run as it stands
    pressRow(SettingsPanel::kExportRow);
    ASSERT_TRUE(copies().clipboard);
    ASSERT_EQ(copies().files.size(), 1u);
    // The folder's map holds one entry, with the file name as key and its text as value; both
    // names are references into it.
    const auto& [name, text] = *copies().files.begin();
    EXPECT_EQ(text, *copies().clipboard);
    EXPECT_EQ(name, "clutch-save-20241004-120000.txt"); // the moment of the export, UTC
    EXPECT_TRUE(shows("Copied, and written to " + copies().folder + "/\n" + name));
    std::string error;
    const auto contents = readSaveText(text, error);
    ASSERT_TRUE(contents) << error;
    // Decoding the text gives the same contents as the files on the disk, so the exported run and
    // the saved one agree after the tap.
    EXPECT_EQ(*contents, readSaveFiles(h.disk));
    EXPECT_TRUE(panel());
}

// The two targets are independent: when one fails the other is still tried, and the line tells the
// outcome of both. The same panel stays open, so each tap must replace the line of the one before.
TEST_F(PanelTest, AnExportThatCannotCopyOrWriteSaysSo) {
    struct Case {
        bool clipboard, writes;
        const char* line;
    } cases[] = {{false, true, "No clipboard; written to "},
                 {true, false, "Copied; no file written: the disk is full"},
                 {false, false, "Not copied, no file written: the disk is full"}};
    for (const auto& c : cases) {
        copies().hasClipboard = c.clipboard;
        copies().failWrites = !c.writes;
        pressRow(SettingsPanel::kExportRow);
        // rfind with position 0 finds the text only at the very start, making this a prefix check;
        // the first case's line goes on with the file's place.
        EXPECT_EQ(panel()->status().rfind(c.line, 0), 0u) << panel()->status();
    }
}

TEST_F(PanelTest, ARefusedImportSaysWhyAndChangesNothing) {
    pressRow(SettingsPanel::kExportRow);
    std::string damaged = *copies().clipboard;
    // Changes one character in the middle to another base64 letter: A becomes B, anything else
    // becomes A. The text therefore always differs but still decodes as base64, so the refusal
    // must come from the damage check.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        std::optional<std::string> clipboard;
        const char* line;
    } cases[] = {
        {std::nullopt, "The clipboard holds no text"},
        {"hello", "This is not a saved game (not base64 text)"},
        {damaged, "This saved game is damaged"},
        {makeSaveText({std::string("[player]\nusername=\"Rex\"\npid=\"ID_7\"\nupgrades=[0,0,999]\n"),
                       std::string("[player]\ngold=1\n")}),
         "This saved game is damaged: persistent.ini: upgrades holds no value the game writes (element 2"}};
    // Taken after the export, which may itself write files, so that a difference later can come
    // only from the imports. The last case is well wrapped but holds 999 as the third upgrade,
    // which the message calls element 2, counting from 0.
    const auto files = h.disk.files;
    for (const auto& c : cases) {
        copies().clipboard = c.clipboard;
        pressRow(SettingsPanel::kImportRow);
        ASSERT_TRUE(panel());
        EXPECT_EQ(panel()->status().rfind(c.line, 0), 0u) << panel()->status();
        EXPECT_TRUE(shows(panel()->status()));
        EXPECT_FALSE(panel()->importArmed());
        EXPECT_EQ(h.disk.files, files); // no backup, no file touched
        EXPECT_EQ(h.world->screen(), 8);
    }
}

// Two amounts of gold tell the runs apart: 777 is in the exported text and 4567890 in the run that
// goes on. After the import the world must hold the first and the newest backup the second.
TEST_F(PanelTest, AnImportAsksForASecondTapThenReplacesTheRunAndStartsOver) {
    Wallet::of(*h.world).gold = 777;
    pressRow(SettingsPanel::kExportRow);
    Wallet::of(*h.world).gold = 4567890; // the run goes on after the export
    save(*h.world);
    const SaveContents before = readSaveFiles(h.disk);
    // Makes sure the later amount has reached the disk, as the backup check at the end looks for
    // the same text.
    ASSERT_NE(before.temporary->find("gold=4567890"), std::string::npos);

    pressRow(SettingsPanel::kImportRow);
    ASSERT_TRUE(panel()->importArmed());
    EXPECT_TRUE(shows("Tap again to replace your run"));
    EXPECT_TRUE(shows("Replace"));
    EXPECT_EQ(readSaveFiles(h.disk), before); // nothing replaced yet

    // Left alone, the control disarms as the reset control does.
    h.step(SettingsPanel::kArmedSteps + 1);
    EXPECT_FALSE(panel()->importArmed());
    EXPECT_TRUE(shows("Import"));
    EXPECT_EQ(Wallet::of(*h.world).gold, 4567890);

    pressRow(SettingsPanel::kImportRow);
    // The time-out has disarmed the control, so it takes two taps again: the one above arms it and
    // this one replaces the run.
    pressRow(SettingsPanel::kImportRow);
    h.step(5);
    EXPECT_FALSE(panel()); // the game started over
    EXPECT_EQ(h.world->screen(), 1);
    EXPECT_EQ(Wallet::of(*h.world).gold, 777);
    // The run it replaced, as it stood at the second tap, is the newest backup.
    const auto backups = backupNames(h.disk);
    ASSERT_FALSE(backups.empty());
    std::string error;
    // The front of the list is the newest backup, written as the same kind of text as an export,
    // so the same reader opens it.
    const auto kept = readSaveText(h.disk.files.at(backups.front()), error);
    ASSERT_TRUE(kept) << error;
    EXPECT_EQ(kept->persistent, before.persistent);
    ASSERT_TRUE(kept->temporary);
    // Only the gold is looked for here, because steps have run since `before` was read and other
    // values may have moved on.
    EXPECT_NE(kept->temporary->find("gold=4567890"), std::string::npos);
}

// The number of posts is taken before the first tap and compared after the second. As the time has
// run out in between, the second tap only arms the control again, so no request goes out and the
// account keeps its id.
TEST_F(PanelTest, ADeletionNotConfirmedInThreeSecondsAsksNothing) {
    const size_t posts = h.http.posts.size();
    pressRow(SettingsPanel::kAccountRow);
    EXPECT_TRUE(panel()->deleteArmed());
    EXPECT_TRUE(shows("Delete!"));
    h.step(SettingsPanel::kArmedSteps);
    EXPECT_FALSE(panel()->deleteArmed());
    EXPECT_EQ(panel()->status(), "");
    pressRow(SettingsPanel::kAccountRow); // a first tap again
    EXPECT_EQ(h.http.posts.size(), posts);
    EXPECT_EQ(Account::of(*h.world).pid, "ID_tester");
}

// Where the device vibrates: a press ticks and a hatch buzzes longer while vibration is on, and
// the panel has its row under the sound row; elsewhere neither.
TEST_F(PanelTest, VibrationWhereTheDeviceVibrates) {
    RecordingSound& sound = h.rig.sound<RecordingSound>();
    // The order matters: the round with vibration comes last, so the panel left open has the
    // additional row that the checks below measure and press.
    for (const bool vibrates : {false, true}) {
        sound.vibrates = vibrates;
        // The panel is reopened in each round so that it is built with the device's present
        // answer.
        h.press(SettingsPanel::kCloseX, SettingsPanel::kCloseY); // closed, and opened again
        h.step();
        h.press(h.world->find<SettingsGear>()->x, h.world->find<SettingsGear>()->y);
        h.step();
        ASSERT_TRUE(panel());
        EXPECT_EQ(panel()->hasVibrationRow(), vibrates);
        EXPECT_EQ(shows("Vibration"), vibrates);
    }
    EXPECT_LT(panel()->slotY(SettingsPanel::kSoundRow), panel()->slotY(SettingsPanel::kVibrationRow));
    EXPECT_LT(panel()->slotY(SettingsPanel::kVibrationRow), panel()->slotY(SettingsPanel::kMotionRow));
    // With the additional row the list is at its longest, so this is where the status line under
    // the last row could run into the info text.
    EXPECT_LT(panel()->slotY(SettingsPanel::kAccountRow) + SettingsPanel::kStatusBelow,
              SettingsPanel::kInfoY); // the line still fits
    h.press(SettingsPanel::kButtonX, panel()->slotY(SettingsPanel::kVibrationRow));
    h.step();
    EXPECT_FALSE(PlayerSettings::of(*h.world).vibration);
    SaveStore fromDisk(h.disk, nullptr);
    EXPECT_FALSE(loadPlayerSettings(fromDisk).vibration);
    h.press(SettingsPanel::kButtonX, panel()->slotY(SettingsPanel::kVibrationRow));
    h.step();
    EXPECT_TRUE(PlayerSettings::of(*h.world).vibration);

    h.world->switchScreen(1);
    h.step(5);
    // A buzz needs both the setting and the device. With one click left the press also hatches the
    // egg, so the press's buzz comes first and the hatch's follows in the same step; with five
    // left there is just the press's.
    struct Case {
        bool vibration, vibrates;
        int clicksLeft;
        std::vector<int> buzzes;
    } cases[] = {{true, true, 5, {kPressBuzzMs}},
                 {true, true, 1, {kPressBuzzMs, kHatchBuzzMs}},
                 {false, true, 5, {}},
                 {true, false, 5, {}}};
    for (const auto& c : cases) {
        // Set directly in the world, as the panel is gone on this screen and the file plays no
        // part here.
        PlayerSettings::of(*h.world).vibration = c.vibration;
        sound.vibrates = c.vibrates;
        sound.buzzes.clear();
        EggProgress::of(*h.world).eggclicksleft = c.clicksLeft;
        h.pressEgg();
        h.step();
        EXPECT_EQ(sound.buzzes, c.buzzes) << c.vibration << c.vibrates << c.clicksLeft;
    }
}

// As in a browser, whose clipboard and file picker answer a moment later: the import asks, and
// whatever comes back is checked as a pasted text is; a refused copy corrects the export's line.
TEST_F(PanelTest, AnswersThatComeLaterAreTakenAsThePanelGetsThem) {
    using K = ClipboardAndFolder::Answer::Kind;
    pressRow(SettingsPanel::kExportRow);
    // Kept as a valid save for the last case below, where it has to pass the same checks as a
    // pasted text.
    const std::string text = *copies().clipboard;
    // The export has already reported its copy when this answer arrives, so the next step has to
    // correct the line while still naming the written file.
    copies().answers = {{K::NotCopied, {}}};
    h.step();
    EXPECT_EQ(panel()->status().rfind("No clipboard; written to " + copies().folder, 0), 0u)
        << panel()->status();

    copies().later = true;
    // With no answer yet the panel goes on asking. The case that arms the import stands last,
    // because another tap after it would replace the run instead of asking again.
    struct Case {
        std::vector<ClipboardAndFolder::Answer> answers;
        const char* line;
        bool armed;
    } cases[] = {{{}, "Choose the save's file, or paste it from the clipboard", false},
                 {{{K::NoText, {}}}, "No save was chosen", false},
                 {{{K::Text, "hello"}}, "This is not a saved game", false},
                 {{{K::Text, text}}, "Tap again to replace your run", true}};
    for (const auto& c : cases) {
        pressRow(SettingsPanel::kImportRow);
        copies().answers = c.answers;
        h.step();
        ASSERT_TRUE(panel());
        EXPECT_EQ(panel()->status().rfind(c.line, 0), 0u) << panel()->status();
        EXPECT_EQ(panel()->importArmed(), c.armed) << c.line;
    }
    // One request for each of the four taps; the answers themselves cause none.
    EXPECT_EQ(copies().asked, 4);
}

} // namespace

namespace {

// The game's own copies: the file lands in the data folder with the text the command line
// writes, and is named the way a player finds it again.
TEST(OwnClipboardAndFolder, WritesTheFileInTheDataFolderAndNamesItFromHome) {
    TempDir tmp("copies");
    // Copied into a string before the loop sets HOME, since the pointer from getenv may not
    // survive that. It is put back after the loop because the variable belongs to the whole test
    // process.
    const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The home folder is shortened to ~ only where it is a real parent, with or without a closing
    // slash. "/da" is a prefix of "/data" as text but not a folder above it, so the full path is
    // shown, as it is for a home of "/".
    struct Case {
        std::string home, shownFolder;
    } cases[] = {{tmp.path.string(), "~/data"},
                 {tmp.path.string() + "/", "~/data"},
                 {tmp.path.string() + "/da", (tmp.path / "data").string()}, // a name that only starts alike
                 {"/", (tmp.path / "data").string()}};
    for (const auto& c : cases) {
        ::setenv("HOME", c.home.c_str(), 1);
        OwnClipboardAndFolder copies(tmp.path / "data");
        std::filesystem::create_directories(tmp.path / "data");
        std::string why;
        EXPECT_EQ(copies.writeFile("clutch-save-x.txt", "TEXT", why), c.shownFolder + "/clutch-save-x.txt")
            << c.home;
        std::ifstream in(tmp.path / "data" / "clutch-save-x.txt");
        std::stringstream got;
        got << in.rdbuf();
        // writeFile ends the file with a newline that the text passed in does not have.
        EXPECT_EQ(got.str(), "TEXT\n");
    }
    ::setenv("HOME", saved.c_str(), 1);

    // An ordinary file where the folder should be makes the write fail. The failure comes back as
    // an empty name with the reason in `why`, not as an exception.
    std::ofstream(tmp.path / "a-file") << "not a folder";
    OwnClipboardAndFolder copies(tmp.path / "a-file");
    std::string why;
    EXPECT_EQ(copies.writeFile("clutch-save-x.txt", "TEXT", why), "");
    EXPECT_FALSE(why.empty());
    // A run without a window keeps a clipboard of its own.
    EXPECT_FALSE(copies.paste());
    // The paste before this finds nothing, so the text pasted below can come only from this copy.
    EXPECT_TRUE(copies.copy("TEXT"));
    EXPECT_EQ(copies.paste(), "TEXT");
}

} // namespace
