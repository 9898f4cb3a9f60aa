// The desktop: save files in a folder, HTTP through libcurl, sound through SDL2_mixer, the debug
// log beside the saves.
#include "platform/Platform.h"

#include "platform/ClipboardAndFolder.h"
#include "platform/DesktopFolders.h"
#include "platform/MixerSound.h"

namespace clutch {

std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir) {
    return folderSaveDisk(dir);
}

bool savesWrittenInBackground() {
    return true;
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings) {
    return std::make_unique<CurlHttpClient>(settings);
}

std::unique_ptr<Sound> makeSound(const std::filesystem::path& dir, DebugLog* log) {
    return std::make_unique<MixerSound>(dir, log);
}

std::unique_ptr<ClipboardAndFolder> makeClipboardAndFolder(const std::filesystem::path& dataDir,
                                                           bool headless) {
    if (headless) return std::make_unique<OwnClipboardAndFolder>(dataDir);
    return std::make_unique<SystemClipboardAndFolder>(dataDir);
}

std::filesystem::path debugLogPath(const std::filesystem::path& dataDir) {
    return folderDebugLogPath(dataDir);
}

} // namespace clutch
