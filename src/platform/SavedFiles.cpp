/*
 * Hands out save files by passing each request to a SaveStore that it owns alone.
 */
#include "platform/SavedFiles.h"

#include "platform/SaveStore.h"

namespace clutch {

SavedFiles::SavedFiles(SaveDisk& disk, DebugLog* log) : store_(std::make_unique<SaveStore>(disk, log)) {}

SavedFiles::~SavedFiles() = default;

IniFile& SavedFiles::file(const std::string& name) {
    return store_->file(name);
}

} // namespace clutch
