/*
 * Keeps the save files in a folder, or in a map for tests, behind the interface SaveStore works
 * through. SaveStore asks irregular first, then size, then read, so that a foreign or oversized
 * entry is set aside without being loaded. FolderDisk's read and size repeat the irregular check
 * through isFile. Failures come back as false, an empty name or no value, and replace adds a
 * reason. The base class builds its fallbacks from read and replace.
 */
#include "platform/SaveDisk.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace clutch {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- folder disk

FolderDisk::FolderDisk(fs::path dir) : dir_(std::move(dir)) {
    std::error_code ec;
    fs::create_directories(dir_, ec);
}

// status follows links, so a link to a regular file passes the first test; irregular then refuses
// it if it leads out of the folder.
bool FolderDisk::isFile(const std::string& name) {
    std::error_code ec;
    const auto st = fs::status(dir_ / name, ec);
    return !ec && fs::is_regular_file(st) && !irregular(name);
}

bool FolderDisk::irregular(const std::string& name) {
    std::error_code ec;
    const fs::path path = dir_ / name;
    const auto link = fs::symlink_status(path, ec);
    // A name with nothing under it is merely missing, not irregular.
    if (ec || !fs::exists(link)) return false;
    if (fs::is_symlink(link)) {
        const fs::path target = fs::weakly_canonical(path, ec);
        const fs::path home = fs::weakly_canonical(dir_, ec);
        if (ec) return true;
        // With the folder at /s, a link to /s/a gives "a" and may stay, while one to /etc/x gives
        // "../etc/x" and is refused.
        const auto rel = target.lexically_relative(home);
        if (rel.empty() || *rel.begin() == "..") return true; // leads out of the folder
    }
    // Follows the link this time, so a link whose target is gone counts as irregular too.
    const auto st = fs::status(path, ec);
    return ec || !fs::is_regular_file(st);
}

std::optional<std::string> FolderDisk::read(const std::string& name) {
    // No value can mean missing or irregular; a caller that must know which asks irregular.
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
    // O_TRUNC drops whatever an interrupted replace left in the temporary file.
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
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        // write may take only part of the data: if 3000 of 8000 bytes went out, the next round
        // starts at byte 3000 with 5000 left.
        p += w;
        left -= static_cast<size_t>(w);
    }
    // The data is on the disk before the new name is: otherwise a power loss after the rename
    // reached the disk may leave the file empty, losing what an earlier durable write kept.
    // Only a durable replace waits for the name too (the folder's sync below).
    if ((durable ? ::fsync(fd) : ::fdatasync(fd)) != 0) {
        // The reason is taken before close and unlink, which may change errno.
        why = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    ::close(fd);
    // Until this succeeds the old file is untouched, so each failure above only has to delete the
    // temporary file.
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return false;
    }
    if (durable) {
        if (target.parent_path() == dir_) {
            syncDir();
        } else {
            // The rename changed a subfolder such as "backups", so that folder is the one to sync,
            // not the main one.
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
    // fs::remove gives false without an error when there was no such file, and that counts as
    // success.
    bool ok = fs::remove(dir_ / name, ec) || !ec;
    if (durable) syncDir();
    return ok;
}

std::string FolderDisk::keepAside(const std::string& name) {
    const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
    for (int n = 0; n < 1000; ++n) {
        // A second file set aside within the same second gets "-1" after the stamp, the next "-2",
        // so that earlier ones are not overwritten.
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
        // Unlike keepAside, this leaves the original under its own name, so the store can go on to
        // replace it with a mended version.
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
    // A missing folder sets the error at once and gives an empty list. Subfolders are not entered.
    for (fs::directory_iterator it(dir_ / folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(folder + "/" + it->path().filename().string());
    return out;
}

// ---------------------------------------------------------------- any disk

std::string SaveDisk::copyAside(const std::string& name) {
    auto data = read(name);
    if (!data) return {};
    // The name is fixed, so a later copy of the same file replaces the earlier one.
    const std::string aside = name + ".damaged";
    std::string why;
    return replace(aside, *data, true, why) ? aside : std::string();
}

std::optional<std::uintmax_t> SaveDisk::size(const std::string& name) {
    auto data = read(name);
    if (!data) return std::nullopt;
    return data->size();
}

bool SaveDisk::irregular(const std::string&) {
    return false;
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
    // Fails before anything changes, so the contents and both counters stay as they were.
    if (failWrites) {
        why = "writes are failing";
        return false;
    }
    files[name] = std::string(data);
    ++writes;
    // A durable write counts in both: one durable and two plain writes give writes 3 and
    // durableWrites 1.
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
    // Inserting into a std::map leaves its iterators valid, so the old entry can still be read and
    // then erased.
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
    // The slash keeps out names such as "backups2/a". Keys with the same prefix stand together in
    // the sorted map, so the walk can stop at the first that lacks it.
    const std::string prefix = folder + "/";
    for (auto it = files.lower_bound(prefix);
         it != files.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out.push_back(it->first);
    return out;
}
} // namespace clutch
