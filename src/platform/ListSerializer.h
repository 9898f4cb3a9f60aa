// The list serializer: how the dinosaur lists, the upgrade levels and the achievement table
// are kept as one text value in a save file. Lists are JSON arrays of numbers ("[0,3,1]"),
// the achievement table a JSON array of [state, counter] pairs, so any tool can read them.
// Text that is not a JSON array decodes as nothing, which readers treat as an absent key. In
// an array, each element that is not what it should be reads as its new-game value (0, or
// [0,0] for a row) and is counted in `bad`; the rest of the list is kept.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

std::string encodeList(const std::vector<double>& list);
std::optional<std::vector<double>> decodeList(std::string_view text, std::size_t* bad = nullptr);

using TableRow = std::array<double, 2>;
std::string encodeTable(const std::vector<TableRow>& table);
std::optional<std::vector<TableRow>> decodeTable(std::string_view text, std::size_t* bad = nullptr);

// Whether the text is a list or a table the game could have written: a JSON array whose
// elements are all finite numbers, or all [number, number] rows.
bool wellFormedList(std::string_view text);

// A JSON array made into a list or a table the game could have written: rows when most
// elements are arrays, else numbers, each bad element read as its new-game value. Empty when
// the text is no JSON array.
std::string mendList(std::string_view text);

} // namespace clutch
