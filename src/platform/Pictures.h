// The game's pictures: named strips of equally sized sub-images, as the asset step made them
// (rows of sub-images, at most 4096 px each way).
// Sizes are logical pixels (the 720 x 1280 screen's); a picture's texture may hold more
// pixels per logical pixel (its density), so that it stays sharp where it is drawn enlarged.
#pragma once

#include "platform/Result.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace clutch {

struct Sprite {
    std::string name;
    int frames = 1;
    double width = 0, height = 0;    // one sub-image, logical px
    double originX = 0, originY = 0; // logical px from the sub-image's top-left corner
    double density = 1;              // texture px per logical px
    std::string file;                // the strip's file name: sub-images in rows, left to right
    int columns = 0;                 // sub-images per row (0: all in one row); a long strip wraps
                                     // so that its texture stays within what every GPU allows
    int slot = -1;                   // the canvas's texture slot, set when loaded

    int perRow() const { return columns > 0 ? columns : (frames > 0 ? frames : 1); }
    int rows() const { return (std::max(frames, 1) + perRow() - 1) / perRow(); }
    // Where a sub-image sits in the strip's grid.
    int column(int frame) const { return frame % perRow(); }
    int row(int frame) const { return frame / perRow(); }
};

class Pictures {
  public:
    // Reads the picture list ("sprites.json" beside the strips, or the source list); fails when
    // it cannot be read or is not a picture list.
    static Result<Pictures> fromManifest(const std::filesystem::path& manifest);

    // The picture of that name; an unknown name is a programming error and throws.
    const Sprite& get(std::string_view name) const;
    bool has(std::string_view name) const;
    const std::map<std::string, Sprite, std::less<>>& all() const { return sprites_; }
    const std::filesystem::path& dir() const { return dir_; }

    void add(Sprite s);

  private:
    static Pictures read(const nlohmann::json& list, const std::filesystem::path& dir);

    std::map<std::string, Sprite, std::less<>> sprites_;
    std::filesystem::path dir_;
};

} // namespace clutch
