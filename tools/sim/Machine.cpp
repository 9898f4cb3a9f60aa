// The simulator's machine: the game's core plays on it instead of the desktop's. It keeps the
// data folder as the desktop does (save files and debug log as plain files) and has what a
// headless game with `--score-server off` has: no network, no sound, a clipboard of its own,
// and no score server inside (platform/NoEmbeddedServer.cpp); it draws nothing, so it looks
// for no fonts. The simulator always plays so, and
// its executable then loads none of the libraries of the window, the sound, HTTP or the score server.
#include "app/Paths.h"
#include "platform/ClipboardAndFolder.h"
#include "platform/CurlHttpClient.h"
#include "platform/DesktopFolders.h"
#include "platform/Platform.h"

namespace clutch {

std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir) {
    return folderSaveDisk(dir);
}

// The simulator's runs write their saves within the step, as they count the work of one thread.
bool savesWrittenInBackground() {
    return false;
}

std::filesystem::path debugLogPath(const std::filesystem::path& dataDir) {
    return folderDebugLogPath(dataDir);
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings&) {
    return std::make_unique<NullHttpClient>();
}

Status urlAllowed(const std::string&) {
    return Failure{"the simulator talks to no score server"};
}

std::unique_ptr<Sound> makeSound(const std::filesystem::path&, DebugLog*) {
    return std::make_unique<SilentSound>();
}

std::unique_ptr<ClipboardAndFolder> makeClipboardAndFolder(const std::filesystem::path& dataDir, bool) {
    return std::make_unique<OwnClipboardAndFolder>(dataDir);
}

Result<std::filesystem::path> findFontFolder() {
    return Failure{"the simulator draws nothing and has no fonts"};
}

} // namespace clutch
