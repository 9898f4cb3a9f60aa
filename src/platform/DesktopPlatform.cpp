// The desktop: save files in a folder, HTTP through libcurl, sound through SDL2_mixer, the debug
// log beside the saves.
#include "platform/Platform.h"

#include "platform/ClipboardAndFolder.h"
#include "platform/MixerSound.h"

namespace clutch {

std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir) {
    return std::make_unique<FolderDisk>(dir);
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings) {
    return std::make_unique<CurlHttpClient>(settings);
}

std::unique_ptr<Sound> makeSound(const std::filesystem::path& dir, DebugLog* log) {
    return std::make_unique<MixerSound>(dir, log);
}

std::unique_ptr<ClipboardAndFolder> makeClipboardAndFolder(const std::filesystem::path& dataDir,
                                                           bool headless) {
    return std::make_unique<SystemClipboardAndFolder>(dataDir,
                                                      headless ? SystemClipboardAndFolder::Clipboard::Own
                                                               : SystemClipboardAndFolder::Clipboard::System);
}

std::filesystem::path debugLogPath(const std::filesystem::path& dataDir) {
    return dataDir / "debug.log";
}

} // namespace clutch
