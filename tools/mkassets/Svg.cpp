// Icon sets and SVG rasterising; see Svg.h.
#include "Svg.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mkassets {

namespace {

// Loads icon sets from JSON, looks icons up in them, and turns SVG text into pixels. The usual
// path is find(), which resolves a reference to an Icon with its flips and turns summed up, then
// document(), which writes those into an SVG, then rasterSvg(), which draws it. The sets are read
// once in the constructor and only looked up afterwards. Failures are thrown as exceptions whose
// text names the file, set or icon where it is known.
constexpr float kByteMax = 255.f;
constexpr double kQuarterTurn = 90.0;
// Iconify's default icon size when a set gives none.
constexpr double kIconifyDefaultSize = 16.0;

nlohmann::json readJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot open " + file.string());
    return nlohmann::json::parse(in);
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace

Image rasterSvg(const std::string& document, int w, int h) {
    // The stream reads straight from the string's memory, so `document` has to stay alive until
    // loading is done. The loader leaves the stream open, hence the separate close.
    SDL_RWops* rw = SDL_RWFromConstMem(document.data(), static_cast<int>(document.size()));
    SDL_Surface* raw = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    if (!raw) throw std::runtime_error(std::string("cannot rasterise an SVG: ") + IMG_GetError());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) throw std::runtime_error("cannot convert a rasterised SVG");
    // The rasteriser rounds its surface up; centre what it drew in the exact size asked for.
    Image img(w, h);
    // Negative when the surface is larger than asked, and then the range checks below crop it. A
    // 60 px surface in a 64 px image starts at 2; a 67 px one starts at -1, losing one column on
    // the left and two on the right.
    const int ox = (w - s->w) / 2, oy = (h - s->h) / 2;
    for (int y = 0; y < s->h; ++y) {
        if (y + oy < 0 || y + oy >= h) continue;
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            if (x + ox < 0 || x + ox >= w) continue;
            float* p = img.at(x + ox, y + oy);
            const float a = row[x * 4 + 3] / kByteMax;
            // Image holds colour multiplied by alpha, so half-transparent white is stored as about
            // 0.5 in all four channels.
            for (int c = 0; c < 3; ++c) p[c] = row[x * 4 + c] / kByteMax * a;
            p[3] = a;
        }
    }
    SDL_FreeSurface(s);
    return img;
}

IconSets::IconSets(const std::filesystem::path& root, const std::set<std::string>& prefixes) : root_(root) {
    for (const std::string& prefix : prefixes) {
        const auto dir = root / "@iconify-json" / prefix;
        if (!std::filesystem::exists(dir / "icons.json"))
            throw std::runtime_error("the icon set " + prefix + " is missing (no " +
                                     (dir / "icons.json").string() +
                                     "); run `bash scripts/install-deps` to fetch the icon sets");
        sets_[prefix] = readJson(dir / "icons.json");
        IconSetInfo inf;
        inf.prefix = prefix;
        // Only icons.json is required. Without info.json the set still loads, and its name, author
        // and licence stay empty.
        if (std::filesystem::exists(dir / "info.json")) {
            const auto j = readJson(dir / "info.json");
            inf.name = j.value("name", prefix);
            if (j.contains("author")) {
                inf.author = j["author"].value("name", "");
                inf.authorUrl = j["author"].value("url", "");
            }
            if (j.contains("license")) {
                inf.license = j["license"].value("title", "");
                inf.licenseUrl = j["license"].value("url", "");
            }
        }
        // Stored even when the details are empty, so info() finds an entry for every loaded set.
        info_[prefix] = inf;
    }
}

std::set<std::filesystem::path> IconSets::files() const {
    std::set<std::filesystem::path> out;
    for (const auto& [prefix, j] : sets_) out.insert(root_ / "@iconify-json" / prefix / "icons.json");
    return out;
}

Icon IconSets::find(const std::string& ref) const {
    const auto colon = ref.find(':');
    if (colon == std::string::npos) throw std::runtime_error("an icon is named prefix:name, not " + ref);
    const std::string prefix = ref.substr(0, colon);
    std::string name = ref.substr(colon + 1);
    const auto set = sets_.find(prefix);
    if (set == sets_.end()) throw std::runtime_error("no icon set " + prefix + " loaded for " + ref);
    const auto& j = set->second;
    Icon icon;
    // An alias names its parent and may mirror or turn it; aliases may chain.
    while (!j["icons"].contains(name)) {
        // The set is const here, and operator[] on a const object must not be given an absent key,
        // so contains() has to come first.
        if (!j.contains("aliases") || !j["aliases"].contains(name))
            throw std::runtime_error("the icon set " + prefix + " has no icon " + name);
        const auto& alias = j["aliases"][name];
        // Flips toggle and turns add up along the chain: two mirrored aliases cancel out, while
        // one quarter turn followed by two gives three. The icon's own values join in the same way
        // after the loop.
        icon.hFlip ^= alias.value("hFlip", false);
        icon.vFlip ^= alias.value("vFlip", false);
        icon.rotate += alias.value("rotate", 0);
        name = alias.at("parent").get<std::string>();
    }
    const auto& e = j["icons"][name];
    icon.body = e.at("body").get<std::string>();
    // The icon's own value wins, then the set's, then the fixed default. A set with width 24 thus
    // gives 24 to each icon that states none.
    icon.left = e.value("left", j.value("left", 0.0));
    icon.top = e.value("top", j.value("top", 0.0));
    icon.width = e.value("width", j.value("width", kIconifyDefaultSize));
    icon.height = e.value("height", j.value("height", kIconifyDefaultSize));
    icon.hFlip ^= e.value("hFlip", false);
    icon.vFlip ^= e.value("vFlip", false);
    icon.rotate += e.value("rotate", 0);
    return icon;
}

std::string IconSets::document(const Icon& icon, int w, int h, bool mirror, double turnDegrees) {
    const double cx = icon.left + icon.width / 2, cy = icon.top + icon.height / 2;
    // Mirroring an icon that is already flipped brings it back to unflipped.
    const bool flipX = icon.hFlip != mirror;
    const double turn = icon.rotate * kQuarterTurn + turnDegrees;
    std::ostringstream t;
    // SVG applies a transform list from right to left, so the flip happens first and the turn
    // second, although the turn is written first. The flip runs about the centre: in a box 24
    // wide, x = 2 moves to -10, flips to 10 and lands on 22.
    if (turn != 0) t << "rotate(" << turn << ' ' << cx << ' ' << cy << ") ";
    if (flipX || icon.vFlip)
        t << "translate(" << cx << ' ' << cy << ") scale(" << (flipX ? -1 : 1) << ' ' << (icon.vFlip ? -1 : 1)
          << ") translate(" << -cx << ' ' << -cy << ")";
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\""
        << icon.left << ' ' << icon.top << ' ' << icon.width << ' ' << icon.height << "\">";
    svg << "<g transform=\"" << t.str() << "\">" << replaceAll(icon.body, "currentColor", "#000000")
        << "</g></svg>";
    return svg.str();
}

} // namespace mkassets
