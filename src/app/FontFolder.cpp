// The fonts through fontconfig, on the desktop (the browser's are packed with the page:
// web/WebFontFolder.cpp).
#include "app/Paths.h"

#include <fontconfig/fontconfig.h>

#include <array>

namespace clutch {

namespace fs = std::filesystem;

namespace {
constexpr std::array<const char*, 2> kFontFiles = {"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"};
constexpr const char* kFontPackage = "Debian's fonts-dejavu-core";
} // namespace

Result<fs::path> findFontFolder() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        return Failure{"fontconfig could not load its configuration (the fonts DejaVu Sans and DejaVu Sans "
                       "Bold come from " +
                       std::string(kFontPackage) + ")"};
    }
    // Every file of the family; the two faces are told apart by their file names.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    std::array<fs::path, kFontFiles.size()> found;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        const fs::path p(reinterpret_cast<const char*>(file));
        for (size_t f = 0; f < kFontFiles.size(); ++f)
            if (found[f].empty() && p.filename() == kFontFiles[f]) found[f] = p;
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);

    std::string missing;
    for (size_t f = 0; f < kFontFiles.size(); ++f)
        if (found[f].empty()) missing += (missing.empty() ? "" : " and ") + std::string(kFontFiles[f]);
    if (!missing.empty()) {
        return Failure{"fontconfig finds no " + missing + " (the DejaVu Sans fonts, from " + kFontPackage +
                       "); install them or name their folder with --fonts DIR"};
    }
    // The canvas opens both faces from one folder, as every DejaVu package lays them out.
    fs::path dir = found[0].parent_path();
    if (const Status ok = checkFontFolder(dir); !ok) return Failure{ok.message()};
    return dir;
}

} // namespace clutch
