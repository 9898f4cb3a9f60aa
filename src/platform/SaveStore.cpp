#include "platform/SaveStore.h"

#include "platform/DebugLog.h"
#include "platform/NumberChars.h"

#include <nlohmann/json.hpp>

// Text is kept as UTF-8 bytes; the store checks the encoding itself (Debian builds the
// library's own conversion against ICU, which the game does not need).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace clutch {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- numbers

std::string formatStoredNumber(double v) {
    // Never write what cannot be read back: an overflow keeps the largest value, not nothing.
    if (std::isnan(v)) v = 0;
    if (std::isinf(v)) v = std::copysign(std::numeric_limits<double>::max(), v);
    return shortestNumberText(v);
}

std::optional<double> parseStoredNumber(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    const auto v = readNumberText(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- folder disk

FolderDisk::FolderDisk(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
}

bool FolderDisk::isFile(const std::string& name) {
    std::error_code ec;
    const auto st = fs::status(dir_ / name, ec);
    if (ec || !fs::exists(st)) return false;
    if (!fs::is_regular_file(st)) {
        // A folder or a device where a save file should be: moved out of the way, so that
        // the game can write its file there.
        keepAside(name);
        return false;
    }
    return true;
}

std::optional<std::string> FolderDisk::read(const std::string& name) {
    if (!isFile(name)) return std::nullopt;
    std::FILE* f = std::fopen((dir_ / name).c_str(), "rb");
    if (!f) return std::nullopt;
    std::string data;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    std::fclose(f);
    return data;
}

void FolderDisk::syncDir() {
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool FolderDisk::replace(const std::string& name, std::string_view data, bool durable, std::string& why) {
    const fs::path target = dir_ / name;
    const fs::path tmp = dir_ / (name + ".tmp");
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::error_code ec;
        fs::create_directories(tmp.parent_path(), ec); // the folder may have been removed under us
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
    }
    if (durable && ::fsync(fd) != 0) {
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (durable) {
        if (target.parent_path() == dir_) {
            syncDir();
        } else {
            int dfd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
            if (dfd >= 0) {
                ::fsync(dfd);
                ::close(dfd);
            }
        }
    }
    return true;
}

bool FolderDisk::remove(const std::string& name, bool durable) {
    std::error_code ec;
    bool ok = fs::remove(dir_ / name, ec) || !ec;
    if (durable) syncDir();
    return ok;
}

std::string FolderDisk::keepAside(const std::string& name) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
    for (int n = 0; n < 1000; ++n) {
        std::string aside = name + ".damaged-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : "");
        std::error_code ec;
        if (fs::exists(dir_ / aside, ec)) continue;
        fs::rename(dir_ / name, dir_ / aside, ec);
        return ec ? std::string() : aside;
    }
    return {};
}

std::string FolderDisk::copyAside(const std::string& name) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
    for (int n = 0; n < 1000; ++n) {
        std::string aside = name + ".damaged-" + std::to_string(stamp) + (n ? "-" + std::to_string(n) : "");
        std::error_code ec;
        if (fs::exists(dir_ / aside, ec)) continue;
        fs::copy_file(dir_ / name, dir_ / aside, ec);
        return ec ? std::string() : aside;
    }
    return {};
}

std::optional<std::uintmax_t> FolderDisk::size(const std::string& name) {
    if (!isFile(name)) return std::nullopt;
    std::error_code ec;
    const auto n = fs::file_size(dir_ / name, ec);
    if (ec) return std::nullopt;
    return n;
}

std::vector<std::string> FolderDisk::list(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir_ / folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(folder + "/" + it->path().filename().string());
    return out;
}

// ---------------------------------------------------------------- any disk

std::string SaveDisk::copyAside(const std::string& name) {
    auto data = read(name);
    if (!data) return {};
    const std::string aside = name + ".damaged";
    std::string why;
    return replace(aside, *data, true, why) ? aside : std::string();
}

std::optional<std::uintmax_t> SaveDisk::size(const std::string& name) {
    auto data = read(name);
    if (!data) return std::nullopt;
    return data->size();
}

std::vector<std::string> SaveDisk::list(const std::string&) {
    return {};
}

// ---------------------------------------------------------------- memory disk

std::optional<std::string> MemoryDisk::read(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return std::nullopt;
    return it->second;
}

bool MemoryDisk::replace(const std::string& name, std::string_view data, bool durable, std::string& why) {
    if (failWrites) {
        why = "writes are failing";
        return false;
    }
    files[name] = std::string(data);
    ++writes;
    if (durable) ++durableWrites;
    return true;
}

bool MemoryDisk::remove(const std::string& name, bool) {
    files.erase(name);
    return true;
}

std::string MemoryDisk::keepAside(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return {};
    std::string aside = name + ".damaged";
    while (files.count(aside)) aside += "+";
    files[aside] = it->second;
    files.erase(it);
    return aside;
}

std::string MemoryDisk::copyAside(const std::string& name) {
    auto it = files.find(name);
    if (it == files.end()) return {};
    std::string aside = name + ".damaged";
    while (files.count(aside)) aside += "+";
    files[aside] = it->second;
    return aside;
}

std::vector<std::string> MemoryDisk::list(const std::string& folder) {
    std::vector<std::string> out;
    const std::string prefix = folder + "/";
    for (auto it = files.lower_bound(prefix);
         it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out.push_back(it->first);
    return out;
}

// ---------------------------------------------------------------- one file

struct IniFile::Value {
    std::string text;
    std::uint64_t order = 0;
    mutable std::optional<std::vector<double>> list; // decoded on first use after each write
    mutable std::optional<std::vector<TableRow>> table;
};

IniFile::IniFile() = default;
IniFile::~IniFile() = default;

void IniFile::clear() {
    values_.clear();
    problems_.clear();
    nextOrder_ = 0;
    dirty_ = false;
}

namespace {
constexpr size_t kEncodeAgainRows = 64;

void configure(CSimpleIniA& ini) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(false);
    ini.SetSpaces(false);
}

bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        unsigned char lo = 0x80, hi = 0xBF; // the range of the first continuation byte
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return false;
        if (s.size() - i <= extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Keys and section names are plain words: letters, digits, '_', '-', '.' and inner blanks.
bool plainName(std::string_view s) {
    if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ' ';
    });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Why a value cannot be what the game wrote, or nothing when it can.
const char* badValue(std::string_view v) {
    if (!v.empty() && v.front() == '"') {
        auto j = nlohmann::json::parse(v.begin(), v.end(), nullptr, false);
        if (!j.is_string()) return "a text that does not end";
    } else if (!v.empty() && v.front() == '[') {
        if (!wellFormedList(v)) return "a list with elements that are not numbers";
    }
    return nullptr;
}
} // namespace

bool IniFile::load(std::string_view data) {
    clear();
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);

    // Each line on its own: what can be read is kept, the rest is dropped and named.
    std::string clean;
    clean.reserve(data.size());
    size_t kept = 0, lineNo = 0, pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos) end = data.size();
        const std::string_view whole = data.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        const std::string_view line = trim(whole);
        const char* why = nullptr;
        std::string mended; // a list kept with its bad elements read as new-game values
        const bool control = std::any_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 &&
                   c != '\t'; // the game writes none (texts are escaped)
        });
        if (control || !validUtf8(line)) {
            why = "not text";
        } else if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        } else if (line.front() == '[') {
            if (line.back() != ']' || !plainName(trim(line.substr(1, line.size() - 2)))) why = "not INI";
        } else {
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos || !plainName(trim(line.substr(0, eq)))) {
                why = "not INI";
            } else {
                const std::string_view value = trim(line.substr(eq + 1));
                if (const char* bad = badValue(value)) {
                    why = bad;
                    if (value.front() == '[') mended = mendList(value);
                    if (!mended.empty()) {
                        problems_.push_back("line " + std::to_string(lineNo) + ": " + why);
                        clean.append(trim(line.substr(0, eq)));
                        clean += '=';
                        clean += mended;
                        clean += '\n';
                        ++kept;
                        continue;
                    }
                } else {
                    ++kept;
                }
            }
        }
        if (why) {
            problems_.push_back("line " + std::to_string(lineNo) + ": " + why);
            continue;
        }
        clean.append(line);
        clean += '\n';
    }
    if (kept == 0 && !problems_.empty()) return false;

    CSimpleIniA ini;
    configure(ini);
    if (ini.LoadData(clean.data(), clean.size()) < 0) return false;
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& sec : sections) {
        CSimpleIniA::TNamesDepend keys;
        ini.GetAllKeys(sec.pItem, keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        for (const auto& key : keys) {
            const char* v = ini.GetValue(sec.pItem, key.pItem, nullptr);
            auto value = std::make_unique<Value>();
            value->text = v ? v : "";
            value->order = nextOrder_++;
            values_[Key{sec.pItem, key.pItem}] = std::move(value);
        }
    }
    return true;
}

const IniFile::Value* IniFile::find(const std::string& section, const std::string& key) const {
    auto it = values_.find(Key{section, key});
    return it == values_.end() ? nullptr : it->second.get();
}

std::optional<std::string> IniFile::raw(const std::string& section, const std::string& key) const {
    const Value* v = find(section, key);
    if (!v) return std::nullopt;
    return v->text;
}

bool IniFile::has(const std::string& section, const std::string& key) const {
    return find(section, key) != nullptr;
}

std::string IniFile::text(const std::string& section, const std::string& key,
                          const std::string& absent) const {
    const Value* v = find(section, key);
    if (!v) return absent;
    if (!v->text.empty() && v->text.front() == '"') {
        auto j = nlohmann::json::parse(v->text, nullptr, false);
        if (j.is_string()) return j.get<std::string>();
    }
    return v->text; // a hand-written, unquoted value reads as it stands
}

double IniFile::number(const std::string& section, const std::string& key, double absent) const {
    const Value* v = find(section, key);
    if (!v) return absent;
    return parseStoredNumber(v->text).value_or(absent);
}

const std::vector<double>& IniFile::list(const std::string& section, const std::string& key) const {
    static const std::vector<double> none;
    const Value* v = find(section, key);
    if (!v) return none;
    if (!v->list) v->list = decodeList(v->text).value_or(std::vector<double>{});
    return *v->list;
}

const std::vector<TableRow>& IniFile::table(const std::string& section, const std::string& key) const {
    static const std::vector<TableRow> none;
    const Value* v = find(section, key);
    if (!v) return none;
    if (!v->table) v->table = decodeTable(v->text).value_or(std::vector<TableRow>{});
    return *v->table;
}

void IniFile::setRaw(const std::string& section, const std::string& key, const std::string& value) {
    auto& slot = values_[Key{section, key}];
    if (slot && slot->text == value) return;
    if (!slot) {
        slot = std::make_unique<Value>();
        slot->order = nextOrder_++;
    }
    slot->text = value; // reuses the stored text's buffer when it is large enough
    slot->list.reset();
    slot->table.reset();
    dirty_ = true;
}

void IniFile::setText(const std::string& section, const std::string& key, const std::string& value) {
    // Replacing invalid UTF-8 keeps a damaged name from making the whole file unreadable.
    setRaw(section, key,
           nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void IniFile::setNumber(const std::string& section, const std::string& key, double value) {
    if (std::isnan(value)) return;
    setRaw(section, key, formatStoredNumber(value));
}

void IniFile::setList(const std::string& section, const std::string& key, const std::vector<double>& list) {
    setRaw(section, key, encodeList(list));
    values_[Key{section, key}]->list = list;
}

void IniFile::setTable(const std::string& section, const std::string& key,
                       const std::vector<TableRow>& table) {
    auto it = values_.find(Key{section, key});
    if (it != values_.end() && it->second->table && it->second->table->size() == table.size()) {
        // Play changes only the first rows of a table: the text of the rows after the last
        // changed one is kept as it is, so a long table is not encoded again at every change.
        Value& v = *it->second;
        const auto& old = *v.table;
        size_t last = table.size();
        for (size_t i = table.size(); i-- > 0;)
            if (table[i] != old[i]) {
                last = i;
                break;
            }
        if (last == table.size()) return; // nothing changed
        if (last < kEncodeAgainRows) {
            // Where row `last` ends in the old text: at its closing bracket.
            size_t rows = 0, pos = std::string::npos;
            int depth = 0;
            for (size_t i = 0; i < v.text.size(); ++i) {
                if (v.text[i] == '[')
                    ++depth;
                else if (v.text[i] == ']' && --depth == 1 && rows++ == last) {
                    pos = i + 1;
                    break;
                }
            }
            if (pos != std::string::npos) {
                std::string head = encodeTable(
                    std::vector<TableRow>(table.begin(), table.begin() + static_cast<long>(last) + 1));
                head.pop_back(); // its closing bracket: the old text's rest follows
                head.append(v.text, pos, std::string::npos);
                v.text = std::move(head);
                v.table = table;
                v.list.reset();
                dirty_ = true;
                return;
            }
        }
    }
    setRaw(section, key, encodeTable(table));
    values_[Key{section, key}]->table = table;
}

std::string IniFile::serialize() const {
    // A document made for this write alone, in the order the keys first appeared.
    std::map<std::string, std::uint64_t> sectionOrder;
    for (const auto& [k, v] : values_) {
        // Keys outside any section must come first, above every section's name.
        auto [it, fresh] = sectionOrder.emplace(k.section, k.section.empty() ? 0 : v->order);
        if (!fresh) it->second = std::min(it->second, v->order);
    }
    struct Entry {
        std::uint64_t sectionOrder, order;
        const Key* key;
        const Value* value;
    };
    std::vector<Entry> sorted;
    sorted.reserve(values_.size());
    // values_ is ordered by section: each section's order is looked up once.
    const std::string* lastSection = nullptr;
    std::uint64_t lastOrder = 0;
    for (const auto& [k, v] : values_) {
        if (!lastSection || *lastSection != k.section)
            lastSection = &k.section, lastOrder = sectionOrder[k.section];
        sorted.push_back({lastOrder, v->order, &k, v.get()});
    }
    std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) {
        return a.sectionOrder != b.sectionOrder ? a.sectionOrder < b.sectionOrder : a.order < b.order;
    });
    std::vector<std::pair<const Key*, const Value*>> entries;
    entries.reserve(sorted.size());
    for (const Entry& e : sorted) entries.emplace_back(e.key, e.value);
    // Written directly: keys and section names are plain words and values hold no line break,
    // so the text is what the INI library would write, without copying every value twice.
    size_t bytes = 0;
    for (const auto& [k, v] : entries) bytes += k->section.size() + k->key.size() + v->text.size() + 6;
    std::string out;
    out.reserve(bytes);
    const std::string* section = nullptr;
    for (const auto& [k, v] : entries) {
        if (!section || *section != k->section) {
            if (section) out += '\n';
            if (!k->section.empty()) {
                out += '[';
                out += k->section;
                out += "]\n";
            }
            section = &k->section;
        }
        out += k->key;
        out += '=';
        out += v->text;
        out += '\n';
    }
    return out;
}

// ---------------------------------------------------------------- the store

SaveStore::SaveStore(SaveDisk& disk, DebugLog* log) : disk_(disk), log_(log) {}

IniFile& SaveStore::file(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return *it->second.file;
    Open open{std::make_unique<IniFile>(), Found::Missing};
    auto say = [&](const std::string& line) {
        if (log_) log_->line(line);
    };
    auto setAside = [&](const std::string& what) {
        const std::string aside = disk_.keepAside(name);
        say("Save file " + name + " " + what +
            (aside.empty() ? std::string("; it could not be moved aside") : "; kept as " + aside));
        open.found = Found::SetAside;
    };
    const auto size = disk_.size(name);
    if (size && *size > kMaxSaveFileBytes) {
        setAside("is " + std::to_string(*size) + " bytes, larger than any save");
    } else if (auto data = size ? disk_.read(name) : std::nullopt) {
        if (!open.file->load(*data)) {
            open.file->clear();
            setAside("could not be read");
        } else if (!open.file->problems().empty()) {
            const std::string copy = disk_.copyAside(name);
            std::string lines;
            for (const auto& p : open.file->problems()) lines += (lines.empty() ? "" : "; ") + p;
            say("Save file " + name + " was damaged; kept what could be read" +
                (copy.empty() ? std::string(" (no copy could be made)") : ", the file as it was is " + copy) +
                "; dropped or mended: " + lines);
            open.file->dirty_ = true; // the mended file replaces the damaged one at the next flush
            open.found = Found::Mended;
        } else {
            open.found = Found::Clean;
        }
    }
    return *files_.emplace(name, std::move(open)).first->second.file;
}

SaveStore::Found SaveStore::found(const std::string& name) {
    file(name);
    return files_[name].found;
}

void SaveStore::forget(const std::string& name) {
    files_.erase(name);
}

void SaveStore::remove(const std::string& name, bool durable) {
    disk_.remove(name, durable);
    auto it = files_.find(name);
    if (it != files_.end())
        it->second.file->clear();
    else
        files_.emplace(name, Open{std::make_unique<IniFile>(), Found::Missing});
}

void SaveStore::flush(const std::string& name, bool durable) {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second.file->dirty()) return;
    std::string why;
    if (disk_.replace(name, it->second.file->serialize(), durable, why)) {
        it->second.file->dirty_ = false;
    } else if (log_) {
        log_->line("Could not write " + name + ": " + why); // stays changed; the next flush tries again
    }
}

void SaveStore::flush(bool durable) {
    for (auto& [name, f] : files_)
        if (f.file->dirty()) flush(name, durable);
}

} // namespace clutch
