// The save keys, declared once: which file and section each lives in, what kind of value it
// holds and within which bounds, its new-game value, and the global value it loads into. The
// start-up load, `save`, the repair of a damaged file, the check of an imported save and the
// state dump all read this table; adding a save field is one row here (and its owner's code).
//
// A key the table does not know is kept as it is: read, written back and exported.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class IniFile;
struct GameState;

enum class KeyKind {
    Text,   // a JSON string literal
    Number, // a finite number within the bounds
    Whole,  // a whole number within the bounds
    Time,   // a moment in days since 1970, within the bounds
    List,   // a JSON array of whole numbers, each within the bounds
    Table,  // a JSON array of [number, number] rows, each number within the bounds
};

struct SaveKey {
    const char* file;
    const char* section;
    const char* key;
    KeyKind kind;
    double least, most;     // of the number, or of each element of a list or table
    double newGame;         // what an absent number reads as (NaN: its owner decides, from the clock)
    const char* textPrefix; // a text must begin with this, when it is not empty
    // The global value it loads into, if any (the others are read by their owners).
    double GameState::*number;
    std::vector<double> GameState::*list;
    std::string GameState::*text;
};

// Every key of the two save files, in the order the game first writes them.
std::span<const SaveKey> saveKeys();

// The row of a key, or nothing when the table does not know it.
const SaveKey* findSaveKey(std::string_view file, std::string_view section, std::string_view key);

// Why the stored text is no value the game writes for the key, or nothing when it is one.
std::optional<std::string> badStoredValue(const SaveKey& k, std::string_view raw);

// A bound on one element of a list key, tighter than the table's own, which only a room above
// this one knows: an upgrade's level is at most its card's maximum. Whoever checks a save
// against such bounds is handed them by its caller.
struct ElementBound {
    std::string_view file, section, key;
    std::size_t element;
    double most;
};
using ElementBounds = std::span<const ElementBound>;

// Why an element of the stored list (a value the table accepts) is above a bound given for it,
// or nothing.
std::optional<std::string> beyondElementBound(const SaveKey& k, std::string_view raw, ElementBounds bounds);

// The key's good value in the file, or nothing (absent, or no value the game writes).
std::optional<std::string> goodStoredValue(const SaveKey& k, const IniFile& f);

} // namespace clutch
