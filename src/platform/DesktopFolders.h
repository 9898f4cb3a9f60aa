// How the desktop lays out the data folder: the save files as plain files in it, the debug log
// beside them. The desktop's platform and the simulator's machine both keep it so.
#pragma once

#include "platform/SaveDisk.h"

#include <filesystem>
#include <memory>

namespace clutch {

inline std::unique_ptr<SaveDisk> folderSaveDisk(const std::filesystem::path& dir) {
    return std::make_unique<FolderDisk>(dir);
}

inline std::filesystem::path folderDebugLogPath(const std::filesystem::path& dataDir) {
    return dataDir / "debug.log";
}

} // namespace clutch
