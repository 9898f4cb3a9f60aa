// One save file in memory: its keys and values, read from the file's text and written back
// as text. Values are stored as text: numbers in their shortest form that reads back exactly,
// texts as JSON string literals (so leading blanks, quotes and line breaks survive), lists as
// JSON arrays. A value that is not what its key holds reads as absent. A damaged text loses
// only what is damaged: bytes that are not text are replaced, a line that is not INI is
// dropped, a list element that is not a number (a stray token, a list cut short) reads as 0;
// problems() names the lines and damagedKeys() the keys they held.
//
// The values live in the file's own map; the INI library only parses a text, so memory stays
// flat however often values change. Lists are decoded once per change and kept decoded next
// to their text.
#pragma once

#include "platform/ListSerializer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace clutch {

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
    // Rows `first` on of the table under the key given way to `rows`, the others kept: what
    // setTable writes for the table() so changed (rows past its end are added as zeros first),
    // without copying the whole table.
    void setTableRows(const std::string& section, const std::string& key, std::size_t first,
                      std::span<const TableRow> rows);

    // Reads what can be read; false when nothing could (a file with no readable line).
    bool load(std::string_view data);

    bool dirty() const { return dirty_; }
    bool empty() const { return values_.empty(); }
    std::string serialize() const;

    void erase(const std::string& section, const std::string& key);
    // Every (section, key) the file holds, by section, then by key.
    std::vector<std::pair<std::string, std::string>> keys() const;

    // What the last load found wrong, one entry per line ("line 3: not INI"); empty when clean.
    const std::vector<std::string>& problems() const { return problems_; }
    // The keys (section, key) whose lines the last load found damaged and dropped or mended.
    const std::set<std::pair<std::string, std::string>>& damagedKeys() const { return damaged_; }

  private:
    friend class SaveStore;
    friend struct IniFileAccess;
    struct Value;
    struct Key {
        std::string section, key;
    };
    // Keys are looked up by views of the names given, never by copies of them.
    struct KeyView {
        std::string_view section, key;
    };
    struct KeyHash {
        using is_transparent = void;
        template <class K> std::size_t operator()(const K& k) const {
            const std::size_t s = std::hash<std::string_view>{}(k.section);
            return s ^ (std::hash<std::string_view>{}(k.key) + 0x9e3779b97f4a7c15ULL + (s << 6) + (s >> 2));
        }
    };
    struct KeyEqual {
        using is_transparent = void;
        template <class A, class B> bool operator()(const A& a, const B& b) const {
            return std::string_view(a.key) == std::string_view(b.key) &&
                   std::string_view(a.section) == std::string_view(b.section);
        }
    };
    // One line of a text being read: appended to `clean` as far as it can be read, what is
    // wrong named in problems(). True when it is a key kept.
    bool readLine(std::string_view line, size_t lineNo, std::string& clean);
    void clear();
    const Value* find(const std::string& section, const std::string& key) const;
    // Rows `first` on of the value's decoded table given way to `rows` (within its length), as
    // setTable writes them; false when the whole table must be encoded again.
    bool changeRows(Value& v, std::size_t first, std::span<const TableRow> rows);

    std::unordered_map<Key, std::unique_ptr<Value>, KeyHash, KeyEqual> values_;
    std::uint64_t nextOrder_ = 0;
    std::vector<std::string> problems_;
    std::set<std::pair<std::string, std::string>> damaged_;
    std::string section_; // of the line being read
    bool dirty_ = false;
};

} // namespace clutch
