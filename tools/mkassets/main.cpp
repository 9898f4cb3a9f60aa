// mkassets: turns the picture list (assets/pictures.json) and the icon sets into the game's
// picture strips, the sprites.json the game reads, the credits, and a contact sheet to look
// the pictures over.
#include "AppIcon.h"
#include "Art.h"
#include "Painter.h"
#include "Sheet.h"
#include "Svg.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace mkassets;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Reads the command line and either previews named icons or builds the pictures. build() expands
// the picture list into one job per frame, loads just the icon sets those frames name, draws the
// jobs on several threads, then goes back to a single thread to pack strips and write files.
// Results travel by job index: drawn[j] and used[j] belong to jobs[j], and are grouped by picture
// name only after the threads have joined. Errors are thrown up to main(), which prints them and
// sets the exit code.
constexpr int kSheetWidth = 2400;   // px; rows of frames wrap here
constexpr int kIconPreviewPx = 160; // each icon's cell in --show-icons
constexpr int kJsonIndent = 2;
// The largest texture side many phone GPUs (and WebGL on them) allow: strips wrap into rows
// within it.
constexpr int kMaxTexturePx = 4096;

// Shown when a build lacks --pictures, --icons or --out. A new option needs a line here as well as
// a branch in parse().
const char* kUsage = R"(usage:
  mkassets --pictures FILE --icons DIR --out DIR [--sheet FILE] [--sheet-scale S]
           [--sheet-width PX]            [--only NAME,NAME] [--credits FILE] [--font FILE]
           [--app-icons DIR] [--app-icon-name NAME]
  mkassets --icons DIR --show-icons FILE PREFIX:NAME...

  --pictures     the picture list with its art (assets/pictures.json)
  --icons        the folder holding @iconify-json/<set>/ (assets/node_modules)
  --out          where the strips, sprites.json and icons-used.txt go
  --sheet        also write a contact sheet of every strip to FILE
  --sheet-scale  sheet px per logical px (default 1)
  --sheet-width  where the sheet's rows wrap (default 2400 px)
  --only         draw just these pictures (for the sheet; sprites.json is left alone)
  --credits      write the credits (sets, licences, icons per picture) to FILE
  --font         the font of the sheet's labels
  --show-icons   a sheet of the named icons, to choose from
  --app-icons    also write the desktop icon (the egg) under DIR/hicolor/, PNG and SVG
  --app-icon-name  the icon files' name (default clutch)
)";

// An empty path means the option was not given, and the matching output is skipped or, for the
// three required ones, the usage is shown.
struct Options {
    fs::path pictures, icons, out, sheet, credits, appIcons;
    std::string appIconName = "clutch";
    fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    double sheetScale = 1;
    int sheetWidth = kSheetWidth;
    std::set<std::string> only;
    std::vector<std::string> showIcons;
    fs::path showIconsFile;
};

Options parse(const std::vector<std::string>& args) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        // Moves the loop on past the value it returns, so the next round starts at the next
        // option. At the end of the list args[i] is still the option itself, which the error then
        // names.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value");
            return args[++i];
        };
        // Refers to the list element and not to the index, so it still names the option after
        // value() has moved i.
        const std::string& a = args[i];
        if (a == "--pictures")
            o.pictures = value();
        else if (a == "--icons")
            o.icons = value();
        else if (a == "--out")
            o.out = value();
        else if (a == "--sheet")
            o.sheet = value();
        else if (a == "--sheet-scale")
            o.sheetScale = std::stod(value());
        else if (a == "--sheet-width")
            o.sheetWidth = std::stoi(value());
        else if (a == "--credits")
            o.credits = value();
        else if (a == "--font")
            o.font = value();
        else if (a == "--app-icons")
            o.appIcons = value();
        else if (a == "--app-icon-name")
            o.appIconName = value();
        else if (a == "--only") {
            std::stringstream s(value());
            for (std::string n; std::getline(s, n, ',');) o.only.insert(n);
        } else if (a == "--show-icons") {
            o.showIconsFile = value();
            // Everything after the file name is taken as an icon, so this option has to come last.
            // In "--icons D --show-icons F a:b", i is 3 once F is read and the names start at 4.
            o.showIcons.assign(args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else
            throw std::runtime_error("unknown option " + a);
    }
    return o;
}

// Without a colon the whole text comes back, and loading then fails with that text as the missing
// set.
std::string prefixOf(const std::string& ref) {
    return ref.substr(0, ref.find(':'));
}

// The sets of every "prefix:name" icon that a frame's layers name.
void collectIcons(const json& node, std::set<std::string>& prefixes) {
    // Walks into every value at any depth, so icons in nested layers are found too. A set missed
    // here would not be loaded, and IconSets::find() throws for a set it does not hold.
    if (node.is_object()) {
        for (const auto& [k, v] : node.items()) {
            if (k == "icon" && v.is_string()) prefixes.insert(prefixOf(v.get<std::string>()));
            collectIcons(v, prefixes);
        }
    } else if (node.is_array()) {
        for (const json& v : node) collectIcons(v, prefixes);
    }
}

int showIcons(const Options& o) {
    std::set<std::string> prefixes;
    for (const auto& r : o.showIcons) prefixes.insert(prefixOf(r));
    IconSets sets(o.icons, prefixes);
    std::vector<SheetEntry> entries(1);
    entries[0].name = "icons";
    for (size_t i = 0; i < o.showIcons.size(); ++i) {
        const Icon icon = sets.find(o.showIcons[i]);
        entries[0].frames.push_back(
            rasterSvg(IconSets::document(icon, kIconPreviewPx, kIconPreviewPx, false, 0), kIconPreviewPx,
                      kIconPreviewPx));
        // The printed number matches the one under the icon on the sheet, which links each picture
        // to its name.
        std::cout << i << ' ' << o.showIcons[i] << '\n';
    }
    return contactSheet(entries, kSheetWidth, o.font).save(o.showIconsFile) ? 0 : 1;
}

// One frame to draw, with its own copy of the layers, so a worker needs nothing else from the
// picture list.
struct Job {
    std::string name;
    int index;
    json layers;
    int w, h;
    double density;
};

// Expects every prefix to be loaded in `sets`, since info() throws otherwise. Sets and maps
// iterate in sorted order, so the same input gives the same text.
void writeCredits(const fs::path& file, const json& list, const IconSets& sets,
                  const std::set<std::string>& prefixes,
                  const std::map<std::string, std::set<std::string>>& usedBy) {
    std::ofstream out(file);
    out << "# Credits\n\n"
        << "The game's pictures are drawn by its asset tool (tools/mkassets) from the shapes and colours in\n"
        << "assets/pictures.json and from these open icon sets. This file is written by that tool:\n"
        << "`mkassets --credits assets/CREDITS.md` (see assets/ART.md).\n\n";
    if (list.contains("credits")) out << "In the game: " << list["credits"].get<std::string>() << "\n\n";
    out << "## Icon sets\n\n";
    for (const std::string& p : prefixes) {
        const IconSetInfo& i = sets.info(p);
        out << "- **" << i.name << "** (`" << p << "`), by " << i.author << " (" << i.authorUrl
            << "), licensed " << i.license << " (" << i.licenseUrl << ").";
        if (p == "game-icons")
            out << " The icons' own authors are named at https://game-icons.net (Lorc, Delapouite and "
                   "others).";
        out << " Icons are recoloured, outlined, combined and laid over drawn shapes.\n";
    }
    out << "\n## Icons used, per picture\n\n";
    for (const auto& [picture, icons] : usedBy) {
        // Pictures without icons are covered by the closing sentence of the section.
        if (icons.empty()) continue;
        out << "- `" << picture << "`:";
        for (const auto& ic : icons) out << " `" << ic << "`";
        out << '\n';
    }
    out << "\nPictures not listed are drawn from shapes alone.\n";
    out << "\n## Sounds\n\nThe sound effects are made for this game at build time by its sound tool "
           "(tools/mksounds) from its own note tables; no recording of any other work is used. "
           "assets/SOUNDS.md lists them.\n";
}

int build(const Options& o) {
    const auto started = std::chrono::steady_clock::now();
    std::ifstream in(o.pictures);
    if (!in) throw std::runtime_error("cannot open the picture list " + o.pictures.string());
    const json list = json::parse(in);
    // A reference into `list`, which therefore has to live as long as the build uses it. "sprites"
    // must be present, while "defs" and "palette" fall back to empty objects.
    const json& sprites = list.at("sprites");
    const json defs = list.value("defs", json::object());
    const Palette palette(list.value("palette", json::object()));

    std::vector<Job> jobs;
    std::set<std::string> prefixes;
    for (const auto& [name, e] : sprites.items()) {
        if (!o.only.empty() && !o.only.count(name)) continue;
        const auto frames = expandFrames(name, e, defs);
        for (size_t i = 0; i < frames.size(); ++i) {
            // Prefixes are gathered from all selected frames before any set is loaded, because the
            // sets are read once and then shared by the threads as const.
            collectIcons(frames[i], prefixes);
            jobs.push_back({name, static_cast<int>(i), frames[i], e.at("size").at(0).get<int>(),
                            e.at("size").at(1).get<int>(), e.value("density", 1.0)});
        }
    }
    const IconSets sets(o.icons, prefixes);

    // Frames are independent: draw them on every core.
    std::vector<Image> drawn(jobs.size());
    std::vector<std::set<std::string>> used(jobs.size());
    std::atomic<size_t> next{0};
    std::mutex failLock;
    std::string failure;
    auto worker = [&] {
        // The atomic counter hands each index to exactly one worker. A worker stops at the first
        // index past the end, so slow frames do not hold up the others.
        for (size_t j = next++; j < jobs.size(); j = next++) {
            try {
                // A Painter keeps the density and the previous layer's coverage while it draws, so
                // frames drawn at the same time each need their own.
                Painter painter(sets, palette, used[j]);
                drawn[j] = painter.frame(jobs[j].layers, jobs[j].w, jobs[j].h, jobs[j].density);
            } catch (const std::exception& ex) {
                // An exception that left a thread would end the program, so its text is kept and
                // thrown again after the join. The remaining frames are still drawn, and if
                // several fail the last one recorded is reported.
                std::lock_guard lock(failLock);
                failure = jobs[j].name + " frame " + std::to_string(jobs[j].index) + ": " + ex.what();
            }
        }
    };
    std::vector<std::thread> pool;
    // hardware_concurrency() may return 0 when the count is unknown; one worker is started even
    // then.
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t)
        pool.emplace_back(worker);
    // All workers must be done before `failure` and the images are read without a lock.
    for (auto& t : pool) t.join();
    if (!failure.empty()) throw std::runtime_error(failure);

    // Strips: frames side by side, in as many rows as keep the texture within the limit.
    fs::create_directories(o.out);
    std::map<std::string, std::vector<const Image*>> byName;
    std::map<std::string, std::set<std::string>> usedBy;
    for (size_t j = 0; j < jobs.size(); ++j) {
        // Jobs were added in frame order, so each picture's list is in frame order too.
        byName[jobs[j].name].push_back(&drawn[j]);
        usedBy[jobs[j].name].insert(used[j].begin(), used[j].end());
    }
    json manifest;
    size_t pngBytes = 0, textureBytes = 0;
    std::vector<SheetEntry> sheet;
    for (const auto& [name, e] : sprites.items()) {
        if (!byName.count(name)) continue;
        const auto& frames = byName[name];
        const int fw = frames[0]->w, fh = frames[0]->h, count = static_cast<int>(frames.size());
        // As many columns as fit, but no more than there are frames. With 20 frames 300 px wide,
        // 4096 / 300 gives 13 columns and the next line rounds up to 2 rows; frame 17 then sits in
        // column 4 of row 1.
        const int columns = std::clamp(kMaxTexturePx / std::max(1, fw), 1, count);
        const int rows = (count + columns - 1) / columns;
        // A frame wider than the limit still gets one column from the clamp, so the width is
        // tested here. For narrower frames the columns fit already and only the height can be too
        // much.
        if (fw > kMaxTexturePx || rows * fh > kMaxTexturePx)
            throw std::runtime_error(name + ": " + std::to_string(count) + " sub-images of " +
                                     std::to_string(fw) + " x " + std::to_string(fh) + " px do not fit in " +
                                     std::to_string(kMaxTexturePx) + " px");
        Image strip(fw * columns, fh * rows);
        for (int i = 0; i < count; ++i)
            strip.draw(*frames[static_cast<size_t>(i)], (i % columns) * fw, (i / columns) * fh);
        const fs::path file = o.out / (name + ".png");
        if (!strip.save(file))
            throw std::runtime_error("cannot write " + file.string() + ": " + SDL_GetError());
        pngBytes += fs::file_size(file);
        // Counts four bytes per pixel, the size once unpacked, as opposed to the PNG's size on
        // disk.
        textureBytes += static_cast<size_t>(strip.w) * strip.h * 4;
        // The column count is stored because a frame's place in the strip cannot be worked out
        // without it once the frames wrap.
        manifest["sprites"][name] = {{"frames", e.at("frames")}, {"size", e.at("size")},
                                     {"origin", e.at("origin")}, {"density", e.at("density")},
                                     {"file", name + ".png"},    {"columns", columns}};
        if (!o.sheet.empty()) {
            SheetEntry s{name, {}};
            // Frames are drawn at `density` px per logical px, so this brings pictures of
            // different density to one scale. At density 2 and sheet scale 1, k is 0.5 and a 128
            // px frame becomes 64 px.
            const double k = o.sheetScale / e.value("density", 1.0);
            for (const Image* f : frames)
                s.frames.push_back(resized(*f, std::max(1, static_cast<int>(std::lround(f->w * k))),
                                           std::max(1, static_cast<int>(std::lround(f->h * k)))));
            sheet.push_back(std::move(s));
        }
    }

    // With --only the manifest and the icon lists cover just the chosen pictures, and writing them
    // would drop the rest. The strips above are written either way.
    if (o.only.empty()) {
        if (list.contains("credits")) manifest["credits"] = list["credits"];
        std::ofstream(o.out / "sprites.json") << manifest.dump(kJsonIndent) << '\n';
        std::ofstream usedList(o.out / "icons-used.txt");
        // Merges the pictures' icons, so one used by several pictures is listed once.
        std::set<std::string> all;
        for (const auto& [n, icons] : usedBy) all.insert(icons.begin(), icons.end());
        for (const auto& ic : all) usedList << ic << '\n';
        // A copy goes next to the strips in every full build; --credits adds a second one
        // elsewhere.
        writeCredits(o.out / "CREDITS.md", list, sets, prefixes, usedBy);
        if (!o.credits.empty()) writeCredits(o.credits, list, sets, prefixes, usedBy);
        if (!o.appIcons.empty()) writeAppIcons(list, sets, palette, o.appIcons, o.appIconName);
    }
    // The sheet is composed only if a file was named for it, and it comes out for --only builds
    // too.
    if (!o.sheet.empty() && !contactSheet(sheet, o.sheetWidth, o.font).save(o.sheet))
        throw std::runtime_error("cannot write the sheet " + o.sheet.string());

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "mkassets: " << byName.size() << " pictures, " << jobs.size() << " frames, " << pngBytes
              << " PNG bytes, " << textureBytes << " texture bytes, " << seconds << " s\n";
    return 0;
}

} // namespace

// Exit codes are 0 for success, 1 for a failure and 2 for missing required options.
int main(int argc, char** argv) {
    try {
        const Options o = parse(std::vector<std::string>(argv + 1, argv + argc));
        // Chosen by the icon names and not by the file, so --show-icons without any names goes on
        // to the checks for a build.
        if (!o.showIcons.empty()) return showIcons(o);
        if (o.pictures.empty() || o.icons.empty() || o.out.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        return build(o);
    } catch (const std::exception& ex) {
        std::cerr << "mkassets: " << ex.what() << '\n';
        return 1;
    }
}
