// The painter: draws one frame of a picture from its list of layers (shapes, SVG markup and
// icons, each with its fill, outline, drop shadow, glow and pattern), in logical px scaled
// by the picture's density. The layer language is described in assets/ART.md.
#pragma once

#include "Image.h"
#include "Svg.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mkassets {

// Colours: "#RRGGBB", "#RRGGBBAA" or "@name" from the palette, optionally followed by "*f"
// (each channel times f: darker below 1) or "^f" (that far towards white).
class Palette {
  public:
    explicit Palette(const nlohmann::json& names);
    Rgba parse(const std::string& text) const;

  private:
    std::map<std::string, std::string> names_;
};

// The spots of a "spots" pattern whose centres fall in a box (logical px), as the painter
// places them: for pictures written out as vector shapes.
struct Spot {
    double x, y, rx, ry;
};
std::vector<Spot> spotsIn(const nlohmann::json& pattern, double x0, double y0, double x1, double y1);

class Painter {
  public:
    // `used` collects every icon the frames draw, for the credits.
    Painter(const IconSets& icons, const Palette& palette, std::set<std::string>& used)
        : icons_(icons), palette_(palette), used_(used) {}

    // One frame: w x h logical px at `density` texture px per logical px.
    Image frame(const nlohmann::json& layers, int w, int h, double density);

  private:
    struct Place {
        double dx = 0, dy = 0, scale = 1; // logical px, then times density
    };
    struct Bounds {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // texture px
    };

    void layers(const nlohmann::json& list, Image& out, const Place& at);
    void layer(const nlohmann::json& l, Image& out, const Place& at);
    // The coverage of a layer's shape, and the texture px box its fill spans; an icon drawn
    // in its own colours also gives its picture.
    Mask coverage(const nlohmann::json& l, const Place& at, int w, int h, Bounds& box, Image* own);
    Rgba colour(const nlohmann::json& v) const;
    double px(double logical, const Place& at) const { return logical * at.scale * density_; }

    const IconSets& icons_;
    const Palette& palette_;
    std::set<std::string>& used_;
    double density_ = 1;
    Mask previous_; // the last layer's coverage, for layers clipped to it
};

} // namespace mkassets
