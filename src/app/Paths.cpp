/*
 * Works out where the game reads and writes from the running executable's link, the environment
 * and folders passed in. Lookups that find nothing return an empty path, while the checks return a
 * Failure with text for the user. The queries on the disk take an error_code, so an unreadable
 * folder counts as not found instead of throwing.
 */
#include "app/Paths.h"

#include <array>
#include <cstdlib>
#include <system_error>

namespace clutch {

namespace fs = std::filesystem;

namespace {
constexpr const char* kPictureList = "sprites.json";
// The same two names stand in FontFolder.cpp, whose result goes through checkFontFolder; the lists
// must agree.
constexpr std::array<const char*, 2> kFontFiles = {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"};
} // namespace

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

// From /usr/bin this gives /usr/share/clutch, then /usr/bin/assets, without touching the disk. An
// empty exeDir must return early, or both would become paths relative to the working directory.
std::vector<fs::path> pictureFolders(const fs::path& exeDir) {
    if (exeDir.empty()) return {};
    return {(exeDir / ".." / "share" / "clutch").lexically_normal(), exeDir / "assets"};
}

fs::path findPictureFolder(const fs::path& exeDir) {
    std::error_code ec;
    for (const fs::path& d : pictureFolders(exeDir))
        if (fs::is_regular_file(d / kPictureList, ec)) return d;
    return {};
}

Status checkPictureFolder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return Failure{"the pictures folder " + dir.string() + " does not exist"};
    }
    if (!fs::is_regular_file(dir / kPictureList, ec)) {
        return Failure{"the pictures folder " + dir.string() + " holds no " + kPictureList +
                       " (the build draws them)"};
    }
    return {};
}

Status checkFontFolder(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        return Failure{"the fonts folder " + dir.string() + " does not exist"};
    }
    for (const char* f : kFontFiles) {
        if (!fs::is_regular_file(dir / f, ec)) {
            return Failure{"the font " + (dir / f).string() + " is missing"};
        }
    }
    return {};
}

// Without a usable variable it falls back to the working directory, so the result is never empty.
fs::path dataHome() {
    const char* x = std::getenv("XDG_DATA_HOME");
    if (x && *x && fs::path(x).is_absolute()) return fs::path(x);
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".local" / "share";
    return fs::current_path() / ".local" / "share";
}

fs::path defaultDataDir() {
    return dataHome() / "clutch";
}

fs::path oldDataDir() {
    return dataHome() / "Clutch" / "clutch";
}

// Links are not followed here, so even a dangling link at newDir counts as present and is not
// replaced by the rename.
SaveFolderMove moveOldSaveFolder(const fs::path& oldDir, const fs::path& newDir) {
    std::error_code ec;
    const bool haveOld = fs::exists(fs::symlink_status(oldDir, ec));
    const bool haveNew = fs::exists(fs::symlink_status(newDir, ec));
    if (!haveOld) return {newDir, {}};
    if (haveNew) {
        return {newDir, "The save folder of an older version, " + oldDir.string() +
                            ", is left as it is: " + newDir.string() + " is used"};
    }
    // A folder that cannot be listed is not moved: its save may be what the player wants back.
    fs::directory_iterator probe(oldDir, ec);
    if (ec) {
        return {newDir, "The save folder of an older version, " + oldDir.string() + ", cannot be read (" +
                            ec.message() + ") and is left as it is"};
    }
    // An error here needs no test of its own: without the parent folder the rename fails too, and
    // sets ec again. The old folder is then returned, so the player still gets the save.
    fs::create_directories(newDir.parent_path(), ec);
    fs::rename(oldDir, newDir, ec);
    if (ec) {
        return {oldDir, "The save folder of an older version, " + oldDir.string() +
                            ", could not be moved to " + newDir.string() + " (" + ec.message() +
                            "); it is used where it is"};
    }
    fs::remove(oldDir.parent_path(), ec); // only when nothing else is left in it
    return {newDir, "The save folder moved from " + oldDir.string() + " to " + newDir.string()};
}

} // namespace clutch
