// The software renderer's quick paths, for the off-screen canvas whose pictures are kept at
// their logical size: pictures faded, stacked or resized are drawn from copies made once with
// that opacity, stack or size baked in; a large opaque picture's middle is copied without
// blending; and pieces of pictures and scaled or fading text are blended straight into the
// target surface. Each looks like the plain way of drawing the same (tests/offscreen_test.cpp).
#pragma once

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/SdlHandles.h"
#include "platform/TextCache.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace clutch {

// Opacities are baked in sixteenths.
constexpr int kFadeLevels = 16;
// Pictures this large (px) are drawn as an opaque middle and a rim...
constexpr int kSplitMinArea = 20000;
// ...when the opaque middle is at least this share of them.
constexpr double kSplitMinShare = 0.25;

// A piece of a picture, unscaled and opaque, blended into `target` with its top-left corner
// at (x, y). Both surfaces are ARGB8888.
// Only the part of `target` inside `clip` changes, when one is given.
void blendPiece(SDL_Surface& target, const SDL_Surface& from, SDL_Rect src, int x, int y,
                const SDL_Rect* clip = nullptr);
// Text coverage (ARGB8888, the glyphs in its alpha) scaled to the box (left, top, w, h) and
// blended into `target` in `color` at `alpha`. With `inked` (one span per coverage row, where it
// has ink), rows and columns without ink are passed over.
void blendText(SDL_Surface& target, const SDL_Surface& coverage, double left, double top, double w, double h,
               Color color, double alpha, const SDL_Rect* clip = nullptr, const InkedSpan* inked = nullptr);

class BakedPictures {
  public:
    // A picture with an opacity (or a stack of pictures) baked in.
    struct Faded {
        TexturePtr texture;
        std::uint64_t lastUse = 0;
        // An opaque picture's opaque middle, drawn as a plain copy with no blending: most of a
        // card's face, the bulk of every frame's pixels on a list screen.
        TexturePtr interior;
        SDL_Rect inner{};
    };

    explicit BakedPictures(SDL_Renderer* renderer) : r_(renderer) {}

    // The pictures at their logical size, ARGB8888, by picture slot.
    void setSlots(std::size_t slots) { logicalSurfaces_.resize(slots); }
    void keepSurface(int slot, SurfacePtr surface) {
        logicalSurfaces_[static_cast<std::size_t>(slot)] = std::move(surface);
    }
    const SDL_Surface* surface(int slot) const {
        return logicalSurfaces_[static_cast<std::size_t>(slot)].get();
    }

    // Drops baked copies not drawn for a while, once there are many.
    void beginFrame(std::uint64_t frame);
    // One frame, or up to four stacked, with the opacity (in sixteenths) baked in.
    const Faded* composed(const Sprite& s, std::initializer_list<int> frames, int level);
    void drawComposed(const Faded& f, const Sprite& s, float left, float top);
    // A picture drawn at the same size in two frames running (a button at 0.8) is drawn from a
    // copy made at that size; sizes that change every frame (a growing egg) are not copied,
    // and give null.
    SDL_Texture* resized(const Sprite& s, int frame, int w, int h, int level);
    // The same size counted as drawn this frame without drawing it (a kept group's picture),
    // so that the copy is there, or made, exactly when it would be had it been drawn.
    void sawResized(const Sprite& s, int frame, int w, int h, int level);

  private:
    static std::uint64_t resizedKey(const Sprite& s, int frame, int w, int h, int level);
    // The frames stacked, each over the ones before it; kept, since few are used.
    SDL_Surface* composedSurface(const Sprite& s, std::initializer_list<int> frames);

    SDL_Renderer* r_;
    std::uint64_t frame_ = 0;
    std::vector<SurfacePtr> logicalSurfaces_;
    std::unordered_map<std::uint64_t, SurfacePtr> layered_;
    std::unordered_map<std::uint64_t, Faded> faded_;
    std::unordered_map<std::uint64_t, std::uint64_t> sizeSeen_; // key -> frame last asked for
};

} // namespace clutch
