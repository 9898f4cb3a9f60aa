// The list serializer: how the dinosaur lists, the upgrade levels and the achievement table
// are kept as one text value in a save file. Lists are JSON arrays of numbers ("[0,3,1]"),
// the achievement table a JSON array of [state, counter] pairs, so any tool can read them.
// Text that is not such a list decodes as nothing, which readers treat as an absent key.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace clutch {

std::string encodeList(const std::vector<double>& list);
std::optional<std::vector<double>> decodeList(std::string_view text);

using TableRow = std::array<double, 2>;
std::string encodeTable(const std::vector<TableRow>& table);
std::optional<std::vector<TableRow>> decodeTable(std::string_view text);

} // namespace clutch
