// The save files a disk holds, read as a new launch reads them: through a store of their own
// (platform/SaveStore.h), so a damaged file is mended in memory and set aside on the disk just
// as the game's store does. For what looks at a save, or writes a few values, without keeping
// the game's store: the tests' read-backs ("what would the next launch find?") and the rules'
// tests on a store in memory.
//
// The store is held behind a pointer, so this header names it only: a file that uses a
// SavedFiles and hands its store() to the functions that take one (startupLoad, load_upgrade)
// does not include the store's header, and a change to the store does not rebuild it.
#pragma once

#include <memory>
#include <string>

namespace clutch {

class DebugLog;
class IniFile;
class SaveDisk;
class SaveStore;

class SavedFiles {
  public:
    explicit SavedFiles(SaveDisk& disk, DebugLog* log = nullptr);
    ~SavedFiles();
    SavedFiles(const SavedFiles&) = delete;
    SavedFiles& operator=(const SavedFiles&) = delete;

    // The file, read from the disk on first use (SaveStore::file).
    IniFile& file(const std::string& name);
    // The store the files are read through, for a function that takes one.
    SaveStore& store() { return *store_; }

  private:
    std::unique_ptr<SaveStore> store_;
};

} // namespace clutch
