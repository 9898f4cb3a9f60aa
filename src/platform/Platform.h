// What differs between the desktop and the browser, chosen when the game is linked: the
// desktop's file (DesktopPlatform.cpp) and the browser's (web/WebPlatform.cpp) each define
// these, and the rig that wires a World to its services asks here.
#pragma once

#include "platform/CurlHttpClient.h"
#include "platform/SaveDisk.h"
#include "platform/Services.h"
#include "platform/Sound.h"

#include <filesystem>
#include <memory>

namespace clutch {

class DebugLog;

// The save files' folder: a folder on disk, or one kept in the browser's storage.
std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir);

// Whether the save files are written by a thread of their own while the game plays on (the
// desktop), or within the step that changed them (the browser, which runs one thread).
bool savesWrittenInBackground();

// Form posts to the score server, with the settings' time-outs and size cap.
std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings);

// The sound effects of a window: SDL2_mixer playing the files in `dir` (in a browser, with
// the phone's vibration besides).
std::unique_ptr<Sound> makeSound(const std::filesystem::path& dir, DebugLog* log);

// Where a save leaves the game and comes back: the system clipboard and the data folder (a run
// without a window keeps a clipboard of its own), or the browser's clipboard, downloads and
// file picker.
std::unique_ptr<ClipboardAndFolder> makeClipboardAndFolder(const std::filesystem::path& dataDir,
                                                           bool headless);

// Where the debug log's lines go besides memory: a file in the data folder, or the console.
std::filesystem::path debugLogPath(const std::filesystem::path& dataDir);

} // namespace clutch
