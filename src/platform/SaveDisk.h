// The disks the save files live on: a folder (FolderDisk), or memory for tests (MemoryDisk).
// A file is replaced atomically (a temporary file in the same folder, its data synced, then a
// rename), so a kill or a power loss at any instant leaves it either as it was or as it became;
// a durable replace also syncs the folder after the rename, so that a power loss cannot undo it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

// Where the bytes of the save files live: a folder on disk, or memory for tests.
class SaveDisk {
  public:
    virtual ~SaveDisk() = default;
    // The whole file, or nothing when it does not exist.
    virtual std::optional<std::string> read(const std::string& name) = 0;
    // Replaces the file atomically. Returns false (with a reason) when it could not.
    virtual bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) = 0;
    virtual bool remove(const std::string& name, bool durable) = 0;
    // Renames a damaged file out of the way; returns its new name, or empty when that failed.
    virtual std::string keepAside(const std::string& name) = 0;
    // Copies a damaged file aside, leaving it in place; returns the copy's name, or empty.
    virtual std::string copyAside(const std::string& name);
    // The size of the file, or nothing when it does not exist.
    virtual std::optional<std::uintmax_t> size(const std::string& name);
    // Whether something other than a file the game can own stands under the name: a folder,
    // a device, a FIFO, a link that leads out of the folder.
    virtual bool irregular(const std::string& name);
    // The names of the files in a subfolder ("backups"), as "backups/NAME", in no order.
    virtual std::vector<std::string> list(const std::string& folder);
};

class FolderDisk final : public SaveDisk {
  public:
    explicit FolderDisk(std::filesystem::path dir);
    std::optional<std::string> read(const std::string& name) override;
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override;
    bool remove(const std::string& name, bool durable) override;
    std::string keepAside(const std::string& name) override;
    std::string copyAside(const std::string& name) override;
    std::optional<std::uintmax_t> size(const std::string& name) override;
    std::vector<std::string> list(const std::string& folder) override;
    bool irregular(const std::string& name) override;
    const std::filesystem::path& dir() const { return dir_; }

  private:
    bool isFile(const std::string& name);
    void syncDir();
    std::filesystem::path dir_;
};

class MemoryDisk final : public SaveDisk {
  public:
    std::optional<std::string> read(const std::string& name) override;
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override;
    bool remove(const std::string& name, bool durable) override;
    std::string keepAside(const std::string& name) override;
    std::string copyAside(const std::string& name) override;
    std::vector<std::string> list(const std::string& folder) override;

    std::map<std::string, std::string> files;
    int writes = 0;        // atomic replaces done
    int durableWrites = 0; // of which were synced
    bool failWrites = false;
};

} // namespace clutch
