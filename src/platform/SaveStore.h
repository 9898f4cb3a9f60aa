// The save store: the game's INI files, each parsed once and then kept in memory, so that a
// lookup costs no file access and every read sees the latest write. Changed files are written
// back whole by atomic replace (a temporary file in the same folder, then a rename), so a kill
// at any instant leaves each file either as it was or as it became. A durable flush also syncs
// the file before the rename and the folder after it, so that a power loss cannot undo it.
//
// Values are stored as text: numbers in their shortest form that reads back exactly, texts as
// JSON string literals (so leading blanks, quotes and line breaks survive), lists as JSON arrays.
// A value that is not what its key holds reads as absent. A damaged file loses only what is
// damaged: a line that is not text or not INI is dropped, a list element that is not a number
// reads as 0, and the file as it was is first copied aside (NAME.damaged-<time>) with the lines
// named in the debug log. Only a file with nothing readable in it, or one larger than any save
// could be, is moved aside whole and reads as empty.
//
// The values live in the store's own map; the INI library only parses a file and writes it out
// again, in a document made afresh at each write, so memory stays flat however often values
// change. Lists are decoded once per change and kept decoded next to their text.
#pragma once

#include "platform/ListSerializer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // Copies a damaged file aside, leaving it in place; returns the copy's name, or empty.
    virtual std::string copyAside(const std::string& name);
    // The size of the file, or nothing when it does not exist.
    virtual std::optional<std::uintmax_t> size(const std::string& name);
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

// A save file larger than this is no save the game wrote (a real one is a few KiB).
inline constexpr std::uintmax_t kMaxSaveFileBytes = 1u << 20;

// Number text for save files: the shortest form that reads back as the same double. An
// infinite value is written as the largest finite one of its sign.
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
    std::string text(const std::string& section, const std::string& key,
                     const std::string& absent = {}) const;
    double number(const std::string& section, const std::string& key, double absent) const;
    bool has(const std::string& section, const std::string& key) const;
    // The list or table under the key, decoded once per change (absent or not a list: empty).
    // The reference holds until the key is next written.
    const std::vector<double>& list(const std::string& section, const std::string& key) const;
    const std::vector<TableRow>& table(const std::string& section, const std::string& key) const;

    void setRaw(const std::string& section, const std::string& key, const std::string& value);
    void setText(const std::string& section, const std::string& key, const std::string& value);
    // A NaN is no value: the key keeps what it held.
    void setNumber(const std::string& section, const std::string& key, double value);
    void setList(const std::string& section, const std::string& key, const std::vector<double>& list);
    void setTable(const std::string& section, const std::string& key, const std::vector<TableRow>& table);

    bool dirty() const { return dirty_; }
    bool empty() const { return values_.empty(); }
    std::string serialize() const;

    // What the last load found wrong, one entry per line ("line 3: not INI"); empty when clean.
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    friend class SaveStore;
    friend struct IniFileAccess;
    struct Value;
    struct Key {
        std::string section, key;
        bool operator<(const Key& o) const {
            return section != o.section ? section < o.section : key < o.key;
        }
    };
    // Reads what can be read; false when nothing could (a file with no readable line).
    bool load(std::string_view data);
    void clear();
    const Value* find(const std::string& section, const std::string& key) const;

    std::map<Key, std::unique_ptr<Value>> values_;
    std::uint64_t nextOrder_ = 0;
    std::vector<std::string> problems_;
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

    // How the file was found when it was first read.
    enum class Found { Missing, Clean, Mended, SetAside };
    Found found(const std::string& name);

    // Drops the file from memory, so that the next use reads it from the disk again.
    void forget(const std::string& name);

  private:
    SaveDisk& disk_;
    DebugLog* log_;
    struct Open {
        std::unique_ptr<IniFile> file;
        Found found = Found::Missing;
    };
    std::map<std::string, Open> files_;
};

} // namespace clutch
