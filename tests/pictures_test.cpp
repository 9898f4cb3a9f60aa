// The generated pictures: every picture of assets/pictures.json was made, with the fields the
// game reads, a strip of the right size and no frame left blank; every icon drawn is credited.
#include "platform/Pictures.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace clutch;
namespace fs = std::filesystem;

namespace {

// kAssets is the folder of made pictures with their manifest; kSource is the list they are checked
// against, and CREDITS.md lies beside it.
const fs::path kAssets = CLUTCH_DEFAULT_ASSET_DIR;
const fs::path kSource = CLUTCH_SOURCE_PICTURES;

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Whatever the file's format, the result has four bytes a pixel in the order red, green, blue,
// alpha, which frameHasPixels relies on. A file that cannot be loaded gives a null pointer. The
// deleter is a plain function pointer, so it must be passed even then.
SurfacePtr loadRgba(const fs::path& file) {
    SurfacePtr raw(IMG_Load(file.string().c_str()), SDL_FreeSurface);
    if (!raw) return {nullptr, SDL_FreeSurface};
    return {SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface};
}

// One pixel that is not fully transparent is enough. The rectangle must lie inside the surface, as
// nothing here checks it.
bool frameHasPixels(const SDL_Surface* s, int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
        // Rows are stepped by pitch, because a row may be padded beyond four bytes a pixel. The
        // alpha of pixel 5 is byte 5 * 4 + 3 = 23 of its row.
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = left; x < left + width; ++x)
            if (row[x * 4 + 3] != 0) return true;
    }
    return false;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(GeneratedPictures, EveryListedPictureIsMadeWithTheFieldsTheGameReads) {
    const Pictures listed = Pictures::fromManifest(kSource).value();
    const Pictures made = Pictures::fromManifest(kAssets / "sprites.json").value();
    // With an empty list the loop would check nothing and the test would pass.
    ASSERT_FALSE(listed.all().empty());
    for (const auto& [name, want] : listed.all()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(made.has(name));
        const Sprite& got = made.get(name);
        EXPECT_EQ(got.frames, want.frames);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.originX, want.originX);
        EXPECT_EQ(got.originY, want.originY);
        EXPECT_EQ(got.density, want.density);
        EXPECT_TRUE(fs::exists(made.dir() / got.file)) << got.file;
    }
}

TEST(GeneratedPictures, EveryStripHasItsSizeAndNoBlankFrame) {
    // Strips wrap into rows so that no texture is wider or taller than phone GPUs allow.
    constexpr int kMaxTexturePx = 4096;
    const Pictures made = Pictures::fromManifest(kAssets / "sprites.json").value();
    const Pictures listed = Pictures::fromManifest(kSource).value();
    for (const auto& [name, s] : listed.all()) {
        SCOPED_TRACE(name);
        const Sprite& m = made.get(name);
        const SurfacePtr strip = loadRgba(made.dir() / m.file);
        ASSERT_TRUE(strip) << IMG_GetError();
        // The size in the list is multiplied by the density and rounded: a width of 25 at density
        // 1.5 gives 37.5, hence 38 pixels.
        const int frameW = static_cast<int>(std::lround(s.width * s.density));
        const int frameH = static_cast<int>(std::lround(s.height * s.density));
        EXPECT_LE(strip->w, kMaxTexturePx);
        EXPECT_LE(strip->h, kMaxTexturePx);
        EXPECT_EQ(strip->w, frameW * m.perRow());
        EXPECT_EQ(strip->h, frameH * m.rows());
        // With a wrong size the frame rectangles could reach outside the surface and read past its
        // pixels, so this strip's frames are skipped and the next picture is still checked.
        if (strip->w != frameW * m.perRow() || strip->h != frameH * m.rows()) continue;
        for (int f = 0; f < s.frames; ++f)
            EXPECT_TRUE(frameHasPixels(strip.get(), m.column(f) * frameW, m.row(f) * frameH, frameW, frameH))
                << "frame " << f;
    }
}

TEST(Pictures, SubImagesSitInRowsOfTheStrip) {
    Sprite s;
    s.frames = 46;
    s.columns = 21;
    // 46 sub-images at 21 a row fill two rows and leave 4 for a third.
    EXPECT_EQ(s.rows(), 3);
    struct Case {
        int frame, column, row;
    };
    // The cases sit on the edges: 20 ends the first row, 21 starts the second, and 45 = 2 * 21 + 3
    // is the last, at column 3 of row 2.
    for (const Case c : {Case{0, 0, 0}, Case{20, 20, 0}, Case{21, 0, 1}, Case{45, 3, 2}}) {
        EXPECT_EQ(s.column(c.frame), c.column) << c.frame;
        EXPECT_EQ(s.row(c.frame), c.row) << c.frame;
    }
    Sprite oneRow; // a list without "columns" keeps every sub-image in one row
    oneRow.frames = 5;
    EXPECT_EQ(oneRow.perRow(), 5);
    EXPECT_EQ(oneRow.rows(), 1);
    EXPECT_EQ(oneRow.column(4), 4);
}

TEST(GeneratedPictures, EveryIconDrawnIsCredited) {
    const std::string credits = readAll(kSource.parent_path() / "CREDITS.md");
    std::ifstream used(kAssets / "icons-used.txt");
    ASSERT_TRUE(used) << "the asset step writes the icons it drew to icons-used.txt";
    int icons = 0;
    for (std::string icon; std::getline(used, icon);) {
        if (icon.empty()) continue;
        ++icons;
        // The backquotes are part of the search, so an icon whose name is only a piece of a longer
        // credited name does not count as credited.
        EXPECT_NE(credits.find("`" + icon + "`"), std::string::npos)
            << icon << " is not in assets/CREDITS.md";
    }
    // An empty list of icons would pass the loop unchecked, so it fails here.
    EXPECT_GT(icons, 0);
}

} // namespace
