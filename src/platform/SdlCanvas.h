// The canvas that draws with SDL2: pictures as textures (sub-images by source rectangle,
// scaled, turned, tinted, faded, mirrored), four blended corner colours through
// SDL_RenderGeometry, 8 x 8 pieces, and SDL_ttf text with alignment, wrapping and line
// spacing. Rendered text is cached per face, size and string, and renders at the size it is
// shown so that enlarged popups stay sharp.
#pragma once

#include "platform/Canvas.h"
#include "platform/Pictures.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace clutch {

class SdlCanvas final : public Canvas {
public:
    // With `logicalTextures` every picture is scaled once, at load, to its logical size: right
    // for a renderer whose output is the logical screen itself (the software one off-screen),
    // where drawing a picture unscaled is a plain copy and scaling every frame is the slow path.
    SdlCanvas(SDL_Renderer* renderer, const Pictures& pictures, std::filesystem::path fontDir,
              bool logicalTextures = false);
    ~SdlCanvas() override;
    SdlCanvas(const SdlCanvas&) = delete;
    SdlCanvas& operator=(const SdlCanvas&) = delete;

    // Loads every picture strip and both font faces; false with a reason when one is missing.
    bool load(std::string* error);
    // Marks the start of a frame (old cached text is dropped now and then).
    void beginFrame();
    std::size_t textureBytes() const { return textureBytes_; }

    void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& style) override;
    void spriteCorners(const Sprite& s, int sub, double x, double y, double xscale, double yscale,
                       const Color corners[4], double alpha) override;
    void spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x, double y,
                    double alpha) override;
    void text(std::string_view text, double x, double y, const TextStyle& style) override;
    void rect(double x1, double y1, double x2, double y2, Color color, double alpha) override;
    void gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) override;
    TextSize measure(std::string_view text, const TextStyle& style) override;

private:
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
        std::uint64_t lastUse = 0;
    };
    SDL_Texture* texture(const Sprite& s) const;
    TTF_Font* font(Face face, int px);
    const TextTexture* line(Face face, int px, const std::string& text);
    std::vector<std::string> layout(std::string_view text, const TextStyle& style, double size);
    double lineWidth(Face face, double size, const std::string& text);

    SDL_Renderer* r_;
    const Pictures& pictures_;
    std::filesystem::path fontDir_;
    std::vector<SDL_Texture*> textures_; // by picture slot
    std::map<std::pair<int, int>, TTF_Font*> fonts_;
    std::unordered_map<std::string, TextTexture> textCache_;
    struct GradientKey {
        std::uint64_t colors;
        int w, h;
        auto operator<=>(const GradientKey&) const = default;
    };
    std::map<GradientKey, SDL_Texture*> gradients_;
    bool logicalTextures_ = false;
    std::vector<double> density_; // by picture slot: texture px per logical px as loaded
    // With logical textures, the pictures at their full density too, for the few draws that
    // enlarge or turn a picture (a dinosaur at two or three times its size stays sharp).
    std::vector<SDL_Texture*> fullTextures_;
    std::uint64_t frame_ = 0;
    std::size_t textureBytes_ = 0;
    bool ttfStarted_ = false;
};

} // namespace clutch
