// The backups: the last few good generations of both save files, kept in "backups/" in the
// save folder, each a file holding the save text (state/SaveText.h).
#pragma once

#include "state/SaveText.h"

#include <string>
#include <vector>

namespace clutch {

class DebugLog;
class SaveDisk;
class SaveStore;

inline constexpr int kBackupGenerations = 5;
inline constexpr double kBackupEveryDays = 10.0 / (24 * 60); // ten minutes
inline constexpr const char* kBackupFolder = "backups";
// The commit record: what the two files hold after the game's last save of them, written and
// synced before the files, kept after them.
inline constexpr const char* kCommitRecord = "save.commit";

// The generations, newest first, as names in the disk ("backups/save-...").
std::vector<std::string> backupNames(SaveDisk& disk);

// Takes a generation of the files as they are on the disk, unless they are what the newest
// generation already holds or there is no file at all; keeps the newest kBackupGenerations.
// Returns whether a generation was written.
bool takeBackup(SaveDisk& disk, double nowDays, DebugLog* log);

// The same, at most once every kBackupEveryDays since the newest generation.
bool takeBackupIfDue(SaveDisk& disk, double nowDays, DebugLog* log);

// Brings back generation n (1 is the newest): takes a generation of the current files first
// (so that a restore can itself be undone), then replaces both files. A generation whose files
// hold what the game would not write (checked as an import is, against the bounds too) is
// refused, and nothing changes.
TransferResult restoreBackup(SaveStore& store, int n, double nowDays, DebugLog* log,
                             ElementBounds bounds = {});

// Makes the store write both files as one generation through the commit record (see
// SaveStore::writeTogether).
void writeBothTogether(SaveStore& store);

// Replaces both files by the contents as one generation (a file they lack is deleted); the
// store reads them afresh at their next use.
TransferResult commitSaveFiles(SaveStore& store, const SaveContents& contents);

// Brings the files to the commit record: a file that is not byte for byte what the record holds
// is written from it again, after a write stopped half way (the file is what the record names
// as the generation before) as after any other change (the file is first kept aside: a
// damaged byte, a change made by hand). Without a record (a save of an older version) the files
// are trusted as they are; a record that is not whole is dropped, the files kept; with both
// files gone (deleted to begin again) the record goes too. From then on
// the store writes both files together (writeBothTogether).
void followCommitRecord(SaveStore& store, DebugLog* log);

// What the launch did to the save files.
struct SaveRepair {
    bool repaired = false;        // a damaged key or file was repaired
    bool fromBackup = false;      // ... with a value from a backup
    bool readBackCleanly = true;  // the repaired files read back without damage
    long long backupMinutes = -1; // the newest generation a value came from (minutes since 1970)
    std::string notice;           // what the player is told, or empty
};

// A generation's moment as the player reads it ("2026-12-25 16:20", local time).
std::string backupTimeText(long long minutes);

// What the game does with its save folder at launch, before the start-up load: the stray
// "backups/*.tmp" of an interrupted backup write are removed, the files are brought to the
// commit record (followCommitRecord); every damaged key of either file
// (a bad value or element, a damaged line, a file that is empty, unreadable, no file or larger
// than any save, "persistent.ini" gone while "temporary.ini" holds a run) is repaired on its
// own from the newest generation that holds a good value for it, the damaged file kept aside
// and the sound keys and the sound file left as they are; when nothing needed repair, a
// generation of the files is taken.
SaveRepair prepareSaveFolder(SaveStore& store, double nowDays, DebugLog* log);

// Backs up the run as it stands, then replaces both files by the contents (a file they lack
// is deleted); the store reads them afresh at their next use. Logs `logLine` when done.
TransferResult replaceSaveFiles(SaveStore& store, const SaveContents& contents, double nowDays, DebugLog* log,
                                const std::string& logLine);

} // namespace clutch
