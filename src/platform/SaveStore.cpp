#include "platform/SaveStore.h"

#include "platform/DebugLog.h"

#include <algorithm>

namespace clutch {

// ---------------------------------------------------------------- the store

SaveStore::SaveStore(SaveDisk& disk, DebugLog* log) : disk_(disk), log_(log) {}

IniFile& SaveStore::file(const std::string& name) {
    auto it = files_.find(name);
    if (it != files_.end()) return *it->second.file;
    Open open{std::make_unique<IniFile>(), Found::Missing, std::nullopt};
    auto say = [&](const std::string& line) {
        if (log_) log_->line(line);
    };
    auto setAside = [&](const std::string& what) {
        const std::string aside = disk_.keepAside(name);
        say("Save file " + name + " " + what +
            (aside.empty() ? std::string("; it could not be moved aside") : "; kept as " + aside));
        open.found = Found::SetAside;
    };
    const bool irregular = disk_.irregular(name);
    const auto size = irregular ? std::nullopt : disk_.size(name);
    auto data = size && *size <= kMaxSaveFileBytes ? disk_.read(name) : std::nullopt;
    if (irregular) {
        setAside("is no file (a folder, a device or a link out of the folder)");
    } else if (size && *size > kMaxSaveFileBytes) {
        setAside("is " + std::to_string(*size) + " bytes, larger than any save");
    } else if (size && !data) {
        setAside("could not be read");
    } else if (data) {
        if (!open.file->load(*data)) {
            open.file->clear();
            setAside("could not be read");
        } else if (open.file->empty()) {
            setAside("holds nothing"); // the game never writes an empty file
        } else if (!open.file->problems().empty()) {
            const std::string copy = disk_.copyAside(name);
            std::string lines;
            for (const auto& p : open.file->problems()) lines += (lines.empty() ? "" : "; ") + p;
            say("Save file " + name + " was damaged; kept what could be read" +
                (copy.empty() ? std::string(" (no copy could be made)") : ", the file as it was is " + copy) +
                "; dropped or mended: " + lines);
            open.file->dirty_ = true; // the mended file replaces the damaged one at the next flush
            open.found = Found::Mended;
            open.onDisk = *data;
        } else {
            open.found = Found::Clean;
            open.onDisk = std::move(data);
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
    if (it != files_.end()) {
        it->second.file->clear();
        it->second.onDisk.reset();
    } else
        files_.emplace(name, Open{std::make_unique<IniFile>(), Found::Missing, std::nullopt});
}

bool SaveStore::together(const std::string& name) const {
    return encode_ && std::find(together_.begin(), together_.end(), name) != together_.end();
}

void SaveStore::failed(const std::string& name, const std::string& why) {
    // One line when writing begins to fail; the file stays changed and a later flush tries again.
    if (!failing() && log_) log_->line("Could not write " + name + ": " + why + "; trying again");
    if (failure_ != why) notice_ = "Can't save: " + why;
    failure_ = why;
    untilRetry_ = kRetryFlushes;
}

void SaveStore::writeFile(const std::string& name, bool durable) {
    auto it = files_.find(name);
    if (it == files_.end() || !it->second.file->dirty()) return;
    std::string why;
    std::string data = it->second.file->serialize();
    if (disk_.replace(name, data, durable, why)) {
        it->second.file->dirty_ = false;
        it->second.onDisk = std::move(data);
        if (failing()) {
            // One line when writing works again, as when it began to fail.
            if (log_) log_->line("Save files written again (" + name + ")");
            failure_.clear();
            notice_ = "Your game is saved again";
        }
    } else {
        failed(name, why);
    }
}

void SaveStore::flush(const std::string& name, bool durable) {
    if (together(name))
        flushTogether(durable);
    else
        writeFile(name, durable);
}

void SaveStore::writeTogether(std::vector<std::string> names, std::string record, RecordEncoder encode) {
    together_ = std::move(names);
    record_ = std::move(record);
    encode_ = std::move(encode);
}

SaveStore::Contents SaveStore::contents(const std::vector<std::string>& names) {
    Contents out;
    for (const auto& name : names) {
        const IniFile& f = file(name);
        const Open& open = files_[name];
        // A file as it was read stays byte for byte what the disk holds.
        out[name] =
            f.dirty() ? (f.empty() ? std::nullopt : std::optional<std::string>(f.serialize())) : open.onDisk;
    }
    return out;
}

bool SaveStore::writeRecord(bool durable) {
    const Contents files = contents(together_);
    Contents previous;
    for (const auto& name : together_) previous[name] = files_[name].onDisk;
    const auto record = encode_({generation_ + 1, files, previous});
    std::string why;
    if (!record) {
        // No record can be made (a file that is not text): each file is still replaced whole,
        // and an older record must not bring back what it held.
        disk_.remove(record_, durable);
        recordStands_ = false;
        return true;
    }
    if (!disk_.replace(record_, *record, durable, why)) {
        failed(record_, why);
        return false;
    }
    recordStands(generation_ + 1);
    return true;
}

bool SaveStore::flushTogether(bool durable) {
    if (!encode_) return true;
    size_t changed = 0;
    for (const auto& name : together_) {
        auto it = files_.find(name);
        changed += it != files_.end() && it->second.file->dirty();
    }
    if (changed >= 2 || (durable && (changed > 0 || !recordStands_))) {
        // The record first: a stop before the files are written leaves them as the record's
        // previous generation, and the next launch writes them from the record.
        if (!writeRecord(durable)) return false;
    } else if (changed == 0) {
        return true;
    } else if (recordStands_) {
        // One file of a step of play: one atomic replace, and the record would hold less.
        disk_.remove(record_, false);
        recordStands_ = false;
    }
    for (const auto& name : together_) writeFile(name, durable);
    return true;
}

void SaveStore::flush(bool durable) {
    if (failing() && !durable && --untilRetry_ > 0) return;
    if (!flushTogether(durable)) return;
    for (auto& [name, f] : files_)
        if (f.file->dirty()) writeFile(name, durable);
}
} // namespace clutch
