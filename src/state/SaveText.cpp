/*
 * Packs the two save files into one base64 text and unpacks it again, for export, import and the
 * commit record. The text is a JSON document with a game mark, a version, the files by name and a
 * SHA-256 of the files object. decodeSaveText checks this envelope only; readSaveText goes on to
 * check the keys inside each file, and importSave accepts nothing that has not passed both. A
 * commit record is the same document with two more fields, so it is read through decodeSaveText
 * too.
 */
#include "state/SaveText.h"

#include "platform/Digest.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/SaveFiles.h"
#include "state/SaveKeys.h"

#include <nlohmann/json.hpp>

namespace clutch {

using namespace keys;

namespace {

constexpr const char* kGameMark = "clutch";

nlohmann::json filesObject(const SaveContents& c) {
    nlohmann::json files = nlohmann::json::object();
    if (c.persistent) files[kPersistent] = *c.persistent;
    if (c.temporary) files[kTemporary] = *c.temporary;
    return files;
}

// The checksum is taken over exactly this text, when writing and when reading, so any change to
// the dump's settings makes existing saves fail their check. The JSON object keeps its names
// sorted, so parsing and dumping again gives the same bytes. Strict handling throws on bytes that
// are not UTF-8.
std::string filesText(const nlohmann::json& files) {
    return files.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// Why the file is not one the game could have written, or empty.
std::string checkFile(const char* name, const std::string& data, ElementBounds bounds) {
    if (data.size() > kMaxSaveFileBytes) return std::string(name) + " is larger than any save";
    // The data is read by a real SaveStore over a disk in memory, so it is parsed as a save file
    // is in play while the player's own files stay untouched.
    MemoryDisk disk;
    disk.files[name] = data;
    SaveStore store(disk, nullptr);
    const IniFile& f = store.file(name);
    // A file with no key but with problems goes on to the next test, which can name the first
    // problem.
    if (f.empty() && f.problems().empty()) return std::string(name) + " holds no key"; // never written so
    if (store.found(name) != SaveStore::Found::Clean) {
        const auto& p = f.problems();
        return std::string(name) + " is damaged" + (p.empty() ? std::string() : " (" + p.front() + ")");
    }
    for (const SaveKey& k : saveKeys()) {
        if (std::string_view(k.file) != name) continue;
        const auto raw = f.raw(k.section, k.key);
        // An absent key is no damage; keys outside the table are not looked at.
        if (!raw) continue;
        auto why = badStoredValue(k, *raw);
        // Asked only once the table has accepted the value, as beyondElementBound expects.
        if (!why) why = beyondElementBound(k, *raw, bounds);
        if (why) return std::string(name) + ": " + k.key + " holds no value the game writes (" + *why + ")";
    }
    return {};
}

} // namespace

SaveContents readSaveFiles(SaveDisk& disk) {
    return {disk.read(kPersistent), disk.read(kTemporary)};
}

namespace {
nlohmann::json saveDocument(const SaveContents& contents) {
    const nlohmann::json files = filesObject(contents);
    return {{"game", kGameMark},
            {"version", kSaveTextVersion},
            {"files", files},
            {"sha256", sha256Hex(filesText(files))}};
}
std::string encodeDocument(const nlohmann::json& doc) {
    return base64(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
} // namespace

std::string makeSaveText(const SaveContents& contents) {
    return encodeDocument(saveDocument(contents));
}

std::string makeCommitRecord(const SaveContents& files, const SaveContents& previous,
                             std::uint64_t generation) {
    nlohmann::json doc = saveDocument(files);
    // Added beside "files", outside what the checksum covers, so the document still passes
    // decodeSaveText.
    doc["generation"] = generation;
    nlohmann::json before = nlohmann::json::object();
    // Only the digest of the earlier file is kept, enough to recognise it but not to bring it
    // back. A file that did not exist gets no entry.
    if (previous.persistent) before[kPersistent] = sha256Hex(*previous.persistent);
    if (previous.temporary) before[kTemporary] = sha256Hex(*previous.temporary);
    doc["previous"] = before;
    return encodeDocument(doc);
}

std::optional<CommitRecord> readCommitRecord(std::string_view text, std::string& error) {
    auto files = decodeSaveText(text, error);
    if (!files) return std::nullopt;
    CommitRecord r;
    r.files = std::move(*files);
    // A whole text: the document parses again.
    const auto doc = nlohmann::json::parse(*unbase64(text), nullptr, false);
    // A missing, negative or non-numeric generation leaves the field at its default and does not
    // make the record unreadable.
    if (const auto g = doc.value("generation", nlohmann::json()); g.is_number_unsigned())
        r.generation = g.get<std::uint64_t>();
    if (const auto before = doc.value("previous", nlohmann::json()); before.is_object()) {
        // Each slot points into r, so the assignment in the loop fills the record itself; a name
        // without a text digest leaves its slot untouched.
        for (auto [name, slot] : {std::pair{kPersistent, &r.previousSha256.persistent},
                                  std::pair{kTemporary, &r.previousSha256.temporary}})
            if (const auto h = before.value(name, nlohmann::json()); h.is_string())
                *slot = h.get<std::string>();
    }
    return r;
}

std::optional<SaveContents> readSaveText(std::string_view text, std::string& error, ElementBounds bounds) {
    auto c = decodeSaveText(text, error);
    if (!c) return std::nullopt;
    for (const auto& [name, data] :
         {std::pair{kPersistent, &c->persistent}, std::pair{kTemporary, &c->temporary}}) {
        // A save may lack either file; only those present are checked.
        if (!*data) continue;
        if (std::string why = checkFile(name, **data, bounds); !why.empty()) {
            error = "this saved game is damaged: " + why;
            return std::nullopt;
        }
    }
    return c;
}

std::optional<SaveContents> decodeSaveText(std::string_view text, std::string& error) {
    // The size is tested first, so an oversized text is never decoded or parsed.
    if (text.size() > kMaxSaveTextBytes) {
        error = "this text is larger than any saved game (" + std::to_string(text.size()) + " bytes)";
        return std::nullopt;
    }
    const auto json = unbase64(text);
    if (!json) {
        error = "this is not a saved game (not base64 text)";
        return std::nullopt;
    }
    const auto doc = nlohmann::json::parse(*json, nullptr, false);
    // value() may only be called on an object, so that test comes first; it also catches a failed
    // parse. A missing field reads as null, here and below, and fails the test of its type or
    // content.
    if (!doc.is_object() || doc.value("game", nlohmann::json()) != kGameMark) {
        error = "this is not a saved game of Clutch";
        return std::nullopt;
    }
    const auto version = doc.value("version", nlohmann::json());
    if (!version.is_number_integer() || version.get<long long>() != kSaveTextVersion) {
        error = "this saved game has version " + version.dump() + "; this game reads version " +
                std::to_string(kSaveTextVersion);
        return std::nullopt;
    }
    const auto files = doc.value("files", nlohmann::json());
    const auto sum = doc.value("sha256", nlohmann::json());
    if (!files.is_object() || !sum.is_string()) {
        error = "this saved game is incomplete";
        return std::nullopt;
    }
    std::string text1;
    try {
        text1 = filesText(files);
    } catch (const nlohmann::json::exception&) {
        error = "this saved game is damaged (its files are not text)";
        return std::nullopt;
    }
    // Compared before any file is taken out, so the loop below works on the files as they were
    // when the text was made.
    if (sha256Hex(text1) != sum.get<std::string>()) {
        error = "this saved game is damaged (its checksum does not match)";
        return std::nullopt;
    }
    SaveContents c;
    // An object with no files passes and gives contents with both files absent; importSave refuses
    // that case itself.
    for (const auto& [name, data] : files.items()) {
        if (!data.is_string()) {
            error = "this saved game is damaged (" + name + " is not text)";
            return std::nullopt;
        }
        if (name == kPersistent)
            c.persistent = data.get<std::string>();
        else if (name == kTemporary)
            c.temporary = data.get<std::string>();
        else {
            error = "this saved game holds a file the game does not know: " + name;
            return std::nullopt;
        }
    }
    return c;
}

std::string exportSave(SaveStore& store) {
    // Through the store, so that what was changed is written and what was damaged is mended.
    store.file(kPersistent);
    store.file(kTemporary);
    store.flush(true);
    // Read back from the disk, so the flush must come first or recent changes would be left out of
    // the export.
    return makeSaveText(readSaveFiles(store.disk()));
}

TransferResult importSave(SaveStore& store, std::string_view text, ElementBounds bounds, double nowDays,
                          DebugLog* log) {
    std::string error;
    auto contents = readSaveText(text, error, bounds);
    // All refusals return before the store is touched, so a failed import leaves the current save
    // as it was.
    if (!contents) return TransferResult::failed(error);
    // It would delete both files: the player would start again with nothing.
    if (!contents->persistent && !contents->temporary)
        return TransferResult::failed("this saved game holds no save file");
    // A file absent from the import is deleted here, not kept from the current save.
    return replaceSaveFiles(store, *contents, nowDays, log, "Save files replaced by an imported save");
}

} // namespace clutch
