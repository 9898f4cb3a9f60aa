#include "state/SaveText.h"

#include "platform/Digest.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"
#include "state/SaveFiles.h"

#include <nlohmann/json.hpp>

#include <set>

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

std::string filesText(const nlohmann::json& files) {
    return files.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

// What each key holds, for the check of an imported file.
enum class Kind { Text, Amount, Time, List, Table };
struct KeyKind {
    const char* file;
    const char* section;
    const char* key;
    Kind kind;
};
constexpr KeyKind kKeys[] = {
    {kPersistent, kPlayer, kUsername, Kind::Text},       {kPersistent, kPlayer, kPid, Kind::Text},
    {kPersistent, kPlayer, kGems, Kind::Amount},         {kPersistent, kPlayer, kBones, Kind::Amount},
    {kPersistent, kPlayer, kDinoprestige, Kind::List},   {kPersistent, kPlayer, kUpgrades, Kind::List},
    {kPersistent, kPlayer, kAchievements, Kind::Table},  {kTemporary, kPlayer, kEggclicks, Kind::Amount},
    {kTemporary, kPlayer, kEggclicksleft, Kind::Amount}, {kTemporary, kPlayer, kGold, Kind::Amount},
    {kTemporary, kPlayer, kDinolist, Kind::List},        {kTemporary, kPlayer, kPiggybank, Kind::Amount},
    {kTemporary, kPlayer, kLastonline, Kind::Time},      {kTemporary, kDinochest, kLastopened, Kind::Time},
};

// Why the file is not one the game could have written, or empty.
std::string checkFile(const char* name, const std::string& data) {
    if (data.size() > kMaxSaveFileBytes) return std::string(name) + " is larger than any save";
    MemoryDisk disk;
    disk.files[name] = data;
    SaveStore store(disk, nullptr);
    const IniFile& f = store.file(name);
    if (store.found(name) != SaveStore::Found::Clean) {
        const auto& p = f.problems();
        return std::string(name) + " is damaged" + (p.empty() ? std::string() : " (" + p.front() + ")");
    }
    std::set<std::pair<std::string, std::string>> known;
    for (const auto& k : kKeys) {
        if (std::string_view(k.file) != name) continue;
        known.emplace(k.section, k.key);
        const auto raw = f.raw(k.section, k.key);
        if (!raw) continue;
        bool ok = true;
        switch (k.kind) {
        case Kind::Text:
            ok = !raw->empty() && raw->front() == '"';
            break;
        case Kind::Amount:
            ok = parseStoredNumber(*raw).value_or(-1) >= 0;
            break;
        case Kind::Time:
            ok = parseStoredNumber(*raw).has_value();
            break;
        // The load has checked that a list is whole; here only that it has the key's shape.
        case Kind::List:
            ok = raw->empty() || (wellFormedList(*raw) && raw->find('[', 1) == std::string::npos);
            break;
        case Kind::Table:
            ok = raw->empty() || (wellFormedList(*raw) && (raw->find('[', 1) != std::string::npos ||
                                                           f.table(k.section, k.key).empty()));
            break;
        }
        if (!ok) return std::string(name) + ": " + k.key + " holds no value the game writes";
    }
    // Every key the file holds must be one of the game's.
    std::string unknown;
    const std::string serialized = f.serialize();
    std::string section;
    size_t pos = 0;
    while (pos < serialized.size()) {
        size_t end = serialized.find('\n', pos);
        if (end == std::string::npos) end = serialized.size();
        std::string line = serialized.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const std::string key = line.substr(0, line.find('='));
        if (!known.count({section, key})) return std::string(name) + ": " + key + " is no key of the game";
    }
    return {};
}

} // namespace

SaveContents readSaveFiles(SaveDisk& disk) {
    return {disk.read(kPersistent), disk.read(kTemporary)};
}

std::string makeSaveText(const SaveContents& contents) {
    const nlohmann::json files = filesObject(contents);
    nlohmann::json doc = {{"game", kGameMark},
                          {"version", kSaveTextVersion},
                          {"files", files},
                          {"sha256", sha256Hex(filesText(files))}};
    return base64(doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<SaveContents> readSaveText(std::string_view text, std::string& error) {
    const auto json = unbase64(text);
    if (!json) {
        error = "this is not a saved game (not base64 text)";
        return std::nullopt;
    }
    const auto doc = nlohmann::json::parse(*json, nullptr, false);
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
    if (sha256Hex(text1) != sum.get<std::string>()) {
        error = "this saved game is damaged (its checksum does not match)";
        return std::nullopt;
    }
    SaveContents c;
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
    for (const auto& [name, data] :
         {std::pair{kPersistent, &c.persistent}, std::pair{kTemporary, &c.temporary}}) {
        if (!*data) continue;
        if (std::string why = checkFile(name, **data); !why.empty()) {
            error = "this saved game is damaged: " + why;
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
    return makeSaveText(readSaveFiles(store.disk()));
}

TransferResult importSave(SaveStore& store, std::string_view text, double nowDays, DebugLog* log) {
    std::string error;
    auto contents = readSaveText(text, error);
    if (!contents) return TransferResult::failed(error);
    return replaceSaveFiles(store, *contents, nowDays, log, "Save files replaced by an imported save");
}

} // namespace clutch
