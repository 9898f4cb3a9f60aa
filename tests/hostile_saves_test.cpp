// Save files that were damaged, hand-edited or grown out of shape: each keeps what can be
// read, reads the rest as a new game would, and leaves a copy of itself as it was.
#include "achievements/Achievements.h"
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/GameState.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"
#include "stats/Upgrades.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace clutch;

namespace {

// Most of the code is a table of damaged save texts and one loop that runs each of them through a
// load on an in-memory disk. A case's own check inspects the loaded state, the log and the store.
// The loop then compares each set-aside copy with the input, saves, and loads the written files
// again in a fresh store, which must log nothing and give the same values. Two further tests stand
// apart: one pushes the arithmetic and the writer past the range of a double, the other uses a
// real folder with a directory and a symbolic link where the files should be.
constexpr double kMax = std::numeric_limits<double>::max();

// Loaded lists are compared whole, so expected ones are filled with zeros: {1, 2} becomes 1, 2 and
// 29 zeros. The std::max is there because a plain resize to 31 would cut a longer list.
std::vector<double> padded(std::vector<double> v) {
    v.resize(std::max<size_t>(v.size(), 31), 0);
    return v;
}

bool logged(const DebugLog& log, const std::string& part) {
    for (const auto& line : log.lines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// The store is built from the disk and the log, so both must stay declared before it: members are
// constructed in the order of declaration.
struct Loaded {
    MemoryDisk disk;
    DebugLog log;
    SaveStore store{disk, &log};
    GameState gs;
    size_t damagedCopies() const {
        size_t n = 0;
        for (const auto& [name, data] : disk.files) n += name.find(".damaged") != std::string::npos;
        return n;
    }
};

// The check runs right after the load, before anything is saved, so it sees what the load itself
// made of the files.
struct Case {
    const char* what;
    std::string persistent, temporary; // "-": no such file
    std::function<void(Loaded&)> check;
    size_t damagedCopies; // copies left next to the files
};

// Ends with a line break inside [player], so a case can append another key, as the one with
// achievements does.
const std::string kAccount = "[player]\nusername=\"Rex\"\npid=\"ID_7\"\ngems=350\nbones=4\nupgrades=[3,2]\n";
const std::string kRun = "[player]\ngold=900\neggclicks=40\neggclicksleft=12\ndinolist=[1,2,3]\n";

// The last number tells two kinds of trouble apart. A readable number that is merely out of range
// or not finite leaves no copy; text that is broken leaves one for each file it is found in.
const Case kCases[] = {
    {"a stored inf or nan is no number", kAccount, "[player]\ngold=inf\neggclicks=nan\neggclicksleft=-inf\n",
     [](Loaded& l) {
         // All three fall back to a new game's amounts, as if the keys were not there.
         EXPECT_EQ(l.gs.gold, 100);
         EXPECT_EQ(l.gs.eggclicks, 10);
         EXPECT_EQ(l.gs.eggclicksleft, 10);
     },
     0},
    {"the largest number is kept", kAccount, "[player]\ngold=1.7976931348623157e308\neggclicks=1.7e308\n",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, kMax);
         EXPECT_EQ(l.gs.eggclicks, 1.7e308);
     },
     0},
    {"a line that is not INI costs only that line", kAccount, "[player]\ngold=900\noops\neggclicks=40\n",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, 900);
         EXPECT_EQ(l.gs.eggclicks, 40);
         // Lines are counted from 1 with the section header included: [player], gold, then oops.
         EXPECT_TRUE(logged(l.log, "line 3: not INI"));
     },
     1},
    {"a byte that is not UTF-8 is replaced, the name kept",
     "[player]\nusername=\"R\xff"
     "x\"\npid=\"ID_7\"\ngems=350\nupgrades=[3,2]\n",
     kRun,
     [](Loaded& l) {
         EXPECT_EQ(l.gs.username, "R\uFFFDx"); // no new name asked for, so no new id
         EXPECT_EQ(l.gs.pid, "ID_7");
         EXPECT_EQ(l.gs.gems, 350);
         // Upgrades are not part of the GameState; they are read from the store, which must still
         // answer after the load has mended the file.
         EXPECT_EQ(load_upgrade(l.store, 0), 3);
         EXPECT_TRUE(logged(l.log, "line 2: bytes that are not text, replaced"));
     },
     1},
    {"a bad list element reads as 0", kAccount, "[player]\ndinolist=[1,2,\"x\",4,null,[5]]\n",
     [](Loaded& l) {
         // A bad element keeps its place as 0, so the good 4 stays at index 3 instead of sliding
         // down to index 2.
         EXPECT_EQ(l.gs.dinolist, padded({1, 2, 0, 4, 0, 0}));
     },
     1},
    {"a bad achievement row reads as zeros", kAccount + "achievements=[[1,150],[2],\"x\",[1,3]]\n", kRun,
     [](Loaded& l) {
         const auto t = load_achievements(l.store);
         EXPECT_EQ(t[0], (TableRow{1, 150}));
         // A row with one number is too short and reads as zeros, not as {2, 0}. The row after the
         // bad ones keeps its index.
         EXPECT_EQ(t[1], (TableRow{0, 0}));
         EXPECT_EQ(t[2], (TableRow{0, 0}));
         EXPECT_EQ(t[3], (TableRow{1, 3}));
     },
     1},
    {"a list cut short keeps the elements before the cut", kAccount, "[player]\ngold=900\ndinolist=[1,2\n",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, 900);
         EXPECT_EQ(l.gs.dinolist, padded({1, 2}));
     },
     1},
    {"an unquoted bad token is one bad element", kAccount,
     std::string("[player]\ngold=900\ndinolist=[zz,6,,1e309,4\0,7]\n", 46),
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, 900);
         // In order: zz is no number, 6 is good, nothing stands between the two commas, 1e309
         // overflows a double, the 4 is spoilt by the zero byte behind it, and 7 is good. That
         // zero byte is why the text is built with an explicit length of 46; without it the string
         // would end there.
         EXPECT_EQ(l.gs.dinolist, padded({0, 6, 0, 0, 0, 7}));
     },
     1},
    {"negative amounts read as a new game's", "[player]\ngems=-5\nbones=-1\n",
     "[player]\ngold=-3\neggclicks=-500\neggclicksleft=-1\n",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gems, 200);
         EXPECT_EQ(l.gs.bones, 0);
         EXPECT_EQ(l.gs.gold, 100);
         EXPECT_EQ(l.gs.eggclicks, 10);
         EXPECT_EQ(l.gs.eggclicksleft, 10);
     },
     0},
    {"levels are kept between 0 and their maximum", "[player]\nupgrades=[1e300,-1,20,7.5]\n", kRun,
     [](Loaded& l) {
         // 1e300 and 20 are cut to the cards' maximum and -1 is raised to 0.
         EXPECT_EQ(load_upgrade(l.store, 0), upgradeCard(0)->maxLevel);
         EXPECT_EQ(load_upgrade(l.store, 1), 0);
         EXPECT_EQ(load_upgrade(l.store, 2), upgradeCard(2)->maxLevel);
         EXPECT_EQ(load_upgrade_levels(l.store)[2], upgradeCard(2)->maxLevel);
         EXPECT_EQ(load_upgrade(l.store, 3), 7.5); // below the maximum a level stands as stored
     },
     0},
    {"counts are capped at 2^53 and never negative", "[player]\ndinoprestige=[1e300,-2,3]\n",
     "[player]\ndinolist=[9007199254740993e3,5]\n",
     [](Loaded& l) {
         // Above 2^53 a double can no longer tell every whole number from the next, so adding one
         // could change nothing.
         EXPECT_EQ(l.gs.dinoprestige, padded({kLargestCount, 0, 3}));
         EXPECT_EQ(l.gs.dinolist, padded({kLargestCount, 5}));
     },
     0},
    {"CRLF line ends", "[player]\r\nusername=\"Rex\"\r\ngems=350\r\n", "[player]\r\ngold=900\r\n",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.username, "Rex");
         EXPECT_EQ(l.gs.gems, 350);
         EXPECT_EQ(l.gs.gold, 900);
     },
     0},
    {"a byte order mark", "\xEF\xBB\xBF" + kAccount, "\xEF\xBB\xBF" + kRun,
     [](Loaded& l) {
         // The mark stands directly before [player]; taken as part of that line, it would hide the
         // section header and with it the keys below.
         EXPECT_EQ(l.gs.username, "Rex");
         EXPECT_EQ(l.gs.gold, 900);
     },
     0},
    {"empty files are damage, kept aside", "", "",
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, 100);
         EXPECT_EQ(l.gs.gems, 200);
         EXPECT_TRUE(logged(l.log, "holds nothing"));
         EXPECT_EQ(l.store.found("persistent.ini"), SaveStore::Found::SetAside);
     },
     2},
    {"a file with nothing readable is set aside whole", kAccount,
     std::string("\x01\x02\x03\nnot ini\n\0", 13),
     [](Loaded& l) {
         EXPECT_EQ(l.gs.gold, 100);
         // Damage in one file does not cost the other: the account still loads in full.
         EXPECT_EQ(l.gs.username, "Rex");
         EXPECT_EQ(l.disk.files.count("temporary.ini"), 0u);
         EXPECT_EQ(l.store.found("temporary.ini"), SaveStore::Found::SetAside);
     },
     1},
    {"a file larger than any save is set aside whole", kAccount,
     "[player]\ngold=5\ndinolist=[" + std::string(1 << 20, '0') + "]\n",
     [](Loaded& l) {
         // The text is over a mebibyte because of its 2^20 zeros. The gold=5 before the long list
         // is well formed, yet it is not read either: the file is refused as a whole.
         EXPECT_EQ(l.gs.gold, 100);
         EXPECT_EQ(l.store.found("temporary.ini"), SaveStore::Found::SetAside);
     },
     1},
};

TEST(HostileSaves, EachKeepsWhatCanBeRead) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        if (c.persistent != "-") l.disk.files["persistent.ini"] = c.persistent;
        if (c.temporary != "-") l.disk.files["temporary.ini"] = c.temporary;
        // Taken before the load, because the load itself changes the disk by setting files aside.
        const auto before = l.disk.files;
        startupLoad(l.store, l.gs);
        c.check(l);
        EXPECT_EQ(l.damagedCopies(), c.damagedCopies);
        // A copy is the file exactly as it was.
        for (const auto& [name, data] : l.disk.files) {
            const auto dot = name.find(".damaged");
            if (dot != std::string::npos) {
                // Cutting the name at ".damaged" gives the original's name. at() throws if no such
                // file was put in, so a copy of anything else fails the test too.
                EXPECT_EQ(data, before.at(name.substr(0, dot))) << name;
            }
        }
        // What was read is what the next start reads: the mended files hold no damage.
        save(l.store, l.gs);
        l.store.flush(true);
        Loaded again;
        // Only the two live files are carried over, so the copies set aside cannot influence the
        // second load.
        for (const char* n : {"persistent.ini", "temporary.ini"})
            if (l.disk.files.count(n)) again.disk.files[n] = l.disk.files[n];
        startupLoad(again.store, again.gs);
        // The message's lines()[0] is evaluated only when the expectation fails, that is, when
        // there is a first line.
        EXPECT_TRUE(again.log.lines().empty()) << again.log.lines()[0];
        // The comparison lets gold come back rounded up; with the table's whole amounts both sides
        // are the same number.
        EXPECT_EQ(again.gs.gold, std::ceil(l.gs.gold));
        EXPECT_EQ(again.gs.username, l.gs.username);
        EXPECT_EQ(again.gs.dinolist, l.gs.dinolist);
        EXPECT_EQ(again.gs.eggclicks, l.gs.eggclicks);
    }
}

TEST(HostileSaves, OverflowSaturatesAndIsStoredAsTheLargestNumber) {
    GameState gs;
    gs.gold = 1.7e308;
    addSaturating(gs.gold, 1.7e308);
    // The plain sum of 3.4e308 would be infinity.
    EXPECT_EQ(gs.gold, kMax);
    addSaturating(gs.gold, -std::numeric_limits<double>::infinity()); // inf - max is -inf: the floor
    EXPECT_EQ(gs.gold, -kMax);
    gs.gold = kMax;
    addSaturating(gs.gold, std::numeric_limits<double>::quiet_NaN());
    // Adding NaN leaves the amount alone; with ordinary addition it would turn into NaN and stay
    // so through every later sum.
    EXPECT_EQ(gs.gold, kMax);

    MemoryDisk disk;
    SaveStore store(disk, nullptr);
    gs.gold = std::numeric_limits<double>::infinity(); // even a value that got past the arithmetic
    gs.gems = std::numeric_limits<double>::quiet_NaN();
    save(store, gs);
    EXPECT_NE(disk.files["temporary.ini"].find("gold=1.7976931348623157e+308"), std::string::npos);
    // With the key left out, the next load takes a new game's gems.
    EXPECT_EQ(disk.files["persistent.ini"].find("gems="), std::string::npos); // NaN writes nothing
    SaveStore again(disk, nullptr);
    GameState back;
    startupLoad(again, back);
    EXPECT_EQ(back.gold, kMax);
}

TEST(HostileSaves, FolderOddities) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("clutch-hostile-" + std::to_string(::getpid()));
    // The process id keeps runs side by side apart, but ids are reused, so an earlier run's
    // leftovers are cleared first.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "save" / "temporary.ini"); // a folder where a file should be
    std::filesystem::create_directories(dir / "elsewhere");
    std::ofstream(dir / "elsewhere" / "p.ini") << kAccount;
    // The link leads to a perfectly readable account, so the empty username below can only mean
    // that it was not followed.
    std::filesystem::create_symlink(dir / "elsewhere" / "p.ini", dir / "save" / "persistent.ini");
    {
        FolderDisk disk(dir / "save");
        DebugLog log;
        SaveStore store(disk, &log);
        GameState gs;
        startupLoad(store, gs);
        // A link out of the folder and a folder are damage: moved aside, never followed.
        EXPECT_EQ(gs.username, "");
        EXPECT_EQ(gs.gold, 100);
        EXPECT_EQ(store.found("persistent.ini"), SaveStore::Found::SetAside);
        EXPECT_EQ(store.found("temporary.ini"), SaveStore::Found::SetAside);
        // Neither the linked account's 350 nor a new game's 200, so finding 999 at the end proves
        // that this save was written.
        gs.gems = 999;
        save(store, gs);
    }
    // The files were written in the save folder; the file elsewhere is untouched.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "save" / "temporary.ini"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "save" / "persistent.ini"));
    std::ifstream elsewhere(dir / "elsewhere" / "p.ini");
    // Had the save been written through the link, this text would have changed.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(elsewhere), {}), kAccount);
    FolderDisk disk(dir / "save");
    SaveStore store(disk, nullptr);
    EXPECT_EQ(store.file("persistent.ini").number("player", "gems", 0), 999);
    std::filesystem::remove_all(dir);
}

} // namespace
