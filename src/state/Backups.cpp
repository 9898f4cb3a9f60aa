#include "state/Backups.h"

#include "platform/DebugLog.h"
#include "platform/Digest.h"
#include "platform/SaveStore.h"
#include "state/SaveFiles.h"
#include "state/SaveKeys.h"

#include <ctime>
#include <memory>
#include <optional>
#include <tuple>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace clutch {

using namespace keys;

namespace {

// The account first: a prestige's raised counts are on the disk before its run is deleted.
bool writeBoth(SaveDisk& disk, const SaveContents& c, std::string& why) {
    if (c.persistent ? !disk.replace(kPersistent, *c.persistent, true, why) : !disk.remove(kPersistent, true))
        return false;
    if (c.temporary ? !disk.replace(kTemporary, *c.temporary, true, why) : !disk.remove(kTemporary, true))
        return false;
    return true;
}

// Both save files as one generation: the commit record first (synced), holding the new pair and
// what the files held before, then the files. The record stays. A stop in between leaves files
// the record names as the previous generation, and the next launch writes the pair from the
// record: the files are the old pair or the new one, never a mix.
bool commitBoth(SaveStore& store, const SaveContents& c, std::string& why) {
    SaveDisk& disk = store.disk();
    const std::uint64_t generation = store.generation() + 1;
    if (!disk.replace(kCommitRecord, makeCommitRecord(c, readSaveFiles(disk), generation), true, why))
        return false;
    store.recordStands(generation);
    return writeBoth(disk, c, why);
}

struct Generation {
    unsigned long seq = 0;
    long long minutes = 0;
    std::string name;
};

// A name as the game writes it ("save-00000012-28800720.txt", numbers short enough never to
// overflow) read without sscanf, which costs more than the rest of a save's look at the backups.
bool readPlainName(std::string_view file, Generation& g) {
    constexpr size_t kMostDigits = 18;
    const auto number = [&](size_t& at, auto& value) {
        const size_t from = at;
        while (at < file.size() && file[at] >= '0' && file[at] <= '9') ++at;
        if (at == from || at - from > kMostDigits) return false;
        std::from_chars(file.data() + from, file.data() + at, value);
        return true;
    };
    size_t at = 5;
    return file.substr(0, at) == "save-" && number(at, g.seq) && at < file.size() && file[at++] == '-' &&
           number(at, g.minutes) && file.substr(at) == ".txt";
}

std::vector<Generation> generations(SaveDisk& disk) {
    std::vector<Generation> out;
    for (const auto& name : disk.list(kBackupFolder)) {
        Generation g;
        char tail = 0;
        const std::string file = name.substr(name.find('/') + 1);
        if (readPlainName(file, g) ||
            (std::sscanf(file.c_str(), "save-%lu-%lld.tx%c", &g.seq, &g.minutes, &tail) == 3 && tail == 't' &&
             file.size() > 4 && file.compare(file.size() - 4, 4, ".txt") == 0)) {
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
    if (!commitBoth(store, contents, why))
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

TransferResult restoreBackup(SaveStore& store, int n, double nowDays, DebugLog* log, ElementBounds bounds) {
    const auto gens = generations(store.disk());
    if (n < 1 || static_cast<size_t>(n) > gens.size())
        return TransferResult::failed("there is no backup " + std::to_string(n) + " (there are " +
                                      std::to_string(gens.size()) + ")");
    const std::string name = gens[static_cast<size_t>(n) - 1].name;
    auto text = store.disk().read(name);
    std::string error;
    auto contents = text ? readSaveText(*text, error, bounds) : std::nullopt;
    if (!contents) return TransferResult::failed("backup " + std::to_string(n) + " cannot be read: " + error);
    return replaceSaveFiles(store, *contents, nowDays, log, "Save files restored from backup " + name);
}

namespace {

// The generations' files, read on first use, newest first: where a damaged key's value comes from.
class BackupValues {
  public:
    explicit BackupValues(SaveDisk& disk) : disk_(disk) {
        for (const auto& g : generations(disk)) gens_.push_back({g.name, g.minutes, false, nullptr, nullptr});
    }

    struct Found {
        std::string value;
        std::string generation;
        long long minutes;
    };

    // The newest good value of the key any generation holds.
    std::optional<Found> value(const SaveKey& k) {
        for (auto& g : gens_)
            if (const IniFile* f = file(g, k.file))
                if (auto v = goodStoredValue(k, *f)) return Found{*v, g.name, g.minutes};
        return std::nullopt;
    }

    // The file as the newest generation holding it has it.
    const IniFile* newest(const std::string& name) {
        for (auto& g : gens_)
            if (const IniFile* f = file(g, name)) return f;
        return nullptr;
    }

  private:
    struct Gen {
        std::string name;
        long long minutes;
        bool read;
        std::unique_ptr<IniFile> persistent, temporary;
    };
    const IniFile* file(Gen& g, const std::string& name) {
        if (!g.read) {
            g.read = true;
            auto text = disk_.read(g.name);
            std::string error;
            if (auto c = text ? decodeSaveText(*text, error) : std::nullopt) {
                for (auto [data, slot] :
                     {std::pair{&c->persistent, &g.persistent}, std::pair{&c->temporary, &g.temporary}})
                    if (*data) {
                        *slot = std::make_unique<IniFile>();
                        (*slot)->load(**data);
                    }
            }
        }
        return name == kPersistent ? g.persistent.get() : g.temporary.get();
    }
    SaveDisk& disk_;
    std::vector<Gen> gens_;
};

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// A damaged section line leaves its keys under no section or another name: the key is taken
// back from there. The value it holds, or nothing when no good one stands elsewhere.
std::optional<std::string> takeFromAnotherSection(IniFile& f, const char* name, const SaveKey& k) {
    for (const auto& [section, key] : f.keys()) {
        if (key != k.key || section == k.section || findSaveKey(name, section, key)) continue;
        const auto there = f.raw(section, key);
        if (!there || badStoredValue(k, *there)) continue;
        f.setRaw(k.section, k.key, *there);
        f.erase(section, key);
        return there;
    }
    return std::nullopt;
}

// The keys a repair set, by where their values came from.
struct RepairedKeys {
    std::vector<std::string> fromBackup, mended, asNew;
    bool empty() const { return fromBackup.empty() && mended.empty() && asNew.empty(); }
};

// Says what the repair of the file did, writes the file and checks that it reads back cleanly.
void finishRepair(SaveStore& store, const char* name, SaveStore::Found found, const RepairedKeys& keys,
                  SaveRepair& report, DebugLog* log) {
    report.repaired = true;
    if (!keys.fromBackup.empty()) report.fromBackup = true;
    if (found == SaveStore::Found::Clean) {
        const std::string copy = store.disk().copyAside(name); // the damaged file as it was
        say(log,
            std::string("Save file ") + name + " held values the game does not write" +
                (copy.empty() ? std::string("; no copy could be made") : "; the file as it was is " + copy));
    }
    say(log, std::string("Save file ") + name + " repaired: " +
                 (keys.fromBackup.empty() ? std::string() : joined(keys.fromBackup) + " from the backups; ") +
                 (keys.mended.empty() ? std::string() : joined(keys.mended) + " mended; ") +
                 (keys.asNew.empty() ? std::string() : joined(keys.asNew) + " as a new game's; ") +
                 "the rest as it was");
    store.flush(name, true);
    // Backups wait until the repaired file reads back cleanly.
    store.forget(name);
    if (store.found(name) != SaveStore::Found::Clean) {
        report.readBackCleanly = false;
        say(log, std::string("Save file ") + name + " did not read back cleanly after its repair");
    }
}

// Repairs the damaged keys of one file key by key: each from the newest generation that holds a
// good value for it, else as far as it could be mended, else as a new game's. The keys that
// are sound are left as they are. `lost`: the whole file is gone.
void repairFile(SaveStore& store, const char* name, bool lost, BackupValues& backups, SaveRepair& report,
                DebugLog* log) {
    const SaveStore::Found found = store.found(name);
    const bool whole = lost || found == SaveStore::Found::SetAside;
    IniFile& f = store.file(name);
    RepairedKeys repaired;
    auto& [fromBackup, mended, asNew] = repaired;
    // A file with any damage may have lost keys with it: those the backups hold come back.
    bool damaged = found == SaveStore::Found::Mended;
    for (const SaveKey& k : saveKeys())
        if (std::string_view(k.file) == name)
            if (auto raw = f.raw(k.section, k.key); raw && badStoredValue(k, *raw)) damaged = true;
    // The name and the id go together: one without the other has lost it.
    auto accountHalf = [&](const SaveKey& k) {
        if (k.kind != KeyKind::Text) return false;
        for (const SaveKey& other : saveKeys())
            if (&other != &k && other.kind == KeyKind::Text && std::string_view(other.file) == name &&
                !f.text(other.section, other.key).empty())
                return true;
        return false;
    };
    for (const SaveKey& k : saveKeys()) {
        if (std::string_view(k.file) != name) continue;
        auto raw = f.raw(k.section, k.key);
        if (!raw && !whole) {
            raw = takeFromAnotherSection(f, name, k);
            if (raw) {
                mended.push_back(k.key);
                continue;
            }
        }
        const bool touched = f.damagedKeys().count({k.section, k.key}) > 0;
        const bool bad =
            whole || touched || (raw && badStoredValue(k, *raw)) || (!raw && (damaged || accountHalf(k)));
        if (!bad) continue;
        if (auto v = backups.value(k)) {
            f.setRaw(k.section, k.key, v->value);
            fromBackup.push_back(k.key);
            if (v->minutes > report.backupMinutes) report.backupMinutes = v->minutes;
            continue;
        }
        if (raw && !badStoredValue(k, *raw)) {
            if (touched) mended.push_back(k.key); // its bad elements or bytes were replaced
        } else if (raw) {
            f.erase(k.section, k.key);
            asNew.push_back(k.key);
        }
    }
    // Keys the game does not know come back with a lost file too.
    if (whole)
        if (const IniFile* old = backups.newest(name))
            for (const auto& [section, key] : old->keys())
                if (!findSaveKey(name, section, key) && !f.has(section, key))
                    f.setRaw(section, key, *old->raw(section, key));
    if (!repaired.empty()) finishRepair(store, name, found, repaired, report, log);
}

} // namespace

std::string backupTimeText(long long minutes) {
    const std::time_t t = static_cast<std::time_t>(minutes) * 60;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

void writeBothTogether(SaveStore& store) {
    store.writeTogether({kPersistent, kTemporary}, kCommitRecord,
                        [](const SaveStore::Generation& g) -> std::optional<std::string> {
                            try {
                                return makeCommitRecord(
                                    {g.files.at(kPersistent), g.files.at(kTemporary)},
                                    {g.previous.at(kPersistent), g.previous.at(kTemporary)}, g.number);
                            } catch (const std::exception&) { // a file that is not text: no record
                                return std::nullopt;
                            }
                        });
}

TransferResult commitSaveFiles(SaveStore& store, const SaveContents& contents) {
    std::string why;
    if (!commitBoth(store, contents, why)) return TransferResult::failed(why);
    store.forget(kPersistent);
    store.forget(kTemporary);
    return {};
}

void followCommitRecord(SaveStore& store, DebugLog* log) {
    writeBothTogether(store);
    SaveDisk& disk = store.disk();
    if (disk.irregular(kCommitRecord)) {
        const std::string aside = disk.keepAside(kCommitRecord);
        say(log, std::string("The commit record ") + kCommitRecord + " is no file" +
                     (aside.empty() ? std::string("; it could not be moved aside") : "; kept as " + aside));
        return;
    }
    const auto text = disk.read(kCommitRecord);
    if (!text) return; // a save of an older version: the files are trusted as they are
    std::string error;
    const auto record = readCommitRecord(*text, error);
    if (!record) {
        // Damaged itself: the files stay as they are, and the next write makes a new record.
        say(log,
            std::string("The commit record could not be read (") + error + "); the files stay as they are");
        disk.remove(kCommitRecord, true);
        return;
    }
    // Both files gone while the record holds a pair: deleted on purpose, to begin again (a
    // damage never takes both and leaves the record); the backups still hold them.
    if (!disk.size(kPersistent) && !disk.irregular(kPersistent) && !disk.size(kTemporary) &&
        !disk.irregular(kTemporary)) {
        say(log,
            std::string("Both save files are gone; ") + kCommitRecord + " is dropped and a new game begins");
        disk.remove(kCommitRecord, true);
        return;
    }
    store.recordStands(record->generation);
    const std::string generation = "generation " + std::to_string(record->generation);
    for (const auto& [name, want, before] :
         {std::tuple{kPersistent, &record->files.persistent, &record->previousSha256.persistent},
          std::tuple{kTemporary, &record->files.temporary, &record->previousSha256.temporary}}) {
        // What is no file, or larger than any save, is not read.
        const auto size = disk.irregular(name) ? std::nullopt : disk.size(name);
        const bool irregular = disk.irregular(name) || (size && *size > kMaxSaveFileBytes);
        const auto have = irregular || !size ? std::nullopt : disk.read(name);
        if (!irregular && have == *want) continue;
        // A write stopped after the record left the file as the generation before; anything
        // else (a damaged byte, a change made by hand, a file that is no file) is kept aside.
        const auto haveSum = have ? std::optional<std::string>(sha256Hex(*have)) : std::nullopt;
        const bool interrupted = !irregular && haveSum == *before;
        std::string aside;
        if (!interrupted && (irregular || have))
            aside = *want && have ? disk.copyAside(name) : disk.keepAside(name);
        std::string why;
        const bool written = *want ? disk.replace(name, **want, true, why) : disk.remove(name, true);
        say(log,
            std::string("Save file ") + name +
                (interrupted ? " was left by an interrupted save" : " is not as the game last wrote it") +
                (aside.empty() ? std::string() : " (kept as " + aside + ")") +
                (written ? "; written again from " + generation + " of " + kCommitRecord
                         : "; it could not be written again: " + why));
    }
    store.forget(kPersistent);
    store.forget(kTemporary);
}

SaveRepair prepareSaveFolder(SaveStore& store, double nowDays, DebugLog* log) {
    // What a backup write left when the game was stopped half way.
    for (const auto& name : store.disk().list(kBackupFolder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            store.disk().remove(name, false);
    // And what a replace of the files or of the record left (never renamed: not a save).
    for (const char* name : {kPersistent, kTemporary, kCommitRecord})
        if (store.disk().size(std::string(name) + ".tmp"))
            store.disk().remove(std::string(name) + ".tmp", false);
    followCommitRecord(store, log);
    using F = SaveStore::Found;
    const F p = store.found(kPersistent), t = store.found(kTemporary);
    // The account is gone while a run is there: lost, not a new game.
    const bool lostAccount = p == F::Missing && t != F::Missing;
    if (lostAccount)
        say(log,
            std::string("Save file ") + kPersistent + " is missing while " + kTemporary + " holds a run");
    SaveRepair report;
    BackupValues backups(store.disk());
    repairFile(store, kPersistent, lostAccount, backups, report, log);
    repairFile(store, kTemporary, false, backups, report, log);
    if (report.fromBackup) {
        report.notice = "Your save was repaired from the backup of " + backupTimeText(report.backupMinutes);
        say(log, report.notice);
        store.setNotice(report.notice);
    }
    // A generation only of files that read cleanly as they were found.
    if (!report.repaired) takeBackup(store.disk(), nowDays, log);
    return report;
}

} // namespace clutch
