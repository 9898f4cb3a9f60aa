// The command line of `clutch`, shared by the window and the headless driver.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace clutch {

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string dataDir; // save files and the debug log; empty: the platform's folder
    std::optional<std::uint64_t> seed;
    std::optional<std::int64_t> steps;
    std::string script;               // input events, one per line
    std::string dumpState;            // JSON of the state at the end
    std::string screenshot;           // PNG of the last frame, drawn off-screen at 720 x 1280
    std::optional<double> startTime;  // headless clock start, days since 1970 (default: now)
    std::string assetDir;             // the pictures; empty: the installed ones, else the build's
    std::string fontDir;              // DejaVu fonts; empty: as fontconfig finds them
    std::string scoreServer;          // empty: the embedded server; "off": none; else https://HOST[:PORT]
    std::string scoreCa;              // extra CA file for a self-hosted score server
    std::string os = "desktop";       // "desktop" or "android"
    std::string adLoads = "ok";       // "ok" or "fail": how the simulated rewarded videos load
    std::string exportSave;           // write both save files as one text to this file, then exit
    std::string importSave;           // replace both save files by the text in this file, then exit
    std::optional<int> restoreBackup; // bring back backup generation N (1: the newest), then exit
};

// Parses argv; a bad command line fails, saying what is wrong with it.
Result<Options> parseOptions(int argc, char** argv);
// The --help text, with the default folders as this run finds them.
std::string usageText();

} // namespace clutch
