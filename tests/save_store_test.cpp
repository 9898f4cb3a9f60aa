// The save store: parsing once, reading back exactly, atomic replace, damaged files.
#include "platform/DebugLog.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace clutch;

namespace {

// Gives each test its own disk in memory, log and store. Members are built in the order declared
// and `store` refers to the other two, so it has to stay last. Tests put texts straight into
// `disk.files` before they first ask the store for that file, because the store parses a file once
// and then answers from memory. To check what was really written, they copy the files to a second
// disk and open a new store on it.
struct MemoryStore : ::testing::Test {
    MemoryDisk disk;
    DebugLog log;
    SaveStore store{disk, &log};
};

TEST_F(MemoryStore, NumbersReadBackExactly) {
    // The values are picked for where printing and parsing lose something: 0.1 and 1.0 / 3.0 have
    // no exact binary form and need enough digits, -0.0 needs its sign, and the last two are the
    // largest and the smallest positive double.
    const double values[] = {0,
                             1,
                             -1,
                             22.5,
                             0.1,
                             1.0 / 3.0,
                             1e21,
                             5020.02,
                             20000.123456789012,
                             -0.0,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min()};
    IniFile& f = store.file("a.ini");
    int i = 0;
    for (double v : values) f.setNumber("s", "k" + std::to_string(i++), v);
    store.flush();

    MemoryDisk copy;
    // Copying only the files leaves the parsed values behind, so the second store must get each
    // number from its text.
    copy.files = disk.files;
    SaveStore again(copy, nullptr);
    i = 0;
    for (double v : values) {
        // The fallback 12345 is none of the stored values, so a key that was lost cannot pass for
        // one that was read.
        const double back = again.file("a.ini").number("s", "k" + std::to_string(i++), 12345);
        EXPECT_EQ(back, v);
        // -0.0 == 0.0 is true, so the comparison above would miss a lost sign.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
}

TEST_F(MemoryStore, TextKeepsBlanksQuotesAndLineBreaks) {
    // Each name holds something a line-based key=value format could trip over: outer blanks that
    // trimming would eat, the quotes that delimit a text, "=" and ";", and a line break that would
    // split the entry in two if written as it is.
    const std::string names[] = {
        "Rex", "   ", " lead", "trail ", "\"quoted\"", "a=b;c", "two\nlines", "Ünïcödé 🦖", ""};
    int i = 0;
    for (const auto& n : names) store.file("a.ini").setText("player", "n" + std::to_string(i++), n);
    store.flush();
    MemoryDisk copy;
    copy.files = disk.files;
    SaveStore again(copy, nullptr);
    i = 0;
    for (const auto& n : names) EXPECT_EQ(again.file("a.ini").text("player", "n" + std::to_string(i++)), n);
}

TEST_F(MemoryStore, WrongValuesReadAsAbsent) {
    // Placed before the first `store.file`, which is when the text is parsed. 1e999 is written
    // like a number but is beyond the range of a double, so it counts as absent like "nan" and
    // "inf" do.
    disk.files["a.ini"] = "[player]\ngold=lots\ngems=nan\nbones=inf\neggclicks=1e999\nok=42\nhand=Rex\n";
    const IniFile& f = store.file("a.ini");
    EXPECT_EQ(f.number("player", "gold", 100), 100);
    EXPECT_EQ(f.number("player", "gems", 200), 200);
    EXPECT_EQ(f.number("player", "bones", 0), 0);
    EXPECT_EQ(f.number("player", "eggclicks", 10), 10);
    EXPECT_EQ(f.number("player", "ok", 0), 42);
    EXPECT_EQ(f.number("player", "missing", 7), 7);
    EXPECT_EQ(f.text("player", "hand"), "Rex"); // an unquoted hand-written text reads as it stands
    // A value of the wrong kind is passed over silently. The log is for a file that could not be
    // read or written.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MemoryStore, OneWritePerChangedFileAtFlush) {
    IniFile& f = store.file("a.ini");
    // Ten changes are gathered in memory and cost one write at the flush. The last value is 9,
    // which is why setting 9 again further down leaves the file unchanged.
    for (int i = 0; i < 10; ++i) f.setNumber("s", "k", i);
    store.file("b.ini"); // read, never changed
    store.flush();
    EXPECT_EQ(disk.writes, 1);
    store.flush();
    EXPECT_EQ(disk.writes, 1); // nothing changed since
    f.setNumber("s", "k", 9);  // the same value is no change
    store.flush();
    EXPECT_EQ(disk.writes, 1);
}

TEST_F(MemoryStore, NothingReadableIsKeptAsideAndReadsEmpty) {
    // The length is given because a C string would end at the first NUL: "[player]\n" has 9
    // characters, and 3 NULs make 12. The other cases are a line without "=" and bytes that are
    // not valid UTF-8.
    const std::string cases[] = {std::string("[player]\n\0\0\0", 12), "[player]\nthis is not ini\n",
                                 "[player]\n\xff\xfe\n"};
    for (const auto& data : cases) {
        // A disk and a log for each case, as the checks count log lines and expect no .damaged
        // file from the case before.
        MemoryDisk d;
        DebugLog l;
        d.files["persistent.ini"] = data;
        SaveStore s(d, &l);
        EXPECT_FALSE(s.file("persistent.ini").has("player", "gold"));
        ASSERT_EQ(l.lines().size(), 1u);
        EXPECT_NE(l.lines()[0].find("kept as persistent.ini.damaged"), std::string::npos);
        // The file is moved and not copied: its old name is free, so a later save cannot overwrite
        // the only copy of the damaged text.
        EXPECT_EQ(d.files.count("persistent.ini"), 0u);
        EXPECT_EQ(d.files["persistent.ini.damaged"], data);
        // Written again only after it was kept aside.
        s.file("persistent.ini").setNumber("player", "gems", 3);
        s.flush();
        EXPECT_EQ(d.files["persistent.ini.damaged"], data);
        EXPECT_NE(d.files["persistent.ini"].find("gems=3"), std::string::npos);
    }
}

TEST_F(MemoryStore, DecodedListsAreKeptUntilTheKeyChanges) {
    IniFile& f = store.file("a.ini");
    f.setRaw("s", "l", "[1,2]");
    // The address is kept to tell a held list from one decoded again; comparing the contents could
    // not show the difference. The reference is to the store's own list, so it should not be
    // relied on after the key changes.
    const std::vector<double>* first = &f.list("s", "l");
    EXPECT_EQ(*first, (std::vector<double>{1, 2}));
    EXPECT_EQ(&f.list("s", "l"), first); // not decoded again
    f.setList("s", "l", {3});
    EXPECT_EQ(f.list("s", "l"), std::vector<double>{3});
    EXPECT_EQ(f.raw("s", "l"), "[3]");
    // Text that is no list must replace the decoded one as well. If the held list outlived the
    // change, this would still return {3}.
    f.setRaw("s", "l", "oops");
    EXPECT_TRUE(f.list("s", "l").empty());
}

// A changed list or table is written as encoding it whole would write it, however its
// entries change: at the start, in the middle, at the end, several apart, to -0 and back, to
// another length, after a text set by hand (only the changed entries are encoded again).
TEST_F(MemoryStore, ChangedListsAndTablesReadAsTheirWholeEncoding) {
    IniFile& f = store.file("a.ini");
    // The starting values include a fraction, a number large enough for an exponent and zeros, so
    // the encoded entries differ in length and a change shifts the text behind it.
    std::vector<double> list = {1, 2.5, 3, 1e20, 0, 7};
    std::vector<TableRow> table = {{1, 0}, {2, 0.5}, {0, 0}, {1e6, 3}, {4, 4}};
    f.setList("s", "l", list);
    f.setTable("s", "t", table);
    // The changes run in this order on the same list and table, each starting from what the one
    // before left. Moving or removing one therefore changes what the later ones test, such as
    // "back from -0", which needs "to -0" before it.
    const struct Change {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"the first", [&] { list[0] = 11, table[0][0] = 12; }},
        {"the last", [&] { list[5] = 0.1, table[4][1] = 123456789; }},
        {"a middle one", [&] { list[2] = -4, table[2][0] = 2.0 / 3; }},
        {"two apart", [&] { list[1] = 9, list[4] = 10, table[1][1] = 9, table[3][0] = 10; }},
        {"to -0", [&] { list[3] = -0.0, table[2][1] = -0.0, table[4][0] = -0.0; }},
        // (A table's -0 that becomes 0 is no change: the same number.)
        {"back from -0", [&] { list[3] = 0; }},
        {"every one",
         [&] {
             // The list changes in each entry, the table in the second number of each row.
             for (auto& v : list) v += 1;
             for (auto& r : table) r[1] += 1;
         }},
        {"nothing", [] {}},
        {"the length",
         [&] {
             // With another length, the entries can no longer be matched one to one with those
             // already encoded.
             list.push_back(5), table.push_back({5, 5});
         }},
        {"one after a text set by hand",
         [&] {
             // The text has a blank that encoding would not write. Reading the list afterwards
             // makes the store hold it decoded next to that text, and the changed entry then has
             // to give the same "[7,80]" as a full encoding, with the blank gone.
             f.setRaw("s", "l", "[7, 8]");
             list = {7, 8};
             f.list("s", "l");
             list[1] = 80;
         }},
    };
    for (const auto& c : changes) {
        c.apply();
        f.setList("s", "l", list);
        f.setTable("s", "t", table);
        // The expected text is encoded from scratch here, so it does not depend on anything the
        // store kept from earlier changes.
        EXPECT_EQ(f.raw("s", "l"), encodeList(list)) << c.what;
        EXPECT_EQ(f.raw("s", "t"), encodeTable(table)) << c.what;
        // The decoded side is checked as well, since the text could be right while the held list
        // is still the old one.
        EXPECT_EQ(f.list("s", "l"), list) << c.what;
        EXPECT_EQ(f.table("s", "t"), table) << c.what;
    }
}

// A table read as it stands keeps the text of the rows after the last changed one.
TEST_F(MemoryStore, AReadTableKeepsTheTextOfTheRowsAfterTheLastChange) {
    IniFile& f = store.file("a.ini");
    f.setRaw("s", "t", "[[1, 2], [3.0,4],[5,6]]");
    // `auto` makes a copy, so editing it leaves the store's own table alone and `setTable` still
    // has the old rows to compare with.
    auto table = f.table("s", "t");
    table[0][0] = 10;
    f.setTable("s", "t", table);
    // Row 0 is encoded anew and loses its blank. The rows after it stay as they were typed, with
    // the blank before the second row and "3.0" intact.
    EXPECT_EQ(f.raw("s", "t"), "[[10,2], [3.0,4],[5,6]]");
    table[2][1] = 60;
    f.setTable("s", "t", table);
    // Now the last row has changed, so no row lies after it to be kept, and the whole text is in
    // encoded form: the blank is gone and "3.0" has become "3".
    EXPECT_EQ(f.raw("s", "t"), "[[10,2],[3,4],[5,60]]");
}

// Changing some rows writes what changing them in the whole table writes, from any text the
// table was read from or set as: encoded, as read by hand, with -0s, none; however the rows
// change: the first, the last, one in the middle, to -0 and back, nothing, past the end.
TEST_F(MemoryStore, ChangedRowsReadAsTheWholeTableChanged) {
    // The same table encoded and typed by hand, one with -0s, one with a single row so that later
    // changes reach beyond its end, and nullptr for a key that does not exist.
    const char* starts[] = {"[[1,0],[2,0.5],[0,0],[1000000,3],[4,4]]",
                            "[[1, 0], [2.0,0.5],[0,0],  [1e6,3],[4,4]]", "[[-0,0],[2,-0],[0,0],[1,3],[4,4]]",
                            "[[1,2]]", nullptr};
    // `rows` replaces the table's rows from index `first` on. The changes build on each other, so
    // "back from -0" and "the same again" depend on the entries before them.
    const struct Change {
        const char* what;
        std::size_t first;
        std::vector<TableRow> rows;
    } changes[] = {
        {"the first", 0, {{12, 0}}},
        {"the last", 4, {{4, 123456789}}},
        {"a middle one", 2, {{2.0 / 3, 0}}},
        {"three, the middle one the same", 1, {{9, 9}, {2.0 / 3, 0}, {10, 3}}},
        {"to -0", 2, {{-0.0, -0.0}}},
        {"back from -0", 2, {{0, 0}}},
        {"the same again", 1, {{9, 9}}},
        {"nothing", 3, {}},
        {"past the end", 4, {{5, 5}, {6, 6}}},
        {"one changed, the next from -0 to 0", 1, {{1, 1}, {0, 0}}},
        {"one after that", 0, {{8, 8}}},
        {"one past the row of -0", 3, {{2, 2}}},
    };
    for (const char* start : starts) {
        // `whole` is the yardstick: it is changed by setting the full table, a path the test above
        // compares with the plain encoding.
        IniFile& whole = store.file("whole.ini");
        IniFile& rows = store.file("rows.ini");
        IniFile& unread = store.file("unread.ini"); // changed as `rows` is, read at the end only
        // The three files live on from one start to the next, so the key has to be set or erased
        // in each of them before the changes begin.
        for (IniFile* f : {&whole, &rows, &unread})
            if (start)
                f->setRaw("s", "t", start);
            else
                f->erase("s", "t");
        for (const auto& c : changes) {
            std::vector<TableRow> table = whole.table("s", "t");
            // Rows between the old end and `first` are filled with zeros. From "[[1,2]]", changing
            // row 4 gives five rows, with rows 1 to 3 as {0, 0}. `setTableRows` has to grow the
            // table in the same way by itself.
            if (table.size() < c.first + c.rows.size()) table.resize(c.first + c.rows.size(), TableRow{});
            std::copy(c.rows.begin(), c.rows.end(), table.begin() + static_cast<long>(c.first));
            whole.setTable("s", "t", table);
            rows.setTableRows("s", "t", c.first, c.rows);
            // Nothing reads this file between the changes, so they pile up. Reading `rows` each
            // time could hide a mistake that shows only when several changes are still waiting to
            // be encoded.
            unread.setTableRows("s", "t", c.first, c.rows);
            const std::string from = start ? start : "none";
            EXPECT_EQ(rows.raw("s", "t"), whole.raw("s", "t")) << c.what << " from " << from;
            EXPECT_EQ(rows.table("s", "t"), whole.table("s", "t")) << c.what << " from " << from;
        }
        // The whole file's text is compared, which is the form that reaches the disk.
        EXPECT_EQ(unread.serialize(), whole.serialize()) << (start ? start : "none");
    }
}

TEST_F(MemoryStore, FailedWriteIsLoggedOnceToldAndRetried) {
    store.file("a.ini").setNumber("s", "k", 1);
    disk.failWrites = true;
    // Long enough for several retries to come round and fail, so a log line per attempt would show
    // in the count below.
    for (int i = 0; i < 10 * SaveStore::kRetryFlushes; ++i) {
        store.file("a.ini").setNumber("s", "k", i); // play goes on while the disk refuses
        store.flush();
    }
    EXPECT_EQ(log.lines().size(), 1u); // one line, however long it fails
    EXPECT_EQ(store.notice(), "Can't save: writes are failing");
    // A failed write must leave the file marked as changed; otherwise no later flush would try it
    // again.
    EXPECT_TRUE(store.file("a.ini").dirty());
    disk.failWrites = false;
    int flushes = 0;
    // While writes fail, not each flush tries the disk. The loop allows one full wait between
    // attempts, and the bound stops it if no retry comes.
    while (store.file("a.ini").dirty() && flushes < SaveStore::kRetryFlushes) {
        store.flush();
        ++flushes;
    }
    EXPECT_FALSE(store.file("a.ini").dirty()); // within a retry's wait
    // The file gets the newest value, 10 * kRetryFlushes - 1, and not the one held when writing
    // first failed.
    EXPECT_EQ(disk.files["a.ini"], "[s]\nk=" + std::to_string(10 * SaveStore::kRetryFlushes - 1) + "\n");
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(store.notice(), "Your game is saved again");
}

TEST_F(MemoryStore, RemoveEmptiesTheFileInMemoryToo) {
    store.file("a.ini").setNumber("s", "k", 1);
    store.flush();
    store.remove("a.ini", true);
    EXPECT_EQ(disk.files.count("a.ini"), 0u);
    EXPECT_FALSE(store.file("a.ini").has("s", "k"));
    // Emptying the file in memory must not count as a change to save, or this flush would bring
    // the removed file back without any keys.
    store.flush();
    EXPECT_EQ(disk.files.count("a.ini"), 0u); // an emptied file is not written back by itself
}

TEST(FolderStore, AtomicReplaceLeavesNoTemporaryFile) {
    // The process id keeps test runs that go on at the same time out of each other's folder. A
    // leftover from an earlier process with the same id is cleared on the next line.
    auto dir = std::filesystem::temp_directory_path() / ("clutch-store-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        // The inner block ends this disk and store before the folder is opened again, so the name
        // read below comes from the file.
        FolderDisk disk(dir);
        SaveStore store(disk, nullptr);
        store.file("persistent.ini").setText("player", "username", "Rex");
        store.flush(true);
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "persistent.ini"));
    EXPECT_FALSE(std::filesystem::exists(dir / "persistent.ini.tmp"));
    FolderDisk disk(dir);
    SaveStore store(disk, nullptr);
    EXPECT_EQ(store.file("persistent.ini").text("player", "username"), "Rex");
    std::filesystem::remove_all(dir);
}

TEST(ListSerializer, RoundTripsAndRejectsWhatIsNotAList) {
    std::vector<double> list{0, 1, 2.5, 1e300};
    EXPECT_EQ(decodeList(encodeList(list)), list);
    EXPECT_EQ(decodeList("[]"), std::vector<double>{});
    // All but the first and the fourth are complete JSON, yet none is a list at the top level. The
    // last one is a text that merely contains a list.
    for (const char* bad : {"", "7", "{}", "[1,", "null", "\"[1]\""})
        EXPECT_FALSE(decodeList(bad).has_value()) << bad;
    size_t bad = 0;
    // A bad element becomes 0 and is not dropped, because an entry's index has a meaning: the 3
    // must stay at index 5. The five counted are "a", [2], true, null and {}.
    EXPECT_EQ(decodeList("[1,\"a\",[2],true,null,3,{}]", &bad), (std::vector<double>{1, 0, 0, 0, 0, 3, 0}));
    EXPECT_EQ(bad, 5u);

    std::vector<TableRow> table{{0, 0}, {1, 150}, {2, 12.7}};
    EXPECT_EQ(decodeTable(encodeTable(table)), table);
    bad = 0;
    // A bad row becomes {0, 0} as a whole: [1,"x"] does not keep its 1. Six rows go in and six
    // come out, with four counted as bad: 3, [1], [1,2,3] and [1,"x"].
    EXPECT_EQ(decodeTable("[[1,2],3,[1],[1,2,3],[1,\"x\"],[4,5]]", &bad),
              (std::vector<TableRow>{{1, 2}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {4, 5}}));
    EXPECT_EQ(bad, 4u);
    EXPECT_FALSE(decodeTable("x").has_value());
    // Stricter than decoding: the elements are all numbers or all rows. A mix of the two, or a
    // number too large for a double, fails the check, though decoding might still make something
    // of it.
    EXPECT_TRUE(wellFormedList("[]") && wellFormedList("[1,2]") && wellFormedList("[[1,2]]"));
    EXPECT_FALSE(wellFormedList("[1,[1,2]]") || wellFormedList("[[1,2],1]") || wellFormedList("[1e999]"));
}

} // namespace
