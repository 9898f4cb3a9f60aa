// The application's icon for desktops: the egg (the first frame of sprEgg) centred on a
// square, as PNGs at the hicolor theme's sizes and as a scalable SVG written from the egg's
// own shapes, under <dir>/hicolor/<size>/apps/<name>.{png,svg}.
#pragma once

#include "Painter.h"

#include <filesystem>
#include <string>

namespace mkassets {

void writeAppIcons(const nlohmann::json& list, const IconSets& sets, const Palette& palette,
                   const std::filesystem::path& dir, const std::string& name);

} // namespace mkassets
