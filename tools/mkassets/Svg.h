// Icon sets in the Iconify JSON form, and turning SVG markup into pixels with SDL_image's
// rasteriser (nanosvg), always at the exact pixel size the picture needs.
#pragma once

#include "Image.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace mkassets {

// Rasterises a whole SVG document into a w x h image (its viewBox fitted into it, centred).
Image rasterSvg(const std::string& document, int w, int h);

struct IconSetInfo {
    std::string prefix, name, author, authorUrl, license, licenseUrl;
};

struct Icon {
    std::string body;
    double left = 0, top = 0, width = 0, height = 0;
    bool hFlip = false, vFlip = false;
    int rotate = 0; // quarter turns clockwise
};

class IconSets {
  public:
    // Loads every set named in `prefixes` from <root>/@iconify-json/<prefix>/; throws with the
    // command that installs them when one is missing.
    IconSets(const std::filesystem::path& root, const std::set<std::string>& prefixes);

    // "prefix:name"; throws when the set or the icon is unknown.
    Icon find(const std::string& ref) const;
    const IconSetInfo& info(const std::string& prefix) const { return info_.at(prefix); }
    // The icon files, for the build's dependency list.
    std::set<std::filesystem::path> files() const;

    // An SVG document of the icon fitted into w x h pixels, mirrored left to right and then
    // turned clockwise about its centre as asked. One-colour icons paint in black; tinting
    // happens later through their coverage.
    static std::string document(const Icon& icon, int w, int h, bool mirror, double turnDegrees);

  private:
    std::filesystem::path root_;
    std::map<std::string, nlohmann::json> sets_;
    std::map<std::string, IconSetInfo> info_;
};

} // namespace mkassets
