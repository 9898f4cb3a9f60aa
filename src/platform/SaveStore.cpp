#include "platform/SaveStore.h"

#include "platform/DebugLog.h"
#include "platform/NumberChars.h"

#include <nlohmann/json.hpp>

// Text is kept as UTF-8 bytes; the store checks the encoding itself (Debian builds the
// library's own conversion against ICU, which the game does not need).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace clutch {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- numbers

std::string formatStoredNumber(double v) {
    if (!std::isfinite(v)) v = 0; // never write what cannot be read back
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

std::optional<std::string> FolderDisk::read(const std::string& name) {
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
        fs::create_directories(dir_, ec); // the folder may have been removed under us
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
    if (durable) syncDir();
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

// ---------------------------------------------------------------- one file

struct IniFile::Impl {
    CSimpleIniA ini;
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) { clear(); }
IniFile::~IniFile() = default;

void IniFile::clear() {
    impl_->ini.Reset();
    impl_->ini.SetUnicode(true);
    impl_->ini.SetMultiKey(false);
    impl_->ini.SetMultiLine(false);
    impl_->ini.SetQuotes(false);
    impl_->ini.SetSpaces(false);
    dirty_ = false;
}

namespace {
bool validUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || (c >= 0xC0 && c < 0xC2) || c > 0xF4 || i + extra >= s.size() + (extra ? 0 : 1)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// SimpleIni accepts almost anything; a save file must at least consist of sections,
// key=value lines, comments and blank lines, and hold no NUL byte.
bool looksLikeIni(const std::string& data) {
    if (data.find('\0') != std::string::npos || !validUtf8(data)) return false;
    size_t pos = 0;
    while (pos <= data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = data.size();
        std::string_view line(data.data() + pos, end - pos);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
            line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        if (pos == 0 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        const bool ok = line.empty() || line.front() == ';' || line.front() == '#' ||
                        (line.front() == '[' && line.back() == ']') ||
                        (line.find('=') != std::string_view::npos && line.front() != '=');
        if (!ok) return false;
        pos = end + 1;
    }
    return true;
}
} // namespace

bool IniFile::load(const std::string& data) {
    clear();
    if (!looksLikeIni(data)) return false;
    if (impl_->ini.LoadData(data.data(), data.size()) < 0) {
        clear();
        return false;
    }
    return true;
}

std::optional<std::string> IniFile::raw(const std::string& section, const std::string& key) const {
    const char* v = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!v) return std::nullopt;
    return std::string(v);
}

bool IniFile::has(const std::string& section, const std::string& key) const {
    return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::string IniFile::text(const std::string& section, const std::string& key, const std::string& absent) const {
    auto v = raw(section, key);
    if (!v) return absent;
    if (!v->empty() && v->front() == '"') {
        auto j = nlohmann::json::parse(*v, nullptr, false);
        if (j.is_string()) return j.get<std::string>();
    }
    return *v; // a hand-written, unquoted value reads as it stands
}

double IniFile::number(const std::string& section, const std::string& key, double absent) const {
    auto v = raw(section, key);
    if (!v) return absent;
    return parseStoredNumber(*v).value_or(absent);
}

void IniFile::setRaw(const std::string& section, const std::string& key, const std::string& value) {
    const char* old = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (old && value == old) return;
    impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
    dirty_ = true;
}

void IniFile::setText(const std::string& section, const std::string& key, const std::string& value) {
    // Replacing invalid UTF-8 keeps a damaged name from making the whole file unreadable.
    setRaw(section, key, nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void IniFile::setNumber(const std::string& section, const std::string& key, double value) {
    setRaw(section, key, formatStoredNumber(value));
}

std::string IniFile::serialize() const {
    std::string out;
    impl_->ini.Save(out);
    return out;
}

// ---------------------------------------------------------------- the store

SaveStore::SaveStore(SaveDisk& disk, DebugLog* log) : disk_(disk), log_(log) {}

IniFile& SaveStore::file(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return *it->second;
    auto f = std::make_unique<IniFile>();
    if (auto data = disk_.read(name)) {
        if (!f->load(*data)) {
            std::string aside = disk_.keepAside(name);
            if (log_) {
                log_->line("Save file " + name + " could not be read" +
                           (aside.empty() ? std::string("; it could not be moved aside")
                                          : "; kept as " + aside));
            }
        }
    }
    return *files_.emplace(name, std::move(f)).first->second;
}

void SaveStore::remove(const std::string& name, bool durable) {
    disk_.remove(name, durable);
    auto it = files_.find(name);
    if (it != files_.end()) it->second->clear();
    else files_.emplace(name, std::make_unique<IniFile>());
}

void SaveStore::flush(const std::string& name, bool durable) {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second->dirty()) return;
    std::string why;
    if (disk_.replace(name, it->second->serialize(), durable, why)) {
        it->second->dirty_ = false;
    } else if (log_) {
        log_->line("Could not write " + name + ": " + why); // stays changed; the next flush tries again
    }
}

void SaveStore::flush(bool durable) {
    for (auto& [name, f] : files_)
        if (f->dirty()) flush(name, durable);
}

} // namespace clutch
