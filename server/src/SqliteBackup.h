// A consistent copy of a SQLite database while a server writes to it: SQLite's online backup
// API reads it in one read transaction (in WAL mode the writer carries on meanwhile), into a
// file beside the target that is then checked and renamed into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace clutch::scores {

struct BackupCheck {
    std::string integrity; // what PRAGMA integrity_check answered ("ok" when whole)
    int64_t players = 0;
};

// Copies the database at source to target and checks the copy. Throws std::runtime_error with the
// reason; target is only replaced by a copy that was made whole (its check is the caller's to judge).
BackupCheck backupSqlite(const std::filesystem::path& source, const std::filesystem::path& target);

} // namespace clutch::scores
