// The two ways to run the game: in a window, and headless (off-screen, as fast as it goes).
#pragma once

#include "app/Options.h"

namespace clutch {

int runWindow(const Options& o);
int runHeadless(const Options& o);
// --export-save, --import-save and --restore-backup: no game is played. Returns the exit code.
bool isSaveCommand(const Options& o);
int runSaveCommand(const Options& o);

} // namespace clutch
