#include "state/Backups.h"

#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "state/SaveFiles.h"

#include <algorithm>
#include <cstdio>

namespace clutch {

using namespace keys;

namespace {

bool writeBoth(SaveDisk& disk, const SaveContents& c, std::string& why) {
    if (c.temporary ? !disk.replace(kTemporary, *c.temporary, true, why) : !disk.remove(kTemporary, true))
        return false;
    if (c.persistent ? !disk.replace(kPersistent, *c.persistent, true, why) : !disk.remove(kPersistent, true))
        return false;
    return true;
}

struct Generation {
    unsigned long seq = 0;
    long long minutes = 0;
    std::string name;
};

std::vector<Generation> generations(SaveDisk& disk) {
    std::vector<Generation> out;
    for (const auto& name : disk.list(kBackupFolder)) {
        Generation g;
        char tail = 0;
        const std::string file = name.substr(name.find('/') + 1);
        if (std::sscanf(file.c_str(), "save-%lu-%lld.tx%c", &g.seq, &g.minutes, &tail) == 3 && tail == 't' &&
            file.size() > 4 && file.compare(file.size() - 4, 4, ".txt") == 0) {
            g.name = name;
            out.push_back(g);
        }
    }
    std::sort(out.begin(), out.end(), [](const Generation& a, const Generation& b) { return a.seq > b.seq; });
    return out;
}

std::optional<SaveContents> readGeneration(SaveDisk& disk, const std::string& name) {
    auto text = disk.read(name);
    if (!text) return std::nullopt;
    std::string error;
    return readSaveText(*text, error);
}

void say(DebugLog* log, const std::string& line) {
    if (log) log->line(line);
}

} // namespace

TransferResult replaceSaveFiles(SaveStore& store, const SaveContents& contents, double nowDays, DebugLog* log,
                                const std::string& logLine) {
    store.flush(true);
    takeBackup(store.disk(), nowDays, log);
    std::string why;
    if (!writeBoth(store.disk(), contents, why))
        return TransferResult::failed("the save files could not be written: " + why);
    store.forget(kPersistent);
    store.forget(kTemporary);
    say(log, logLine);
    return {};
}
std::vector<std::string> backupNames(SaveDisk& disk) {
    std::vector<std::string> out;
    for (const auto& g : generations(disk)) out.push_back(g.name);
    return out;
}

bool takeBackup(SaveDisk& disk, double nowDays, DebugLog* log) {
    const SaveContents now = readSaveFiles(disk);
    if (!now.persistent && !now.temporary) return false;
    auto gens = generations(disk);
    for (const auto& g : gens) {
        // The newest good generation: nothing to take when it holds these files already.
        if (auto c = readGeneration(disk, g.name)) {
            if (*c == now) return false;
            break;
        }
    }
    const std::string text = makeSaveText(now);
    std::string error;
    if (!readSaveText(text, error)) {
        say(log, "No backup taken: " + error);
        return false;
    }
    // A run killed between writing its generation and dropping the oldest left one too many; it
    // goes first, so that a kill in that moment again never leaves more than one too many.
    for (size_t i = kBackupGenerations; i < gens.size(); ++i) disk.remove(gens[i].name, false);
    if (gens.size() > static_cast<size_t>(kBackupGenerations)) gens.resize(kBackupGenerations);
    const unsigned long seq = gens.empty() ? 1 : gens.front().seq + 1;
    char name[96];
    std::snprintf(name, sizeof name, "%s/save-%08lu-%lld.txt", kBackupFolder, seq,
                  static_cast<long long>(nowDays * 24 * 60));
    std::string why;
    if (!disk.replace(name, text, true, why)) {
        say(log, std::string("Could not write the backup ") + name + ": " + why);
        return false;
    }
    gens.insert(gens.begin(), Generation{seq, 0, name});
    for (size_t i = kBackupGenerations; i < gens.size(); ++i) disk.remove(gens[i].name, false);
    return true;
}

bool takeBackupIfDue(SaveDisk& disk, double nowDays, DebugLog* log) {
    const auto gens = generations(disk);
    if (!gens.empty() &&
        nowDays * 24 * 60 - static_cast<double>(gens.front().minutes) < kBackupEveryDays * 24 * 60)
        return false;
    return takeBackup(disk, nowDays, log);
}

TransferResult restoreBackup(SaveStore& store, int n, double nowDays, DebugLog* log) {
    const auto gens = generations(store.disk());
    if (n < 1 || static_cast<size_t>(n) > gens.size())
        return TransferResult::failed("there is no backup " + std::to_string(n) + " (there are " +
                                      std::to_string(gens.size()) + ")");
    const std::string name = gens[static_cast<size_t>(n) - 1].name;
    auto text = store.disk().read(name);
    std::string error;
    auto contents = text ? readSaveText(*text, error) : std::nullopt;
    if (!contents) return TransferResult::failed("backup " + std::to_string(n) + " cannot be read: " + error);
    return replaceSaveFiles(store, *contents, nowDays, log, "Save files restored from backup " + name);
}

void prepareSaveFolder(SaveStore& store, double nowDays, DebugLog* log) {
    using F = SaveStore::Found;
    const F p = store.found(kPersistent), t = store.found(kTemporary);
    const bool lost = p == F::SetAside || t == F::SetAside || (p == F::Missing && t != F::Missing);
    if (lost) {
        for (const auto& g : generations(store.disk())) {
            auto c = readGeneration(store.disk(), g.name);
            if (!c) continue;
            std::string why;
            if (!writeBoth(store.disk(), *c, why)) {
                say(log, "Could not restore the backup " + g.name + ": " + why);
                return;
            }
            store.forget(kPersistent);
            store.forget(kTemporary);
            say(log, "Save files restored from backup " + g.name);
            return;
        }
        say(log, "A save file was lost and there is no backup to restore");
        return;
    }
    if ((p == F::Clean || p == F::Missing) && (t == F::Clean || t == F::Missing))
        takeBackup(store.disk(), nowDays, log);
}

} // namespace clutch
