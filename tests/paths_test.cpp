// Where the game finds its files, the one-time move of the old save folder, and what the
// command line says when something is wrong.
#include "app/Paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace clutch {
namespace {

namespace fs = std::filesystem;

// The process id keeps the folders of test programs running side by side apart. Whatever already
// has that name is deleted first, so a second call with the same name in one process starts empty
// and wipes what the first left. The caller removes the folder when done.
fs::path scratch(const std::string& name) {
    fs::path d = fs::temp_directory_path() / ("clutch-paths-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison with the expected text.
std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The parent folders are made on the way, so a test can lay out a deep path in one call. The
// stream is a temporary that closes at the end of the statement, so the text is in the file before
// the next step looks at it.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

// ---- the save folder moves once from where older versions kept it

struct MoveCase {
    const char* name;
    bool haveOld, haveNew;
    bool oldIsFile;     // something that is not a folder where the old folder was: it cannot be read
    const char* playIn; // "new" or "old"
    bool oldStays;      // the old folder (or file) is still there afterwards
    const char* logHas; // a piece of the log line; "" when nothing is logged
};

class SaveFolderMoves : public ::testing::TestWithParam<MoveCase> {};

// Each row lays out a home, makes the move, then checks the folder returned, the log line and what
// is on disk. The two saves hold different words, "old" and "new", so the text found afterwards
// tells which one survived.
TEST_P(SaveFolderMoves, NeverLosesASave) {
    const MoveCase& c = GetParam();
    const fs::path home = scratch(c.name);
    // The first parts of these paths differ only in the case of one letter, so the test needs a
    // file system that tells Clutch from clutch.
    const fs::path oldDir = home / "Clutch" / "clutch", newDir = home / "clutch";
    if (c.haveOld && c.oldIsFile)
        write(oldDir, "not a folder");
    else if (c.haveOld)
        write(oldDir / "persistent.ini", "old");
    if (c.haveNew) write(newDir / "persistent.ini", "new");

    const SaveFolderMove m = moveOldSaveFolder(oldDir, newDir);

    // The text is wrapped in a string because comparing two char pointers would compare addresses.
    EXPECT_EQ(m.dataDir, std::string(c.playIn) == "new" ? newDir : oldDir);
    // An empty logHas needs its own branch: find("") succeeds on every string, so it could not
    // show that nothing was logged.
    if (*c.logHas) {
        EXPECT_NE(m.logLine.find(c.logHas), std::string::npos) << m.logLine;
    } else {
        EXPECT_EQ(m.logLine, "");
    }
    EXPECT_EQ(fs::exists(oldDir), c.oldStays);
    // When both folders exist, the old save must still be there with its text unchanged.
    if (c.haveOld && !c.oldIsFile && c.oldStays) {
        EXPECT_EQ(slurp(oldDir / "persistent.ini"), "old");
    }
    // After a move the old text is at the new path, and the outer Clutch folder is gone as well as
    // the inner one.
    if (c.haveOld && !c.oldIsFile && !c.oldStays) {
        EXPECT_EQ(slurp(newDir / "persistent.ini"), "old");
        EXPECT_FALSE(fs::exists(home / "Clutch")) << "the emptied parent of the old folder stays";
    }
    // In the row with both saves this shows that the old one did not overwrite the new one.
    if (c.haveNew) {
        EXPECT_EQ(slurp(newDir / "persistent.ini"), "new");
    }
    if (c.haveOld && c.oldIsFile) {
        EXPECT_EQ(slurp(oldDir), "not a folder");
    }
    fs::remove_all(home);
}

// The last argument turns a row's name into part of the test's name, so names keep to letters,
// digits and underscores. The same name goes to scratch, so two rows must not share one.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveFolderMoves,
    ::testing::Values(MoveCase{"old_only", true, false, false, "new", false, "moved from"},
                      MoveCase{"new_only", false, true, false, "new", false, ""},
                      MoveCase{"both", true, true, false, "new", true, "is left as it is"},
                      MoveCase{"neither", false, false, false, "new", false, ""},
                      MoveCase{"old_not_a_folder", true, false, true, "new", true, "cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

// An old folder its owner cannot list is left alone. Root reads everything, so the move is
// tried by an ordinary user in a child process.
TEST(SaveFolderMoves, AnUnreadableOldFolderIsLeftAlone) {
    const fs::path home = scratch("unreadable");
    const fs::path oldDir = home / "Clutch" / "clutch", newDir = home / "clutch";
    write(oldDir / "persistent.ini", "old");
    const uid_t nobody = 65534;
    // Run as root, the test hands the whole scratch tree to the ordinary user, home included.
    // Otherwise the child could be stopped by root's ownership of home and not by the closed old
    // folder.
    if (::getuid() == 0) {
        for (const fs::path& p : {home, home / "Clutch", oldDir, oldDir / "persistent.ini"})
            ASSERT_EQ(::chown(p.c_str(), nobody, nobody), 0);
    }
    // This comes after the save is written. With no permission bits left, even the owner cannot
    // list the folder or enter it.
    fs::permissions(oldDir, fs::perms::none);
    // Root cannot be regained after setuid, so the user is changed in a child and the remaining
    // tests keep their rights.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first, since after setuid the process no longer has the right to
        // change it. Exit code 3 tells a failed change of user from a failed check, which gives 1.
        if (::getuid() == 0 && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(3);
        const SaveFolderMove m = moveOldSaveFolder(oldDir, newDir);
        // A gtest failure recorded in the child would not reach the parent, so the result travels
        // as the exit code. _exit also skips the exit handlers and buffered output inherited from
        // the parent.
        const bool ok = m.dataDir == newDir && m.logLine.find("cannot be read") != std::string::npos;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Access is given back before the checks, because an ordinary user could neither read the save
    // nor delete the folder without it.
    fs::permissions(oldDir, fs::perms::owner_all);
    // WEXITSTATUS means something only after a normal exit. The number printed is the raw status,
    // so on Linux an exit code of 1 shows as 256.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(slurp(oldDir / "persistent.ini"), "old");
    fs::remove_all(home);
}

TEST(SaveFolders, FollowXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. After this, saved
    // serves only to tell an unset variable from an empty one.
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(defaultDataDir(), fs::path("/srv/data/clutch"));
    EXPECT_EQ(oldDataDir(), fs::path("/srv/data/Clutch/clutch"));
    for (const char* ignored : {"", "relative/path"}) {
        ::setenv("XDG_DATA_HOME", ignored, 1);
        // An empty or relative value counts as unset, and the folder falls back to the one under
        // HOME, which must be set for this check.
        EXPECT_EQ(defaultDataDir(), fs::path(std::getenv("HOME")) / ".local/share/clutch")
            << '"' << ignored << '"';
    }
    if (saved)
        ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// ---- the game binary, run as a player would

struct GameRun {
    int code = -1;
    std::string out, err;
};

// Runs the program to its end and returns its exit code and both outputs. There is no time limit,
// so a game that never exits hangs the test. The entries of env have the form NAME=value and add
// to the inherited environment or replace parts of it. Output goes to files, so a long one cannot
// fill a pipe and block the game.
GameRun runGame(const fs::path& exe, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) {
    const fs::path dir = scratch("run");
    const fs::path out = dir / "out", err = dir / "err";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // putenv keeps the pointer it is given, so the strings must live until execv; env does.
        // Only the child's environment changes.
        for (const std::string& kv : env) ::putenv(const_cast<char*>(kv.c_str()));
        // By convention the first argument is the program's own path. execv takes non-const
        // pointers but does not write through them. It returns only on failure, and the child then
        // exits with 127.
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A game killed by a signal is reported as a shell would: signal 11 gives 128 + 11 = 139. Both
    // files are read here, before their folder is deleted.
    GameRun r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
    fs::remove_all(dir);
    return r;
}

struct CommandCase {
    const char* name;
    std::vector<std::string> args; // @ stands for a scratch folder
    int code;
    // A leading @ stands for the scratch folder here too.
    const char* says; // a piece of the one line on stderr
};

class CommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandLine, SaysWhatIsWrongInOneLine) {
    const CommandCase& c = GetParam();
    const fs::path dir = scratch(c.name);
    fs::create_directories(dir / "empty");
    std::vector<std::string> args{"--data-dir", (dir / "save").string(), "--score-server", "off"};
    for (std::string a : c.args) {
        // Only an @ at the very start is replaced, and the slash after it stays: "@/empty" becomes
        // the scratch path followed by "/empty". The loop variable is a copy, so the shared table
        // is not changed.
        if (a.rfind('@', 0) == 0) a = dir.string() + a.substr(1);
        args.push_back(a);
    }
    const GameRun r = runGame(CLUTCH_TEST_BINARY, args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // Exactly one newline: neither silence nor a usage text after the message passes.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::string says = c.says;
    if (says.rfind('@', 0) == 0) says = dir.string() + says.substr(1);
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    // A command line that cannot be used, or names pictures or fonts that are not there, writes
    // nothing (no save folder is made or moved).
    const bool namesMissingFiles = std::find_if(c.args.begin(), c.args.end(), [](const std::string& a) {
                                       // Rows such as no_script exit with 1 and name neither
                                       // option, so nothing is claimed about their save folder.
                                       return a == "--assets" || a == "--fonts";
                                   }) != c.args.end();
    if (c.code == 2 || namesMissingFiles) {
        EXPECT_FALSE(fs::exists(dir / "save"));
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        // usage errors: 2
        CommandCase{"unknown_option", {"--bogus"}, 2, "unknown option --bogus"},
        CommandCase{"missing_value", {"--headless", "--script"}, 2, "--script needs a value"},
        CommandCase{"bad_number", {"--seed", "x1"}, 2, "--seed takes a whole number"},
        CommandCase{"negative_steps", {"--steps", "-1"}, 2, "--steps"},
        CommandCase{"bad_os", {"--os", "ios"}, 2, "--os takes desktop or android"},
        CommandCase{
            "ftp_server", {"--score-server", "ftp://x"}, 2, "--score-server ftp://x: not an https URL"},
        CommandCase{"plain_http_far", {"--score-server", "http://example.org"}, 2, "plain http"},
        // missing files and folders, named: 1
        CommandCase{
            "no_assets", {"--headless", "--assets", "/nonexistent"}, 1, "/nonexistent does not exist"},
        CommandCase{
            "empty_assets", {"--headless", "--assets", "@/empty"}, 1, "@/empty holds no sprites.json"},
        CommandCase{"no_fonts", {"--headless", "--fonts", "/nonexistent"}, 1, "/nonexistent does not exist"},
        CommandCase{
            "empty_fonts", {"--headless", "--fonts", "@/empty"}, 1, "@/empty/DejaVuSans-Bold.ttf is missing"},
        CommandCase{"no_script", {"--headless", "--script", "@/none.txt"}, 1, "@/none.txt"},
        CommandCase{"no_ca",
                    {"--headless", "--score-server", "https://example.org", "--score-ca", "@/ca.pem"},
                    1,
                    "@/ca.pem does not exist"},
        CommandCase{"no_dump_folder",
                    {"--headless", "--dump-state", "@/no/such/dump.json"},
                    1,
                    "@/no/such/dump.json"},
        CommandCase{"no_screenshot_folder",
                    {"--headless", "--screenshot", "@/no/such/shot.png"},
                    1,
                    "@/no/such/shot.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the DejaVu fonts a screenshot (which draws text) says what is missing and where it
// comes from; a run that draws nothing does not need them.
TEST(Fonts, MissingFontsAreNamed) {
    const fs::path dir = scratch("no-fonts");
    // This configuration lists no font folders. FONTCONFIG_FILE makes fontconfig read it in place
    // of the system's, so fonts installed on the machine are not found.
    write(dir / "fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const std::vector<std::string> env{"FONTCONFIG_FILE=" + (dir / "fonts.conf").string()};
    const std::vector<std::string> base{"--headless", "--score-server", "off", "--data-dir",
                                        (dir / "save").string()};

    // Both runs share base and env, so the screenshot is the only difference between the one that
    // fails and the one that succeeds.
    std::vector<std::string> shot = base;
    shot.insert(shot.end(), {"--screenshot", (dir / "shot.png").string()});
    const GameRun r = runGame(CLUTCH_TEST_BINARY, shot, env);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("DejaVuSans-Bold.ttf and DejaVuSans.ttf"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fonts-dejavu-core"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "shot.png"));

    EXPECT_EQ(runGame(CLUTCH_TEST_BINARY, base, env).code, 0);
    fs::remove_all(dir);
}

// A game copied away from its build, with its pictures beside it as an install lays them out,
// finds them there, and --help says so.
TEST(InstalledLayout, TheGameFindsItsPicturesBesideItself) {
    const fs::path root = scratch("layout");
    fs::create_directories(root / "bin");
    // The program is copied, not linked, so that its own path lies under root and the pictures
    // have to be found from there.
    fs::copy_file(CLUTCH_TEST_BINARY, root / "bin" / "clutch");
    fs::permissions(root / "bin" / "clutch", fs::perms::owner_all);
    fs::create_directories(root / "share");
    fs::copy(CLUTCH_DEFAULT_ASSET_DIR, root / "share" / "clutch", fs::copy_options::recursive);

    // XDG_DATA_HOME points into the scratch folder in every run here, which keeps the game away
    // from the save of whoever runs the tests.
    const GameRun help =
        runGame(root / "bin" / "clutch", {"--help"}, {"XDG_DATA_HOME=" + (root / "data").string()});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("(default: " + (root / "share" / "clutch").string() + ")"), std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("(default: " + (root / "data" / "clutch").string() + "/)"), std::string::npos)
        << help.out;

    const GameRun shot =
        runGame(root / "bin" / "clutch",
                {"--headless", "--score-server", "off", "--screenshot", (root / "egg.png").string()},
                {"XDG_DATA_HOME=" + (root / "data").string()});
    EXPECT_EQ(shot.code, 0) << shot.err;
    // This is a floor and not an exact size. file_size throws when the file is missing, which also
    // fails the test.
    EXPECT_GT(fs::file_size(root / "egg.png"), 10000u);
    EXPECT_TRUE(fs::exists(root / "data" / "clutch" / "debug.log"));

    // Without the pictures it says where it looked.
    fs::remove_all(root / "share");
    const GameRun bare = runGame(root / "bin" / "clutch", {"--headless", "--score-server", "off"},
                                 {"XDG_DATA_HOME=" + (root / "data").string()});
    EXPECT_EQ(bare.code, 1);
    EXPECT_NE(bare.err.find((root / "share" / "clutch").string()), std::string::npos) << bare.err;
    EXPECT_NE(bare.err.find("--assets"), std::string::npos) << bare.err;
    fs::remove_all(root);
}

// The game started with no --data-dir moves an older version's save to the new folder and
// says so in its log.
TEST(InstalledLayout, TheFirstStartMovesTheOldSaveFolder) {
    const fs::path home = scratch("first-start");
    write(home / "Clutch" / "clutch" / "persistent.ini", "[player]\nusername=\"Rex\"\n");
    const GameRun r = runGame(CLUTCH_TEST_BINARY, {"--headless", "--score-server", "off", "--steps", "2"},
                              {"XDG_DATA_HOME=" + home.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(home / "Clutch"));
    // Only the name is looked for, since the game has run on this save and may have written the
    // file again.
    EXPECT_NE(slurp(home / "clutch" / "persistent.ini").find("Rex"), std::string::npos);
    // The log is read from the new folder, so this also shows that the game used that folder after
    // the move.
    EXPECT_NE(slurp(home / "clutch" / "debug.log").find("The save folder moved from"), std::string::npos);
    fs::remove_all(home);
}

} // namespace
} // namespace clutch
