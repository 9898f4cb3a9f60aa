// The save store: the game's INI files, each parsed once and then kept in memory, so that a
// lookup costs no file access and every read sees the latest write. Changed files are written
// back whole by atomic replace (a temporary file in the same folder, then a rename), so a kill
// at any instant leaves each file either as it was or as it became. A durable flush also syncs
// the file before the rename and the folder after it, so that a power loss cannot undo it.
//
// Values are stored as text: numbers in their shortest form that reads back exactly, texts as
// JSON string literals (so leading blanks, quotes and line breaks survive), lists as JSON arrays.
// A value that is not what its key holds reads as absent; a file that cannot be parsed at all
// is kept aside under a new name, logged, and reads as empty.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clutch {

class DebugLog;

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
};

class FolderDisk final : public SaveDisk {
public:
    explicit FolderDisk(std::filesystem::path dir);
    std::optional<std::string> read(const std::string& name) override;
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override;
    bool remove(const std::string& name, bool durable) override;
    std::string keepAside(const std::string& name) override;
    const std::filesystem::path& dir() const { return dir_; }

private:
    void syncDir();
    std::filesystem::path dir_;
};

class MemoryDisk final : public SaveDisk {
public:
    std::optional<std::string> read(const std::string& name) override;
    bool replace(const std::string& name, std::string_view data, bool durable, std::string& why) override;
    bool remove(const std::string& name, bool durable) override;
    std::string keepAside(const std::string& name) override;

    std::map<std::string, std::string> files;
    int writes = 0;        // atomic replaces done
    int durableWrites = 0; // of which were synced
    bool failWrites = false;
};

// Number text for save files: the shortest form that reads back as the same double.
std::string formatStoredNumber(double v);
// A whole-string finite number, or nothing.
std::optional<double> parseStoredNumber(std::string_view s);

class IniFile {
public:
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    std::optional<std::string> raw(const std::string& section, const std::string& key) const;
    std::string text(const std::string& section, const std::string& key, const std::string& absent = {}) const;
    double number(const std::string& section, const std::string& key, double absent) const;
    bool has(const std::string& section, const std::string& key) const;

    void setRaw(const std::string& section, const std::string& key, const std::string& value);
    void setText(const std::string& section, const std::string& key, const std::string& value);
    void setNumber(const std::string& section, const std::string& key, double value);

    bool dirty() const { return dirty_; }
    std::string serialize() const;

private:
    friend class SaveStore;
    bool load(const std::string& data); // false when the data cannot be parsed
    void clear();

    struct Impl; // the INI library, kept out of this header
    std::unique_ptr<Impl> impl_;
    bool dirty_ = false;
};

class SaveStore {
public:
    SaveStore(SaveDisk& disk, DebugLog* log);

    // The file, parsed on first use and kept from then on.
    IniFile& file(const std::string& name);

    // Deletes the file; in memory it is then empty, as a new file would be.
    void remove(const std::string& name, bool durable);

    // Writes every changed file (one atomic replace each).
    void flush(bool durable = false);
    void flush(const std::string& name, bool durable);

    SaveDisk& disk() { return disk_; }

private:
    SaveDisk& disk_;
    DebugLog* log_;
    std::map<std::string, std::unique_ptr<IniFile>> files_;
};

} // namespace clutch
