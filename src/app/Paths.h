// Where the game finds its files at run time: the pictures (beside the executable, installed or
// in a build), the fonts (through fontconfig), and the save folder (with the one-time move from
// the folder older versions used). No path of the build machine is compiled in.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace clutch {

// The folder of the running executable (from /proc/self/exe); empty when it cannot be told.
std::filesystem::path executableDir();

// Where the pictures are looked for when --assets names no folder, in order: the installed
// `../share/clutch` beside the executable's folder, then `assets` of the build it sits in.
std::vector<std::filesystem::path> pictureFolders(const std::filesystem::path& exeDir);
// The first of those that holds the pictures (sprites.json); empty when none does.
std::filesystem::path findPictureFolder(const std::filesystem::path& exeDir);
// A folder named on the command line: fails unless it holds the pictures, saying why, naming it.
Status checkPictureFolder(const std::filesystem::path& dir);

// The folder of DejaVu Sans and DejaVu Sans Bold as fontconfig finds them; fails with what is
// missing otherwise.
Result<std::filesystem::path> findFontFolder();
// A folder named on the command line: fails unless it holds both font files, saying what is missing.
Status checkFontFolder(const std::filesystem::path& dir);

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or not absolute.
std::filesystem::path dataHome();
// The save folder: dataHome()/clutch.
std::filesystem::path defaultDataDir();
// The save folder of older versions: dataHome()/Clutch/clutch.
std::filesystem::path oldDataDir();

struct SaveFolderMove {
    std::filesystem::path dataDir; // the folder to play from
    std::string logLine;           // what was done or left, for the debug log; empty when nothing
};
// Moves a save in `oldDir` to `newDir` when only the old one is there. Both are left alone when
// both exist, and the old one when it cannot be read or moved; nothing is ever deleted.
SaveFolderMove moveOldSaveFolder(const std::filesystem::path& oldDir, const std::filesystem::path& newDir);

} // namespace clutch
