// One game per save folder: an exclusive lock on a lock file in the folder, held for the
// game's lifetime and released by the system when the process ends, however it ends. Taking
// it also proves that the folder and the save files already in it can be read and written,
// before anything is written there.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <memory>
#include <string>

namespace clutch {

class FolderLock {
  public:
    static constexpr const char* kFileName = "clutch.lock";

    // The lock on `dir`, or why not: the folder cannot be used (named, with the system's
    // error), or another game holds it ("another Clutch is using DIR").
    static Result<std::unique_ptr<FolderLock>> take(const std::filesystem::path& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace clutch
