// Reading the art of a picture list entry: its layer template and the values each frame
// fills in, expanded into one plain list of layers per frame.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace mkassets {

// The layers of every frame of `entry` (named `name`, for messages). `defs` holds values
// that any picture may name; an entry's own "vars" come before them, a frame's values first.
std::vector<nlohmann::json> expandFrames(const std::string& name, const nlohmann::json& entry,
                                         const nlohmann::json& defs);

} // namespace mkassets
