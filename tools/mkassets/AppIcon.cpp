/*
 * Turns one picture of the sprite list into the application's icons: a PNG for each fixed size and
 * one SVG, laid out in the hicolor folder structure. Both come from the same layers of the
 * picture's first frame. The PNGs are drawn by the Painter at a density that fits the size, while
 * the SVG is put together as text, layer by layer, with definitions and drawing gathered
 * separately and joined at the end. The SVG side knows fewer layer features, and it throws on one
 * it cannot draw instead of leaving it out. Files that cannot be written end in an exception too.
 */
#include "AppIcon.h"

#include "Art.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace mkassets {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kPicture = "sprEgg";
constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};
constexpr double kMargin = 0.03; // of the square, around the picture's own box
// What a layer may hold for the SVG to draw it as the painter does.
const char* const kVectorKeys[] = {"svg", "view",   "box",     "fill", "line",
                                   "lw",  "shadow", "pattern", "clip", "alpha"};
// These stand in for the values that a layer with a shadow or a line leaves out.
constexpr double kShadowDrop = 2.5, kShadowBlur = 2.0, kShadowAlpha = 0.25, kDefaultOutline = 2.0;

// Rounds to three decimals and lets the stream drop trailing zeros, which keeps the SVG short:
// 0.12345 becomes "0.123" and 2.0 becomes "2".
std::string num(double v) {
    std::ostringstream s;
    s << std::round(v * 1000) / 1000;
    return s.str();
}

std::string hex(const Rgba& c) {
    // Exactly enough for "#", six digits and the closing zero. The clamp below keeps each channel
    // within two digits; 0.5 becomes 127.5, is rounded to 128 and is printed as 80. Alpha is not
    // part of the result, so callers write it as an opacity of its own.
    char b[8];
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    std::snprintf(b, sizeof b, "#%02x%02x%02x", ch(c.r), ch(c.g), ch(c.b));
    return b;
}

std::string paint(const char* attr, const Rgba& c) {
    std::string s = std::string(attr) + "=\"" + hex(c) + "\"";
    if (c.a < 1) s += std::string(" ") + attr + "-opacity=\"" + num(c.a) + "\"";
    return s;
}

std::string markup(const json& svg) {
    std::string body;
    // A std::function, because the lambda has to call itself for nested lists. Pieces are joined
    // in reading order, and an entry that is neither a list nor a string throws in get.
    std::function<void(const json&)> join = [&](const json& part) {
        if (part.is_array()) {
            for (const json& p : part) join(p);
        } else {
            body += part.get<std::string>();
        }
    };
    join(svg);
    return body;
}

// Layers may come in nested lists (a shared part named from the defs is a list itself).
void flatten(const json& list, json& out) {
    // The walk goes depth first and keeps the order, which matters because later layers are
    // painted over earlier ones.
    for (const json& l : list) {
        if (l.is_array())
            flatten(l, out);
        else
            out.push_back(l);
    }
}

// The egg's layers as SVG, in the picture's logical px.
std::string vectorIcon(const json& nested, const Palette& palette, double w, double h) {
    json layers = json::array();
    flatten(nested, layers);
    std::ostringstream defs, body;
    // Index of the latest layer that is not clipped itself. Several clipped layers in a row thus
    // share the same shape; with none before them they are drawn unclipped.
    int shapeOfClip = -1;
    for (size_t i = 0; i < layers.size(); ++i) {
        const json& l = layers[i];
        for (const auto& [k, v] : l.items()) {
            if (std::find_if(std::begin(kVectorKeys), std::end(kVectorKeys),
                             [&](const char* x) { return k == x; }) == std::end(kVectorKeys))
                throw std::runtime_error(std::string("the scalable icon cannot draw a layer with \"") + k +
                                         "\"");
        }
        if (!l.contains("svg")) throw std::runtime_error("the scalable icon draws svg layers only");
        const json view = l.value("view", json::array({0, 0, 64, 64}));
        const json box = l.contains("box") ? l["box"] : view;
        const double vx = view[0], vy = view[1], vw = view[2], vh = view[3];
        const double bx = box[0], by = box[1], bw = box[2], bh = box[3];
        // The smaller ratio fits the whole view into the box without distortion, and the rest is
        // shared equally on both sides. A 64 x 64 view in a box of 128 x 96 gives k = 1.5 and,
        // with both starting at 0, "translate(16 0) scale(1.5)".
        const double k = std::min(bw / vw, bh / vh);
        const std::string place = "translate(" + num(bx + (bw - vw * k) / 2 - vx * k) + " " +
                                  num(by + (bh - vh * k) / 2 - vy * k) + ") scale(" + num(k) + ")";
        const std::string shape = markup(l["svg"]);
        const std::string id = std::to_string(i);
        const bool clipped = l.value("clip", false);
        if (!clipped) shapeOfClip = static_cast<int>(i);
        // Each layer's shape is defined as a clip path, since a later clipped layer or the layer's
        // own spots may refer to it by index.
        defs << "<clipPath id=\"c" << id << "\" transform=\"" << place << "\">" << shape << "</clipPath>";
        const std::string clip =
            clipped && shapeOfClip >= 0 ? " clip-path=\"url(#c" + std::to_string(shapeOfClip) + ")\"" : "";
        const double alpha = l.value("alpha", 1.0);
        // Clip and opacity sit on the group around the whole layer, so they also cover its shadow,
        // outline and spots.
        body << "<g" << clip << (alpha < 1 ? " opacity=\"" + num(alpha) + "\"" : "") << ">";

        const double lw = l.contains("line") ? l.value("lw", kDefaultOutline) : 0;
        // A stroke is centred on the edge and the fill covers its inner half, so it is made twice
        // as wide as the outline should look. Dividing by k undoes the scale of the group it is
        // drawn in: lw 2 at k 1.5 gives 2.667, which shows as 4 px with 2 outside the shape.
        const std::string strokeWidth = num(2 * lw / k);
        if (l.contains("shadow") && l["shadow"] != false) {
            // An object may set its own values; a plain true falls back to an empty object and so
            // to the defaults.
            const json s = l["shadow"].is_object() ? l["shadow"] : json::object();
            // The filter area is 20% larger on each side, because a blur reaches beyond the shape
            // and would otherwise be cut off at its box.
            defs << "<filter id=\"f" << id << "\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\">"
                 << "<feGaussianBlur stdDeviation=\"" << num(s.value("blur", kShadowBlur) / 2)
                 << "\"/></filter>";
            body << "<g filter=\"url(#f" << id << ")\" opacity=\"" << num(s.value("alpha", kShadowAlpha))
                 << "\"><g transform=\"translate(" << num(s.value("dx", 0.0)) << " "
                 << num(s.value("dy", kShadowDrop)) << ") " << place << "\" fill=\"#000\""
                 << (lw > 0 ? " stroke=\"#000\" stroke-width=\"" + strokeWidth + "\"" : "") << ">" << shape
                 << "</g></g>";
        }
        // The outline has to be written before the fill, which then hides the inner part of the
        // stroke.
        if (lw > 0) {
            const Rgba c = palette.parse(l["line"].get<std::string>());
            body << "<g transform=\"" << place << "\" " << paint("fill", c) << " " << paint("stroke", c)
                 << " stroke-width=\"" << strokeWidth << "\" stroke-linejoin=\"round\">" << shape << "</g>";
        }
        if (l.contains("fill")) {
            const json& f = l["fill"];
            std::string fill;
            if (f.is_string()) {
                fill = paint("fill", palette.parse(f.get<std::string>()));
            } else {
                // Stops spread evenly from the top of the box to its bottom, as painted.
                defs << "<linearGradient id=\"g" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
                     << num(by) << "\" x2=\"0\" y2=\"" << num(by + bh) << "\">";
                for (size_t s = 0; s < f.size(); ++s) {
                    const Rgba c = palette.parse(f[s].get<std::string>());
                    // Three colours get the offsets 0, 0.5 and 1. A single colour gets 0, which
                    // avoids dividing by zero.
                    defs << "<stop offset=\"" << num(f.size() > 1 ? double(s) / (f.size() - 1) : 0)
                         << "\" stop-color=\"" << hex(c) << "\""
                         << (c.a < 1 ? " stop-opacity=\"" + num(c.a) + "\"" : "") << "/>";
                }
                defs << "</linearGradient>";
                fill = "fill=\"url(#g" + id + ")\"";
            }
            body << "<g " << fill << "><g transform=\"" << place << "\">" << shape << "</g></g>";
        }
        if (l.contains("pattern") && !l["pattern"].is_null()) {
            const json& p = l["pattern"];
            if (p.value("kind", "") != "spots")
                throw std::runtime_error("the scalable icon draws spots only");
            body << "<g clip-path=\"url(#c" << id << ")\" "
                 << paint("fill", palette.parse(p.value("color", "#00000040"))) << ">";
            // Spots are asked for over an area reaching one box further on each side, so those
            // that overlap the edge are included; the group's clip path cuts them to the layer's
            // shape.
            for (const Spot& s : spotsIn(p, bx - bw, by - bh, bx + 2 * bw, by + 2 * bh))
                body << "<ellipse cx=\"" << num(s.x) << "\" cy=\"" << num(s.y) << "\" rx=\"" << num(s.rx)
                     << "\" ry=\"" << num(s.ry) << "\"/>";
            body << "</g>";
        }
        body << "</g>";
    }
    // The view is a square around the longer side plus the margin, with the picture in its middle.
    // For 100 x 80 the side is 106 and the view starts at -3, -13.
    const double side = std::max(w, h) * (1 + 2 * kMargin);
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"512\" height=\"512\" viewBox=\""
        << num((w - side) / 2) << " " << num((h - side) / 2) << " " << num(side) << " " << num(side)
        << "\">\n"
        << "<defs>" << defs.str() << "</defs>\n"
        << body.str() << "\n</svg>\n";
    return svg.str();
}

} // namespace

void writeAppIcons(const json& list, const IconSets& sets, const Palette& palette, const fs::path& dir,
                   const std::string& name) {
    const json& egg = list.at("sprites").at(kPicture);
    const json layers = expandFrames(kPicture, egg, list.value("defs", json::object())).at(0);
    const double w = egg.at("size").at(0).get<double>(), h = egg.at("size").at(1).get<double>();

    std::set<std::string> used;
    for (int size : kSizes) {
        // Device pixels per logical pixel, with the margin counted in. A picture whose longer side
        // is 100 gets 64 / 106, about 0.6, for the 64 px icon, so it is drawn anew for each size
        // and not scaled from one image.
        const double density = size / (std::max(w, h) * (1 + 2 * kMargin));
        Painter painter(sets, palette, used);
        const Image frame = painter.frame(layers, static_cast<int>(w), static_cast<int>(h), density);
        Image square(size, size);
        // The frame is smaller than the square because of the margin, and along the shorter side
        // of a picture that is not square; half the difference centres it.
        square.draw(frame, (size - frame.w) / 2, (size - frame.h) / 2);
        const fs::path file =
            dir / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / (name + ".png");
        fs::create_directories(file.parent_path());
        if (!square.save(file))
            throw std::runtime_error("cannot write " + file.string() + ": " + SDL_GetError());
    }
    const fs::path svg = dir / "hicolor" / "scalable" / "apps" / (name + ".svg");
    fs::create_directories(svg.parent_path());
    std::ofstream out(svg);
    out << vectorIcon(layers, palette, w, h);
    // A failed open also leaves the stream in a failed state, so this one check covers it together
    // with errors during the output.
    if (!out) throw std::runtime_error("cannot write " + svg.string());
}

} // namespace mkassets
