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

const fs::path kAssets = CLUTCH_DEFAULT_ASSET_DIR;
const fs::path kSource = CLUTCH_SOURCE_PICTURES;

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr loadRgba(const fs::path& file) {
    SurfacePtr raw(IMG_Load(file.string().c_str()), SDL_FreeSurface);
    if (!raw) return {nullptr, SDL_FreeSurface};
    return {SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface};
}

bool frameHasPixels(const SDL_Surface* s, int left, int width) {
    for (int y = 0; y < s->h; ++y) {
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
    const Pictures made = Pictures::fromManifest(kAssets / "sprites.json").value();
    const Pictures listed = Pictures::fromManifest(kSource).value();
    for (const auto& [name, s] : listed.all()) {
        SCOPED_TRACE(name);
        const SurfacePtr strip = loadRgba(made.dir() / made.get(name).file);
        ASSERT_TRUE(strip) << IMG_GetError();
        const int frameW = static_cast<int>(std::lround(s.width * s.density));
        const int frameH = static_cast<int>(std::lround(s.height * s.density));
        EXPECT_EQ(strip->w, frameW * s.frames);
        EXPECT_EQ(strip->h, frameH);
        if (strip->w != frameW * s.frames) continue;
        for (int f = 0; f < s.frames; ++f)
            EXPECT_TRUE(frameHasPixels(strip.get(), f * frameW, frameW)) << "frame " << f;
    }
}

TEST(GeneratedPictures, EveryIconDrawnIsCredited) {
    const std::string credits = readAll(kSource.parent_path() / "CREDITS.md");
    std::ifstream used(kAssets / "icons-used.txt");
    ASSERT_TRUE(used) << "the asset step writes the icons it drew to icons-used.txt";
    int icons = 0;
    for (std::string icon; std::getline(used, icon);) {
        if (icon.empty()) continue;
        ++icons;
        EXPECT_NE(credits.find("`" + icon + "`"), std::string::npos)
            << icon << " is not in assets/CREDITS.md";
    }
    EXPECT_GT(icons, 0);
}

} // namespace
