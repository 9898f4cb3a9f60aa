/*
 * Holds the table of save keys and the checks that judge a stored value against its row.
 * badStoredValue tests the raw text by the row's kind and bounds, beyondElementBound adds the
 * caller's tighter limits on single list elements, and goodStoredValue joins a lookup in a file
 * with the first of these. The checks return a reason when the value is refused and nothing when
 * it passes, so an empty optional from them means good; goodStoredValue is the other way round.
 */
#include "state/SaveKeys.h"

#include "platform/IniFile.h"
#include "platform/ListSerializer.h"
#include "state/GameState.h"
#include "state/Saturate.h"
#include "state/SaveFiles.h"

#include <nlohmann/json.hpp>

namespace clutch {

using namespace keys;

namespace {
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
// A moment the game can have written: within two centuries of 1970 either way.
constexpr double kLatestDays = 200 * 365.25;

// The initializers are positional and must follow the order of SaveKey's fields. A null member
// pointer is allowed: the start-up load then skips the row, and the key's owner reads it.
constexpr SaveKey number(const char* file, const char* key, double newGame, double GameState::*member) {
    return {file, kPlayer, key, KeyKind::Number, 0, kLargestAmount, newGame, "", member, nullptr, nullptr};
}
constexpr SaveKey list(const char* file, const char* key, std::vector<double> GameState::*member) {
    return {file, kPlayer, key, KeyKind::List, 0, kLargestCount, kNone, "", nullptr, member, nullptr};
}
constexpr SaveKey time(const char* section, const char* key) {
    return {kTemporary, section, key,     KeyKind::Time, -kLatestDays, kLatestDays,
            kNone,      "",      nullptr, nullptr,       nullptr};
}

// A row's member pointer must suit its kind, because startupLoad picks the way to read a key from
// whichever pointer is set, not from the kind. For Text rows the bounds are unused and stand at 0.
constexpr SaveKey kSaveKeys[] = {
    {kPersistent, kPlayer, kUsername, KeyKind::Text, 0, 0, kNone, "", nullptr, nullptr, &GameState::username},
    {kPersistent, kPlayer, kPid, KeyKind::Text, 0, 0, kNone, "ID_", nullptr, nullptr, &GameState::pid},
    number(kPersistent, kGems, kNewGems, &GameState::gems),
    number(kPersistent, kBones, kNewBones, &GameState::bones),
    list(kPersistent, kDinoprestige, &GameState::dinoprestige),
    list(kPersistent, kUpgrades, nullptr),
    {kPersistent, kPlayer, kAchievements, KeyKind::Table, 0, kLargestAmount, kNone, "", nullptr, nullptr,
     nullptr},
    number(kTemporary, kEggclicks, kNewEggclicks, &GameState::eggclicks),
    {kTemporary, kPlayer, kEggclicksleft, KeyKind::Whole, 0, kLargestAmount, kNewEggclicksleft, "",
     &GameState::eggclicksleft, nullptr, nullptr},
    number(kTemporary, kGold, kNewGold, &GameState::gold),
    list(kTemporary, kDinolist, &GameState::dinolist),
    number(kTemporary, kPiggybank, kNewPiggybank, nullptr),
    time(kPlayer, kLastonline),
    time(kDinochest, kLastopened),
};
} // namespace

std::span<const SaveKey> saveKeys() {
    return kSaveKeys;
}

const SaveKey* findSaveKey(std::string_view file, std::string_view section, std::string_view key) {
    for (const SaveKey& k : saveKeys())
        if (file == k.file && section == k.section && key == k.key) return &k;
    return nullptr;
}

std::optional<std::string> badStoredValue(const SaveKey& k, std::string_view raw) {
    // Both bounds are inclusive. The finite test also turns away NaN and infinity, whatever the
    // row's bounds are.
    auto within = [&](double v) { return std::isfinite(v) && v >= k.least && v <= k.most; };
    switch (k.kind) {
    case KeyKind::Text: {
        // Checked before parsing, since JSON would also accept leading blanks or a value of
        // another type.
        if (raw.empty() || raw.front() != '"') return "not a quoted text";
        // With exceptions off, a failed parse gives a discarded value, which is not a string and
        // so is refused below.
        const auto j = nlohmann::json::parse(raw.begin(), raw.end(), nullptr, false);
        if (!j.is_string()) return "a text that does not end";
        const std::string s = j.get<std::string>();
        const std::string_view prefix = k.textPrefix;
        // An empty text passes without the prefix: for pid, both "" and "ID_7" are good, while "7"
        // is not.
        if (!s.empty() && s.compare(0, prefix.size(), prefix) != 0)
            return "a text that does not begin with " + std::string(prefix);
        return std::nullopt;
    }
    case KeyKind::Number:
    case KeyKind::Whole:
    case KeyKind::Time: {
        const auto v = parseStoredNumber(raw);
        if (!v) return "not a number";
        if (!within(*v)) return "a number out of bounds";
        if (k.kind == KeyKind::Whole && *v != std::floor(*v)) return "not a whole number";
        return std::nullopt;
    }
    case KeyKind::List: {
        if (!wellFormedList(raw)) return "not a list of numbers";
        const auto l = decodeList(raw);
        if (!l) return "not a list of numbers";
        for (double v : *l)
            if (!within(v) || v != std::floor(v)) return "a list element out of bounds";
        // The search starts past the opening bracket, so a second one means rows: [1,2] passes,
        // [[1,2]] does not.
        if (raw.find('[', 1) != std::string_view::npos) return "a table where a list belongs";
        return std::nullopt;
    }
    case KeyKind::Table: {
        if (!wellFormedList(raw)) return "not a table of numbers";
        const auto t = decodeTable(raw);
        if (!t) return "not a table of numbers";
        // An empty table is stored without any inner bracket, so [] is accepted. Unlike list
        // elements, the numbers in a row need not be whole.
        if (!t->empty() && raw.find('[', 1) == std::string_view::npos) return "a list where a table belongs";
        for (const auto& row : *t)
            if (!within(row[0]) || !within(row[1])) return "a table element out of bounds";
        return std::nullopt;
    }
    }
    return std::nullopt;
}

std::optional<std::string> beyondElementBound(const SaveKey& k, std::string_view raw, ElementBounds bounds) {
    if (k.kind != KeyKind::List) return std::nullopt;
    std::optional<std::vector<double>> l;
    for (const ElementBound& b : bounds) {
        if (b.file != k.file || b.section != k.section || b.key != k.key) continue;
        if (!l) l = decodeList(raw);
        // A list shorter than the bound's element is no fault, and a value equal to the bound
        // passes: with a most of 5, 5 is accepted and 6 is reported. The list is decoded once, at
        // the first bound that names this key.
        if (!l || b.element >= l->size() || (*l)[b.element] <= b.most) continue;
        return "element " + std::to_string(b.element) + " is " + formatStoredNumber((*l)[b.element]) +
               ", above its most of " + formatStoredNumber(b.most);
    }
    return std::nullopt;
}

std::optional<std::string> goodStoredValue(const SaveKey& k, const IniFile& f) {
    auto raw = f.raw(k.section, k.key);
    if (!raw || badStoredValue(k, *raw)) return std::nullopt;
    return raw;
}

} // namespace clutch
