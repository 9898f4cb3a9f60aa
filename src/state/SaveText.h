// Both save files as one text a player can keep or paste into a message, and back again.
//
// The text is base64 of a small JSON document: {"game":"clutch","version":1,"files":{...},
// "sha256":"..."}, the checksum taken over the "files" object as written. A file that did not
// exist is absent from "files". The backups (state/Backups.h) hold the same text.
#pragma once

#include "state/SaveKeys.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class DebugLog;
class SaveDisk;
class SaveStore;

// What a transfer did: ok, or one line saying why not.
struct TransferResult {
    bool ok = true;
    std::string error;
    static TransferResult failed(std::string why) { return {false, std::move(why)}; }
    explicit operator bool() const { return ok; }
};

// The two files' bytes; nothing for a file that does not exist.
struct SaveContents {
    std::optional<std::string> persistent, temporary;
    bool operator==(const SaveContents&) const = default;
};

inline constexpr int kSaveTextVersion = 1;
// A save text longer than this is no text the game wrote (a real one is a few KiB): it is
// refused before it is decoded.
inline constexpr std::size_t kMaxSaveTextBytes = 1u << 20;

// The files as they are on the disk.
SaveContents readSaveFiles(SaveDisk& disk);

// The text of the contents, and the contents of a text. Reading checks the version and the
// checksum, and every file as the start-up load would read it: a text whose files hold a line
// or a value the game could not have written is refused, and so is one with a list element
// above a bound the caller gives.
std::string makeSaveText(const SaveContents& contents);
std::optional<SaveContents> readSaveText(std::string_view text, std::string& error,
                                         ElementBounds bounds = {});
// The contents of a text whose version and checksum are sound, its files not checked.
std::optional<SaveContents> decodeSaveText(std::string_view text, std::string& error);

// The commit record the game keeps beside the two files: the save text of the pair as the last
// write of either left it, with that write's generation number and the SHA-256 of each file as
// the disk held it before (absent: there was no file). An older version of the game reads it
// as a pair to write again.
struct CommitRecord {
    std::uint64_t generation = 0;
    SaveContents files;
    SaveContents previousSha256; // hex digests
};
std::string makeCommitRecord(const SaveContents& files, const SaveContents& previous,
                             std::uint64_t generation);
// Nothing when the record is not whole (its checksum does not match, it is cut short).
std::optional<CommitRecord> readCommitRecord(std::string_view text, std::string& error);

// Export: both files (as last written) as one text.
std::string exportSave(SaveStore& store);

// Import: checks the text (against the bounds too: the upgrades' maxima, stats/Upgrades.h),
// takes a backup generation of the current files, then replaces both files (a file the text
// lacks is deleted; a text with neither file is refused). On a refusal nothing is changed. The
// store forgets the files, so the next use reads the imported ones.
TransferResult importSave(SaveStore& store, std::string_view text, ElementBounds bounds, double nowDays,
                          DebugLog* log);

} // namespace clutch
