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
    // For a software renderer: the surface it draws into. Text that is scaled or fading (the
    // value popups, a hundred at a time) is then blended into it directly, which is several
    // times quicker than the renderer's general scaled and faded copy.
    void setTarget(SDL_Surface* target) { target_ = target; }
    std::size_t textureBytes() const { return textureBytes_; }

    void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& style) override;
    void spriteCorners(const Sprite& s, int sub, double x, double y, double xscale, double yscale,
                       const Color corners[4], double alpha) override;
    void spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x, double y,
                    double alpha) override;
    void spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y,
                      const SpriteStyle& style) override;
    void text(std::string_view text, double x, double y, const TextStyle& style) override;
    void rect(double x1, double y1, double x2, double y2, Color color, double alpha) override;
    void gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) override;
    TextSize measure(std::string_view text, const TextStyle& style) override;

private:
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        SDL_Surface* coverage = nullptr; // kept when drawing straight into a target surface
        int w = 0, h = 0;
        std::uint64_t lastUse = 0;
    };
    // Scaled or fading text blended straight into the target surface (see setTarget).
    void blendText(const TextTexture& t, double left, double top, double w, double h, Color color, double alpha);
    // A piece of a picture, unscaled and opaque, blended straight into the target surface.
    void blendPiece(const SDL_Surface& from, SDL_Rect src, int x, int y);
    SDL_Texture* texture(const Sprite& s) const;
    TTF_Font* font(Face face, int px);
    const TextTexture* line(Face face, int px, Color color, const std::string& text);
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
    SDL_Surface* target_ = nullptr;
    std::vector<double> density_; // by picture slot: texture px per logical px as loaded
    // With logical textures, the pictures at their full density too, for the few draws that
    // enlarge a picture (a dinosaur at two or three times its size stays sharp).
    std::vector<SDL_Texture*> fullTextures_;
    // With logical textures, a faded picture is drawn from a copy with its opacity baked in:
    // a software renderer's copy with an opacity applied is many times slower than a plain one,
    // and cards fade every frame while a list scrolls. Opacities are taken in sixteenths.
    struct Faded {
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUse = 0;
        // An opaque picture's opaque middle, drawn as a plain copy with no blending: most of a
        // card's face, the bulk of every frame's pixels on a list screen.
        SDL_Texture* interior = nullptr;
        SDL_Rect inner{};
    };
    // One frame, or several stacked, with the opacity (in sixteenths) baked in.
    const Faded* composed(const Sprite& s, std::initializer_list<int> frames, int level);
    void drawComposed(const Faded& f, const Sprite& s, float left, float top);
    SDL_Surface* composedSurface(const Sprite& s, std::initializer_list<int> frames); // kept: few are used
    std::unordered_map<std::uint64_t, SDL_Surface*> layered_;
    // A picture drawn at the same size in two frames running (a button at 0.8) is drawn from a
    // copy made at that size; sizes that change every frame (a growing egg) are not copied.
    SDL_Texture* resized(const Sprite& s, int frame, int w, int h, int level);
    std::unordered_map<std::uint64_t, std::uint64_t> sizeSeen_; // key -> frame last asked for
    // Wrapped text is laid out once per text, face, size and column.
    std::unordered_map<std::string, std::vector<std::string>> layouts_;
    std::vector<SDL_Surface*> logicalSurfaces_; // by slot, ARGB8888
    std::unordered_map<std::uint64_t, Faded> faded_;
    std::uint64_t frame_ = 0;
    std::size_t textureBytes_ = 0;
    bool ttfStarted_ = false;
};

} // namespace clutch
