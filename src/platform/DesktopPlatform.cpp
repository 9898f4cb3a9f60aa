// The desktop: save files in a folder, HTTP through libcurl, the debug log beside the saves.
#include "platform/Platform.h"

namespace clutch {

std::unique_ptr<SaveDisk> makeSaveDisk(const std::filesystem::path& dir) {
    return std::make_unique<FolderDisk>(dir);
}

std::unique_ptr<HttpClient> makeHttpClient(const HttpSettings& settings) {
    return std::make_unique<CurlHttpClient>(settings);
}

std::filesystem::path debugLogPath(const std::filesystem::path& dataDir) {
    return dataDir / "debug.log";
}

} // namespace clutch
