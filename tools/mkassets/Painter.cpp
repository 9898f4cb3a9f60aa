// The painter; see Painter.h and assets/ART.md.
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace mkassets {

using nlohmann::json;

namespace {

constexpr float kHexMax = 255.f;
// A one-colour outline asked for as "dark" is the fill at this brightness.
constexpr float kDarkOutline = 0.55f;
constexpr double kDefaultOutline = 2.0; // logical px
constexpr const char* kHouseOutline = "#3A4A5A";
// The house drop shadow: straight down, soft, black at a quarter opacity (logical px).
constexpr double kShadowDrop = 2.5, kShadowBlur = 2.0;
constexpr float kShadowAlpha = 0.25f;
constexpr double kDefaultGlow = 6.0;
constexpr int kStarPoints = 5;
constexpr double kStarInner = 0.5;
constexpr double kDegrees = 180.0;
// Pattern defaults (logical px and fractions), as assets/ART.md gives them.
constexpr double kPatternPeriod = 8.0, kStripeWidth = 0.5, kSpotSize = 0.3, kSpotVary = 0.4;
// A spot's centre keeps this far from its cell's sides, so neighbouring spots rarely merge.
constexpr double kSpotInset = 0.2;
constexpr size_t kHexColour = 7, kHexColourAlpha = 9; // "#RRGGBB", "#RRGGBBAA"

// Throws when the array is too short or the element is not a number, so a malformed shape stops
// the run instead of being drawn from made-up values.
double num(const json& a, size_t i) {
    return a.at(i).get<double>();
}

// Streams keep six significant digits by default, so 123.456789 is written as 123.457.
std::string fmt(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

std::string ellipsePath(double cx, double cy, double rx, double ry) {
    // Two half arcs: a full-circle arc with equal ends draws nothing.
    return "M" + fmt(cx - rx) + " " + fmt(cy) + "A" + fmt(rx) + " " + fmt(ry) + " 0 1 0 " + fmt(cx + rx) +
           " " + fmt(cy) + "A" + fmt(rx) + " " + fmt(ry) + " 0 1 0 " + fmt(cx - rx) + " " + fmt(cy) + "Z";
}

// The radius is held to half the shorter side: a 20 by 10 rectangle asked for r = 8 gets 5 and
// becomes a pill. Without a radius it is written with straight corners, as arcs of no size would
// add nothing.
std::string roundedRectPath(double x, double y, double w, double h, double r) {
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    if (r <= 0) return "M" + fmt(x) + " " + fmt(y) + "H" + fmt(x + w) + "V" + fmt(y + h) + "H" + fmt(x) + "Z";
    const std::string a = "A" + fmt(r) + " " + fmt(r) + " 0 0 1 ";
    return "M" + fmt(x + r) + " " + fmt(y) + "H" + fmt(x + w - r) + a + fmt(x + w) + " " + fmt(y + r) + "V" +
           fmt(y + h - r) + a + fmt(x + w - r) + " " + fmt(y + h) + "H" + fmt(x + r) + a + fmt(x) + " " +
           fmt(y + h - r) + "V" + fmt(y + r) + a + fmt(x + r) + " " + fmt(y) + "Z";
}

// Draws the path in solid black on a transparent ground and keeps the alpha as antialiased
// coverage. The view box equals the pixel size, so the path must already be in output pixels. The
// even-odd rule is what turns a second contour inside the first into a hole, which hollow shapes
// depend on.
Mask pathMask(const std::string& d, int w, int h) {
    const std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(w) +
                            "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " + std::to_string(w) +
                            " " + std::to_string(h) + "\"><path fill=\"#000\" fill-rule=\"evenodd\" d=\"" +
                            d + "\"/></svg>";
    return rasterSvg(doc, w, h).alpha();
}

// Deterministic noise for patterns, so that a rebuild gives the same pixels.
float hash01(int x, int y, int seed) {
    // Unsigned arithmetic wraps on overflow by definition, so negative cells and large products
    // are well defined and repeatable.
    unsigned h = static_cast<unsigned>(x) * 374761393u + static_cast<unsigned>(y) * 668265263u +
                 static_cast<unsigned>(seed) * 2246822519u;
    // The shifts fold high bits into the low ones, which are the bits kept for the result.
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits, which a float holds exactly, and divides by 2^24, so the result can be 0 but
    // stays below 1.
    return static_cast<float>(h & 0xFFFFFFu) / static_cast<float>(0x1000000u);
}

// Pattern coverage at a point, in logical px; `pxPer` turns distances into texture px for
// antialiasing.
float patternAt(const json& p, double x, double y, double pxPer) {
    const std::string kind = p.at("kind").get<std::string>();
    const double period = p.value("period", kPatternPeriod);
    if (kind == "stripes") {
        const double a = p.value("angle", 0.0) * std::numbers::pi / kDegrees;
        const double width = p.value("width", kStripeWidth);
        // Measures along the angle's direction in periods, so an angle of 0 gives upright stripes
        // that change with x.
        const double v = (x * std::cos(a) + y * std::sin(a)) / period;
        const double f = v - std::floor(v);
        // Signed distance to the nearest stripe edge, positive inside. With period 8, width 0.5
        // and angle 0, x = 4.1 gives f = 0.5125 and a distance of -0.0125 periods, or -0.1 logical
        // px; at two texture px per logical px the coverage is -0.2 + 0.5 = 0.3.
        const double inside = f < width ? std::min(f, width - f) : -std::min(f - width, 1 - f);
        return static_cast<float>(std::clamp(inside * period * pxPer + 0.5, 0.0, 1.0));
    }
    if (kind == "spots") {
        const double size = p.value("size", kSpotSize), amount = p.value("amount", 1.0),
                     vary = p.value("vary", kSpotVary);
        const double stretch = p.value("stretch", 1.0);
        const int seed = p.value("seed", 1);
        const int cx = static_cast<int>(std::floor(x / period)),
                  cy = static_cast<int>(std::floor(y / period));
        float best = 0;
        // A spot can reach over its cell's border, so the neighbouring cells are tested as well as
        // the one holding the point.
        for (int j = cy - 1; j <= cy + 1; ++j)
            for (int i = cx - 1; i <= cx + 1; ++i) {
                // Each property of a spot has its own seed offset (0 and 1 for place, 2 for size,
                // 3 for presence), so they vary independently. An amount of 0.7 keeps roughly
                // seven cells in ten, and 1 keeps them all because the noise stays below 1.
                if (hash01(i, j, seed + 3) > amount) continue;
                // With period 8 the centre of cell 0 falls between 1.6 and 6.4.
                const double sx = (i + kSpotInset + (1 - 2 * kSpotInset) * hash01(i, j, seed)) * period;
                const double sy = (j + kSpotInset + (1 - 2 * kSpotInset) * hash01(i, j, seed + 1)) * period;
                // Variation only shrinks a spot when vary is positive: at the defaults the radius
                // runs from 2.4 down to about 1.44.
                const double r = size * period * (1 - vary * hash01(i, j, seed + 2));
                // Dividing the horizontal distance by stretch makes the spot an ellipse that is
                // stretch times as wide as it is high.
                const double d = std::hypot((x - sx) / stretch, y - sy);
                best = std::max(best, static_cast<float>(std::clamp((r - d) * pxPer + 0.5, 0.0, 1.0)));
            }
        return best;
    }
    throw std::runtime_error("unknown pattern kind " + kind);
}

} // namespace

// Lists as ellipses the spots that patternAt tests point by point, in the same logical
// coordinates. Both must use the same defaults, seed offsets and formulas, or spots written as
// shapes would no longer match the painted ones. Cells are taken whole, so a listed centre can lie
// a little outside the rectangle.
std::vector<Spot> spotsIn(const json& p, double x0, double y0, double x1, double y1) {
    const double period = p.value("period", kPatternPeriod), size = p.value("size", kSpotSize),
                 amount = p.value("amount", 1.0), vary = p.value("vary", kSpotVary),
                 stretch = p.value("stretch", 1.0);
    const int seed = p.value("seed", 1);
    std::vector<Spot> out;
    // Rounding down matters for negative coordinates: with period 8, y0 = -1 belongs to cell -1,
    // while a plain cast would give 0.
    for (int j = static_cast<int>(std::floor(y0 / period)); j <= static_cast<int>(std::floor(y1 / period));
         ++j)
        for (int i = static_cast<int>(std::floor(x0 / period));
             i <= static_cast<int>(std::floor(x1 / period)); ++i) {
            if (hash01(i, j, seed + 3) > amount) continue;
            const double sx = (i + kSpotInset + (1 - 2 * kSpotInset) * hash01(i, j, seed)) * period;
            const double sy = (j + kSpotInset + (1 - 2 * kSpotInset) * hash01(i, j, seed + 1)) * period;
            const double r = size * period * (1 - vary * hash01(i, j, seed + 2));
            out.push_back({sx, sy, r * stretch, r});
        }
    return out;
}

// Anything but an object leaves the palette empty. Values are stored as text, so a malformed
// colour is noticed when parse first needs it.
Palette::Palette(const json& names) {
    if (names.is_object())
        for (const auto& [k, v] : names.items()) names_[k] = v.get<std::string>();
}

// Reads a hex colour or an @name, optionally followed by * and a factor that scales brightness, or
// by ^ and a share of the way to white. Thus #646464*0.5 takes each channel from 100 to 50, and
// #646464^0.5 takes it to 177.5, both out of 255. Alpha is left as given.
Rgba Palette::parse(const std::string& text) const {
    size_t op = text.find_first_of("*^");
    std::string base = text.substr(0, op);
    if (!base.empty() && base[0] == '@') {
        const auto it = names_.find(base.substr(1));
        if (it == names_.end()) throw std::runtime_error("no palette colour named " + base);
        // The name is resolved once: its value is read directly as hex digits, not as another name
        // or a colour with a modifier.
        base = it->second;
    }
    if (base.size() != kHexColour && base.size() != kHexColourAlpha)
        throw std::runtime_error("a colour is #RRGGBB[AA], not " + text);
    auto hex = [&](size_t at) { return std::stoi(base.substr(at, 2), nullptr, 16) / kHexMax; };
    Rgba c{hex(1), hex(3), hex(5), base.size() == kHexColourAlpha ? hex(kHexColour) : 1.f};
    if (op != std::string::npos) {
        const float f = std::stof(text.substr(op + 1));
        if (text[op] == '*') {
            c.r *= f, c.g *= f, c.b *= f;
        } else {
            c.r += (1 - c.r) * f, c.g += (1 - c.g) * f, c.b += (1 - c.b) * f;
        }
    }
    return c;
}

Rgba Painter::colour(const json& v) const {
    return palette_.parse(v.get<std::string>());
}

Image Painter::frame(const json& list, int w, int h, double density) {
    // Set before any layer is read, since coverage and the patterns convert logical units with it.
    density_ = density;
    Image out(static_cast<int>(std::lround(w * density)), static_cast<int>(std::lround(h * density)));
    // Starts each frame with an empty mask, so a clipped layer that comes first shows nothing
    // instead of being cut to a shape from the frame before.
    previous_ = Mask(out.w, out.h);
    layers(list, out, Place{});
    return out;
}

void Painter::layers(const json& list, Image& out, const Place& at) {
    for (const json& l : list) {
        if (l.is_array()) {
            layers(l, out, at); // a shared list of layers dropped in place
        } else if (!l.is_null()) {
            layer(l, out, at);
        }
    }
}

void Painter::layer(const json& l, Image& out, const Place& at) {
    // A group paints nothing itself; it passes its place on to its layers and returns. Other
    // layers are painted from the bottom up: shadow, glow, outline, fill and pattern, each
    // covering the one before.
    if (l.contains("group")) {
        Place inner = at;
        if (l.contains("at")) {
            // The offset is in the parent's units, so it is scaled before the group's own scale is
            // applied: inside a parent at scale 2, an offset of 5 moves the group by 10.
            inner.dx += num(l["at"], 0) * at.scale;
            inner.dy += num(l["at"], 1) * at.scale;
        }
        inner.scale *= l.value("scale", 1.0);
        // A repeated group is laid out in a row centred on its place, one step apart.
        const int copies = l.value("repeat", 1);
        const double sx = l.contains("step") ? num(l["step"], 0) : 0,
                     sy = l.contains("step") ? num(l["step"], 1) : 0;
        for (int k = 0; k < copies; ++k) {
            Place copy = inner;
            // Three copies get the offsets -1, 0 and 1, two get -0.5 and 0.5. The step is
            // multiplied by the group's own scale, so the spacing grows with the copies.
            const double offset = k - (copies - 1) / 2.0;
            copy.dx += offset * sx * inner.scale;
            copy.dy += offset * sy * inner.scale;
            layers(l["group"], out, copy);
        }
        return;
    }

    Bounds box;
    Image own;
    const bool tinted = l.contains("fill");
    // With a fill the shape serves as a stencil; without one the drawing's own colours are wanted
    // as well, so own is passed to receive them.
    Mask cover = coverage(l, at, out.w, out.h, box, tinted ? nullptr : &own);
    // A clipped layer does not replace previous_, so several clipped layers in a row are all held
    // to the last unclipped shape. The drawing's own colours must be clipped too, as they are
    // painted without the mask.
    if (l.value("clip", false)) {
        cover.multiply(previous_);
        if (!tinted) own.clip(previous_);
    } else {
        previous_ = cover;
    }
    const float opacity = l.value("alpha", 1.f);

    // Erases from everything painted so far in the frame, not just from the layer below; at full
    // coverage and opacity the pixel becomes transparent. The shape has already been kept in
    // previous_, so a later clipped layer can follow it.
    if (l.value("cut", false)) {
        for (int i = 0; i < out.w * out.h; ++i)
            for (int c = 0; c < 4; ++c) out.px[i * 4 + c] *= 1 - cover.a[i] * opacity;
        return;
    }

    Mask body = cover; // shape and outline together, for shadow and glow
    Mask outline;
    Rgba lineColour{};
    if (l.contains("line")) {
        const std::string line = l["line"].get<std::string>();
        if (line == "dark") {
            // The darker of a gradient's first stop, or the house outline for own-colour icons.
            const json* fill = tinted ? &l["fill"] : nullptr;
            if (fill && fill->is_array()) fill = &(*fill)[0];
            const Rgba f = fill ? colour(*fill) : palette_.parse(kHouseOutline);
            // A channel of 100 becomes 55. The outline is opaque even when the fill is
            // translucent, and it ignores the layer's shade.
            lineColour = {f.r * kDarkOutline, f.g * kDarkOutline, f.b * kDarkOutline, 1};
        } else {
            lineColour = palette_.parse(line);
        }
        // This is the whole enlarged shape, not a ring; the fill painted later hides its inside,
        // so a translucent fill lets the outline colour show through.
        outline = cover.grown(static_cast<float>(px(l.value("lw", kDefaultOutline), at)));
        body = outline;
    }

    if (l.contains("shadow") && l["shadow"] != false) {
        // An object overrides single settings and the value true takes all the defaults, while
        // false has switched the shadow off above.
        const json s = l["shadow"].is_object() ? l["shadow"] : json::object();
        const Mask shade = body.blurred(static_cast<float>(px(s.value("blur", kShadowBlur), at)))
                               .shifted(static_cast<int>(std::lround(px(s.value("dx", 0.0), at))),
                                        static_cast<int>(std::lround(px(s.value("dy", kShadowDrop), at))));
        out.fill(shade, {0, 0, 0, s.value("alpha", kShadowAlpha)}, opacity);
    }
    if (l.contains("glow")) {
        const json& g = l["glow"];
        const float r = static_cast<float>(px(g.value("r", kDefaultGlow), at));
        // Half the radius grows the body and half softens it, so the default of 6 grows by 3 and
        // blurs by 3 logical px, keeping the glow strong next to the shape.
        const Mask halo = body.grown(r / 2).blurred(r / 2);
        out.fill(halo, palette_.parse(g.value("color", "#FFFFFF")), g.value("alpha", 1.f) * opacity);
    }
    // The mask has no pixels at all unless a line was asked for.
    if (!outline.a.empty()) out.fill(outline, lineColour, opacity);

    if (tinted) {
        const json& f = l["fill"];
        // "shade" darkens (below 1) every colour of the fill: the far legs of an animal.
        const float shade = l.value("shade", 1.f);
        auto shaded = [&](const json& c) {
            Rgba v = colour(c);
            return Rgba{v.r * shade, v.g * shade, v.b * shade, v.a};
        };
        if (f.is_string()) {
            out.fill(cover, shaded(f), opacity);
        } else {
            // Colour stops spread evenly from the top (or left) of the shape's box.
            std::vector<Rgba> stops;
            for (const json& s : f) stops.push_back(shaded(s));
            // Blending below reads a stop and its successor, so a single colour is doubled to give
            // it a pair.
            if (stops.size() == 1) stops.push_back(stops[0]);
            const bool across = l.value("dir", "v") == "h";
            const double from = across ? box.x0 : box.y0, to = across ? box.x1 : box.y1;
            out.paint(
                cover,
                [&](int x, int y) {
                    // Samples at the pixel's centre; the lower limit of 1 on the length avoids
                    // dividing by zero for a flat box.
                    const double t =
                        std::clamp(((across ? x : y) + 0.5 - from) / std::max(1.0, to - from), 0.0, 1.0);
                    const double pos = t * (stops.size() - 1);
                    // With three stops, t = 0.75 gives pos = 1.5, halfway between stops 1 and 2.
                    // At t = 1 the index is held at 1 and k becomes 1, which yields the last stop
                    // without reading past it.
                    const size_t i = std::min(static_cast<size_t>(pos), stops.size() - 2);
                    const float k = static_cast<float>(pos - i);
                    const Rgba& a = stops[i];
                    const Rgba& b = stops[i + 1];
                    return Rgba{a.r + (b.r - a.r) * k, a.g + (b.g - a.g) * k, a.b + (b.b - a.b) * k,
                                a.a + (b.a - a.a) * k};
                },
                opacity);
        }
    } else {
        // For shapes other than svg and icon, own is still an empty image here, so without a fill
        // nothing is drawn at this step.
        out.draw(own, 0, 0, opacity);
    }

    if (l.contains("pattern") && !l["pattern"].is_null()) {
        const json& p = l["pattern"];
        const double pxPer = density_ * at.scale;
        Mask marks(out.w, out.h);
        for (int y = 0; y < out.h; ++y)
            for (int x = 0; x < out.w; ++x) {
                if (cover.a[y * out.w + x] <= 0) continue;
                // Patterns live in the layer's own logical coordinates, so a scaled group scales them too.
                const double lx = ((x + 0.5) / density_ - at.dx) / at.scale;
                // Undoes the mapping used in coverage: at density 2, offset 10 and scale 1, pixel
                // 30 lies at 30.5 / 2 - 10 = 5.25.
                const double ly = ((y + 0.5) / density_ - at.dy) / at.scale;
                // Multiplying by the coverage keeps the marks inside the shape and gives them its
                // soft edge.
                marks(x, y) = cover.a[y * out.w + x] * patternAt(p, lx, ly, pxPer);
            }
        out.fill(marks, palette_.parse(p.value("color", "#00000040")), opacity);
    }
}

// Turns the layer's shape into a mask of the whole output and sets box to its extent in output
// pixels, which gradients run across. The first key found in the order below decides the shape.
// Only svg and icon layers write to own.
Mask Painter::coverage(const json& l, const Place& at, int w, int h, Bounds& box, Image* own) {
    // Scale comes first, then the offset, then density: x = 4 at scale 2, offset 10 and density
    // 1.5 lands on (8 + 10) * 1.5 = 27.
    auto X = [&](double x) { return (x * at.scale + at.dx) * density_; };
    auto Y = [&](double y) { return (y * at.scale + at.dy) * density_; };
    const double hollow = px(l.value("hollow", 0.0), at);

    if (l.contains("rect")) {
        const json& r = l["rect"];
        const double x = X(num(r, 0)), y = Y(num(r, 1)), rw = px(num(r, 2), at), rh = px(num(r, 3), at);
        const double rad = px(l.value("r", 0.0), at);
        box = {x, y, x + rw, y + rh};
        std::string d = roundedRectPath(x, y, rw, rh, rad);
        // Adds an inner contour that leaves a wall of even thickness: a square of 20 with hollow 3
        // gets an inner one of 14. The inner radius shrinks by the same amount so that the corners
        // stay concentric.
        if (hollow > 0)
            d += roundedRectPath(x + hollow, y + hollow, rw - 2 * hollow, rh - 2 * hollow,
                                 std::max(0.0, rad - hollow));
        return pathMask(d, w, h);
    }
    if (l.contains("circle") || l.contains("ellipse")) {
        const bool circle = l.contains("circle");
        const json& e = circle ? l["circle"] : l["ellipse"];
        const double cx = X(num(e, 0)), cy = Y(num(e, 1));
        const double rx = px(num(e, 2), at), ry = circle ? rx : px(num(e, 3), at);
        box = {cx - rx, cy - ry, cx + rx, cy + ry};
        std::string d = ellipsePath(cx, cy, rx, ry);
        if (hollow > 0) d += ellipsePath(cx, cy, rx - hollow, ry - hollow);
        return pathMask(d, w, h);
    }
    if (l.contains("poly") || l.contains("star")) {
        std::vector<std::pair<double, double>> pts;
        if (l.contains("poly")) {
            const json& p = l["poly"];
            // Numbers are read in x, y pairs; an odd one left at the end is ignored.
            for (size_t i = 0; i + 1 < p.size(); i += 2) pts.push_back({X(num(p, i)), Y(num(p, i + 1))});
        } else {
            const json& s = l["star"];
            const int n = l.value("points", kStarPoints);
            const double inner = l.value("inner", kStarInner);
            const double turn = l.value("turn", 0.0) * std::numbers::pi / kDegrees;
            for (int i = 0; i < 2 * n; ++i) {
                // Starts at the top point and goes clockwise.
                const double a = turn - std::numbers::pi / 2 + i * std::numbers::pi / n;
                // Even corners lie on the full radius and odd ones on the inner share of it. Five
                // points make ten corners 36 degrees apart.
                const double r = num(s, 2) * (i % 2 ? inner : 1.0);
                pts.push_back({X(num(s, 0) + r * std::cos(a)), Y(num(s, 1) + r * std::sin(a))});
            }
        }
        // Starts inside out, so the first point sets all four sides.
        box = {1e9, 1e9, -1e9, -1e9};
        std::string d;
        for (size_t i = 0; i < pts.size(); ++i) {
            d += (i ? "L" : "M") + fmt(pts[i].first) + " " + fmt(pts[i].second);
            box = {std::min(box.x0, pts[i].first), std::min(box.y0, pts[i].second),
                   std::max(box.x1, pts[i].first), std::max(box.y1, pts[i].second)};
        }
        return pathMask(d + "Z", w, h);
    }
    if (l.contains("svg") || l.contains("icon")) {
        Icon icon;
        if (l.contains("icon")) {
            const std::string ref = l["icon"].get<std::string>();
            icon = icons_.find(ref);
            used_.insert(ref);
        } else {
            // Markup may come in pieces (shared parts named from the defs), joined in order.
            std::function<void(const json&)> join = [&](const json& part) {
                if (part.is_array()) {
                    for (const json& p : part) join(p);
                } else {
                    icon.body += part.get<std::string>();
                }
            };
            join(l["svg"]);
            const json view = l.value("view", json::array({0, 0, 64, 64}));
            icon.left = num(view, 0), icon.top = num(view, 1), icon.width = num(view, 2),
            icon.height = num(view, 3);
        }
        // Without a box the drawing sits at its view's own place and size, one view unit to one
        // logical px.
        const json b =
            l.contains("box") ? l["box"] : json::array({icon.left, icon.top, icon.width, icon.height});
        const double bx = X(num(b, 0)), by = Y(num(b, 1)), bw = px(num(b, 2), at), bh = px(num(b, 3), at);
        box = {bx, by, bx + bw, by + bh};
        // Size and position are rounded to whole pixels so that the raster is copied without
        // resampling, and a tiny drawing still gets one pixel. The box keeps the exact values.
        const int iw = std::max(1, static_cast<int>(std::lround(bw))),
                  ih = std::max(1, static_cast<int>(std::lround(bh)));
        const Image raster = rasterSvg(
            IconSets::document(icon, iw, ih, l.value("mirror", false), l.value("turn", 0.0)), iw, ih);
        Image placed(w, h);
        placed.draw(raster, static_cast<int>(std::lround(bx)), static_cast<int>(std::lround(by)));
        // Hands over the colours; the alpha returned below is the silhouette that a fill, an
        // outline or a shadow works from.
        if (own) *own = placed;
        return placed.alpha();
    }
    throw std::runtime_error("a layer needs one of rect, circle, ellipse, poly, star, svg, icon, group: " +
                             l.dump());
}

} // namespace mkassets
