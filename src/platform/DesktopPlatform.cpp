// The desktop: save files in a folder, HTTP through libcurl, sound through SDL2_mixer, the debug
// log beside the saves.
#include "platform/Platform.h"

#include "platform/MixerSound.h"
#include "platform/SaveCopies.h"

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

std::unique_ptr<SaveCopies> makeSaveCopies(const std::filesystem::path& dataDir, bool headless) {
    return std::make_unique<FolderSaveCopies>(dataDir, headless ? FolderSaveCopies::Clipboard::Own
                                                                : FolderSaveCopies::Clipboard::System);
}

std::filesystem::path debugLogPath(const std::filesystem::path& dataDir) {
    return dataDir / "debug.log";
}

} // namespace clutch
