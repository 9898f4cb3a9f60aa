#include "platform/SaveStore.h"

#include "platform/DebugLog.h"

namespace clutch {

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
        if (failing()) {
            // One line when writing works again, as when it began to fail.
            if (log_) log_->line("Save files written again (" + name + ")");
            failure_.clear();
            notice_ = "Your game is saved again";
        }
    } else {
        // The file stays changed; a later flush tries again.
        if (!failing() && log_) log_->line("Could not write " + name + ": " + why + "; trying again");
        if (failure_ != why) notice_ = "Can't save: " + why;
        failure_ = why;
        untilRetry_ = kRetryFlushes;
    }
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
        out[name] = f.empty() ? std::nullopt : std::optional<std::string>(f.serialize());
    }
    return out;
}

bool SaveStore::flushTogether(bool durable) {
    size_t changed = 0;
    for (const auto& name : together_) {
        auto it = files_.find(name);
        changed += it != files_.end() && it->second.file->dirty();
    }
    if (changed < 2 || !encode_) return true;
    const auto record = encode_(contents(together_));
    if (!record) return true; // no record can be made: each file is still replaced whole
    std::string why;
    if (!disk_.replace(record_, *record, durable, why)) {
        if (!failing() && log_) log_->line("Could not write " + record_ + ": " + why + "; trying again");
        if (failure_ != why) notice_ = "Can't save: " + why;
        failure_ = why;
        untilRetry_ = kRetryFlushes;
        return false;
    }
    for (const auto& name : together_) flush(name, durable);
    bool written = true;
    for (const auto& name : together_) written = written && !files_[name].file->dirty();
    if (written) disk_.remove(record_, durable); // else the record stays, and a launch completes it
    return true;
}

void SaveStore::flush(bool durable) {
    if (failing() && !durable && --untilRetry_ > 0) return;
    if (!flushTogether(durable)) return;
    for (auto& [name, f] : files_)
        if (f.file->dirty()) flush(name, durable);
}
} // namespace clutch
