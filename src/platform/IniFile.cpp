#include "platform/IniFile.h"

#include "platform/NumberChars.h"

#include <nlohmann/json.hpp>

// Text is kept as UTF-8 bytes; the file checks the encoding itself (Debian builds the
// library's own conversion against ICU, which the game does not need).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace clutch {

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
// ---------------------------------------------------------------- one file

struct IniFile::Value {
    mutable std::string text; // read through written()
    std::uint64_t order = 0;
    mutable std::optional<std::vector<double>> list; // decoded on first use after each write
    mutable std::optional<std::vector<TableRow>> table;
    // What the text is: as it was read or set, or exactly what encoding the list or the table
    // above gives. Then a change encodes only the entries from the first changed to the last,
    // and the text of the others is kept.
    enum class Made { AsGiven, FromList, FromTable };
    Made made = Made::AsGiven;
    // A table's rows changed since its text was last written, as runs of rows (first, last):
    // they are encoded into the text when it is next read, once however often they changed.
    // Only a table made from its rows has some.
    mutable std::vector<std::pair<size_t, size_t>> stale;

    const std::string& written() const;
};

IniFile::IniFile() = default;
IniFile::~IniFile() = default;

void IniFile::clear() {
    values_.clear();
    problems_.clear();
    damaged_.clear();
    section_.clear();
    nextOrder_ = 0;
    dirty_ = false;
}

namespace {
constexpr size_t kEncodeAgainRows = 64;

// The same bits: the same text (0 and -0 are equal numbers, written "0" and "-0").
template <class T> bool sameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The entries first to last (with the commas between them) of an encoded list or table's text
// ("[1,2,3]", "[[1,2],[3,4]]") given way to those of `encoded`, the encoding of the new entries
// alone; false, the text unchanged, when the text has fewer entries.
bool replaceEntries(std::string& text, size_t first, size_t last, const std::string& encoded) {
    size_t begin = std::string::npos, end = std::string::npos;
    size_t pos = 1; // after the opening bracket
    for (size_t entry = 0; pos < text.size(); ++entry) {
        if (entry == first) begin = pos;
        // A row ends at its closing bracket (it holds no other), a number at the next comma or
        // the closing bracket of the list.
        const size_t stop = text[pos] == '[' ? text.find(']', pos) + 1 : text.find_first_of(",]", pos);
        if (stop == std::string::npos || stop == 0 || stop >= text.size()) return false;
        if (entry == last) {
            end = stop;
            break;
        }
        if (text[stop] != ',') return false;
        pos = stop + 1;
    }
    if (begin == std::string::npos || end == std::string::npos || encoded.size() < 2) return false;
    text.replace(begin, end - begin, encoded, 1, encoded.size() - 2);
    return true;
}

} // namespace

const std::string& IniFile::Value::written() const {
    if (stale.empty()) return text;
    // Runs that overlap or touch become one; the last is written first, as a run's place is
    // found by counting the entries before it.
    std::sort(stale.begin(), stale.end());
    std::vector<std::pair<size_t, size_t>> runs;
    for (const auto& r : stale)
        if (!runs.empty() && r.first <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, r.second);
        else
            runs.push_back(r);
    stale.clear();
    for (auto r = runs.rbegin(); r != runs.rend(); ++r) {
        const std::vector<TableRow> rows(table->begin() + static_cast<long>(r->first),
                                         table->begin() + static_cast<long>(r->second) + 1);
        if (!replaceEntries(text, r->first, r->second, encodeTable(rows))) {
            text = encodeTable(*table);
            break;
        }
    }
    return text;
}

namespace {
void configure(CSimpleIniA& ini) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetQuotes(false);
    ini.SetSpaces(false);
}

// The length of the well-formed UTF-8 sequence at s[i], or 0 when there is none.
size_t utf8Length(std::string_view s, size_t i) {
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
        return 0;
    if (s.size() - i <= extra) return 0;
    for (size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return extra + 1;
}

bool validUtf8(std::string_view s) {
    for (size_t i = 0, n = 0; i < s.size(); i += n)
        if ((n = utf8Length(s, i)) == 0) return false;
    return true;
}

// The text with each byte that is not UTF-8 replaced by U+FFFD, the rest kept as it is.
std::string replaceBadUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size();) {
        const size_t n = utf8Length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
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

bool IniFile::readLine(std::string_view line, size_t lineNo, std::string& clean) {
    auto problem = [&](const std::string& why) {
        problems_.push_back("line " + std::to_string(lineNo) + ": " + why);
    };
    // The key the line names, when its name can be read: a damaged line damages that key.
    auto damaged = [&] {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return;
        const std::string_view name = trim(line.substr(0, eq));
        if (plainName(name)) damaged_.insert({section_, std::string(name)});
    };
    std::string fixed; // a line with bytes the game never writes: those replaced, the rest kept
    const bool control = std::any_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t'; // the game writes none (texts are escaped)
    });
    if (control) {
        problem("bytes that are not text, replaced");
        fixed.assign(line);
        for (char& c : fixed)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = '?';
        line = fixed;
        damaged();
    }
    if (!validUtf8(line)) {
        problem("bytes that are not text, replaced");
        line = fixed = replaceBadUtf8(line);
        damaged();
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    bool key = false;
    if (line.front() == '[') {
        if (line.back() != ']' || !plainName(trim(line.substr(1, line.size() - 2)))) {
            problem("not INI");
            return false;
        }
        section_ = std::string(trim(line.substr(1, line.size() - 2)));
    } else {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !plainName(trim(line.substr(0, eq)))) {
            problem("not INI");
            return false;
        }
        const std::string_view value = trim(line.substr(eq + 1));
        if (const char* bad = badValue(value)) {
            problem(bad);
            damaged();
            // A list is kept with its bad elements read as new-game values.
            const std::string mended = value.front() == '[' ? mendList(value) : std::string();
            if (mended.empty()) return false;
            clean.append(trim(line.substr(0, eq)));
            clean += '=';
            clean += mended;
            clean += '\n';
            return true;
        }
        key = true;
    }
    clean.append(line);
    clean += '\n';
    return key;
}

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
        kept += readLine(trim(whole), ++lineNo, clean) ? 1 : 0;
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
    auto it = values_.find(KeyView{section, key});
    return it == values_.end() ? nullptr : it->second.get();
}

std::optional<std::string> IniFile::raw(const std::string& section, const std::string& key) const {
    const Value* v = find(section, key);
    if (!v) return std::nullopt;
    return v->written();
}

bool IniFile::has(const std::string& section, const std::string& key) const {
    return find(section, key) != nullptr;
}

std::string IniFile::text(const std::string& section, const std::string& key,
                          const std::string& absent) const {
    const Value* v = find(section, key);
    if (!v) return absent;
    const std::string& written = v->written();
    if (!written.empty() && written.front() == '"') {
        auto j = nlohmann::json::parse(written, nullptr, false);
        if (j.is_string()) return j.get<std::string>();
    }
    return written; // a hand-written, unquoted value reads as it stands
}

double IniFile::number(const std::string& section, const std::string& key, double absent) const {
    const Value* v = find(section, key);
    if (!v) return absent;
    return parseStoredNumber(v->written()).value_or(absent);
}

const std::vector<double>& IniFile::list(const std::string& section, const std::string& key) const {
    static const std::vector<double> none;
    const Value* v = find(section, key);
    if (!v) return none;
    if (!v->list) v->list = decodeList(v->written()).value_or(std::vector<double>{});
    return *v->list;
}

const std::vector<TableRow>& IniFile::table(const std::string& section, const std::string& key) const {
    static const std::vector<TableRow> none;
    const Value* v = find(section, key);
    if (!v) return none;
    if (!v->table) v->table = decodeTable(v->written()).value_or(std::vector<TableRow>{});
    return *v->table;
}

void IniFile::setRaw(const std::string& section, const std::string& key, const std::string& value) {
    auto it = values_.find(KeyView{section, key});
    if (it == values_.end()) it = values_.emplace(Key{section, key}, nullptr).first;
    auto& slot = it->second;
    if (slot && slot->written() == value) return;
    if (!slot) {
        slot = std::make_unique<Value>();
        slot->order = nextOrder_++;
    }
    slot->text = value; // reuses the stored text's buffer when it is large enough
    slot->stale.clear();
    slot->list.reset();
    slot->table.reset();
    slot->made = Value::Made::AsGiven;
    dirty_ = true;
}

void IniFile::erase(const std::string& section, const std::string& key) {
    if (values_.erase(Key{section, key})) dirty_ = true;
}

std::vector<std::pair<std::string, std::string>> IniFile::keys() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [k, v] : values_) out.emplace_back(k.section, k.key);
    std::sort(out.begin(), out.end());
    return out;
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
    auto it = values_.find(KeyView{section, key});
    if (it != values_.end() && it->second->made == Value::Made::FromList && it->second->list &&
        it->second->list->size() == list.size()) {
        Value& v = *it->second;
        const auto& old = *v.list;
        size_t first = 0, last = list.size();
        while (first < list.size() && sameBits(list[first], old[first])) ++first;
        if (first == list.size()) return; // the same text
        while (last-- > first && sameBits(list[last], old[last])) {
        }
        const std::vector<double> changed(list.begin() + static_cast<long>(first),
                                          list.begin() + static_cast<long>(last) + 1);
        if (replaceEntries(v.text, first, last, encodeList(changed))) {
            v.list = list;
            v.table.reset();
            dirty_ = true;
            return;
        }
    }
    setRaw(section, key, encodeList(list));
    Value& v = *values_.find(KeyView{section, key})->second;
    v.list = list;
    v.made = Value::Made::FromList;
}

void IniFile::setTable(const std::string& section, const std::string& key,
                       const std::vector<TableRow>& table) {
    auto it = values_.find(KeyView{section, key});
    if (it != values_.end() && it->second->table && it->second->table->size() == table.size() &&
        changeRows(*it->second, 0, table))
        return;
    setRaw(section, key, encodeTable(table));
    Value& v = *values_.find(KeyView{section, key})->second;
    v.table = table;
    v.made = Value::Made::FromTable;
}

void IniFile::setTableRows(const std::string& section, const std::string& key, std::size_t first,
                           std::span<const TableRow> rows) {
    // Decoded first, as setTable's caller read it.
    auto it = values_.find(KeyView{section, key});
    if (it != values_.end()) {
        Value& v = *it->second;
        if (!v.table) v.table = decodeTable(v.written()).value_or(std::vector<TableRow>{});
        if (first + rows.size() <= v.table->size() && changeRows(v, first, rows)) return;
    }
    std::vector<TableRow> whole = table(section, key);
    if (whole.size() < first + rows.size()) whole.resize(first + rows.size(), TableRow{});
    std::copy(rows.begin(), rows.end(), whole.begin() + static_cast<long>(first));
    setTable(section, key, whole);
}

bool IniFile::changeRows(Value& v, std::size_t at, std::span<const TableRow> rows) {
    // Play changes only the first rows of a table: the text of the rows after the last
    // changed one is kept as it is, so a long table is not encoded again at every change.
    std::vector<TableRow>& old = *v.table;
    const auto row = [&](size_t i) -> const TableRow& {
        return i >= at && i - at < rows.size() ? rows[i - at] : old[i];
    };
    const size_t end = at + rows.size(); // the rows after it are the old ones
    size_t last = old.size();
    for (size_t i = end; i-- > at;)
        if (rows[i - at] != old[i]) {
            last = i;
            break;
        }
    if (last == old.size()) return true; // nothing changed
    // A table read from the file whose text is what encoding it gives is taken as encoded.
    if (v.made == Value::Made::AsGiven && v.written() == encodeTable(old)) v.made = Value::Made::FromTable;
    if (v.made == Value::Made::FromTable) {
        // The text of the rows before the first changed one is what encoding them again
        // would give; those after the last changed one are kept, as below.
        size_t first = at;
        while (first < last && sameBits(rows[first - at], old[first])) ++first;
        bool tailSame = true;
        for (size_t i = last + 1; i < end && tailSame; ++i) tailSame = sameBits(rows[i - at], old[i]);
        if (tailSame) {
            // The text stays what encoding the table gives once the changed rows are encoded:
            // that waits until it is read (a save), however often they change before.
            std::copy(rows.begin(), rows.end(), old.begin() + static_cast<long>(at));
            v.list.reset();
            if (std::none_of(v.stale.begin(), v.stale.end(),
                             [&](const auto& r) { return r.first <= first && last <= r.second; }))
                v.stale.emplace_back(first, last);
            dirty_ = true;
            return true;
        }
        v.written(); // the rows changed before, first
        const std::vector<TableRow> changed(rows.begin() + static_cast<long>(first - at),
                                            rows.begin() + static_cast<long>(last - at) + 1);
        if (replaceEntries(v.text, first, last, encodeTable(changed))) {
            std::copy(rows.begin(), rows.end(), old.begin() + static_cast<long>(at));
            v.list.reset();
            // A kept row that is -0 where it was 0 still reads "0": no longer its encoding.
            if (!tailSame) v.made = Value::Made::AsGiven;
            dirty_ = true;
            return true;
        }
    }
    if (last < kEncodeAgainRows) {
        // Where row `last` ends in the old text: at its closing bracket.
        size_t count = 0, pos = std::string::npos;
        int depth = 0;
        for (size_t i = 0; i < v.text.size(); ++i) {
            if (v.text[i] == '[')
                ++depth;
            else if (v.text[i] == ']' && --depth == 1 && count++ == last) {
                pos = i + 1;
                break;
            }
        }
        if (pos != std::string::npos) {
            std::vector<TableRow> upTo;
            for (size_t i = 0; i <= last; ++i) upTo.push_back(row(i));
            std::string head = encodeTable(upTo);
            head.pop_back(); // its closing bracket: the old text's rest follows
            head.append(v.text, pos, std::string::npos);
            v.text = std::move(head);
            std::copy(rows.begin(), rows.end(), old.begin() + static_cast<long>(at));
            v.list.reset();
            v.made = Value::Made::AsGiven;
            dirty_ = true;
            return true;
        }
    }
    return false;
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
    // Each section's order is looked up once for each run of its keys.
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
    for (const auto& [k, v] : entries) bytes += k->section.size() + k->key.size() + v->written().size() + 6;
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
        out += v->written();
        out += '\n';
    }
    return out;
}
} // namespace clutch
