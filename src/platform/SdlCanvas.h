// The canvas that draws with SDL2: pictures as textures (sub-images by source rectangle,
// scaled, turned, tinted, faded, mirrored), four blended corner colours through
// SDL_RenderGeometry, 8 x 8 pieces, and SDL_ttf text with alignment, wrapping and line
// spacing. Rendered text is kept by the text cache (TextCache.h), and renders at the size it
// is shown so that enlarged popups stay sharp; on a software renderer the quick paths
// (BakedPictures.h) draw what it would draw slowly.
#pragma once

#include "platform/BakedPictures.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Result.h"
#include "platform/SdlHandles.h"
#include "platform/SteadyGroups.h"
#include "platform/TextCache.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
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

    // Loads every picture strip and both font faces; fails when one is missing.
    Status load();
    // The same in parts, for a caller whose every task must stay short (a browser page): the
    // fonts at beginLoad(), then one picture for each loadNext() until it says none is left.
    Status beginLoad();
    bool loadNext(Status& status); // false: all are in, or one failed (`status` says)
    std::size_t picturesLeft() const { return toLoad_.size() - loaded_; }
    // For a caller that decodes the pictures itself (a browser decodes them off the page's
    // thread), after beginLoad(): the pictures to load, an empty texture for the caller to fill
    // with a picture's pixels (RGBA bytes, not premultiplied; none with logical textures) and
    // then put in the picture's place, or the picture loaded here from its file as loadNext()
    // would.
    const std::vector<const Sprite*>& picturesToLoad() const { return toLoad_; }
    TexturePtr emptyPicture(int w, int h);
    void placePicture(const Sprite& s, TexturePtr t);
    Status loadPicture(const Sprite& s);
    bool hasPicture(const Sprite& s) const;
    // Such a caller may start drawing before every picture is in: a picture drawn before it is
    // in is asked of `load` then (none: it is not drawn).
    void whenPictureMissing(std::function<void(const Sprite&)> load) { missing_ = std::move(load); }
    // Marks the start of a frame (old cached text is dropped now and then).
    void beginFrame();
    // Clears the target to `color` for a new frame. With a software target the clear waits for
    // the first draw, and is left out when that draw covers the whole target with opaque
    // pixels (a screen's backdrop): a frame's worth of pixels written once instead of twice.
    void clearTarget(Color color);
    // The clear still waiting, done now: before the target's pixels are read.
    void settle();
    // For a software renderer: the surface it draws into. Text that is scaled or fading (the
    // value popups, a hundred at a time) is then blended into it directly, which is several
    // times quicker than the renderer's general scaled and faded copy.
    void setTarget(SDL_Surface* target) { target_ = target; }
    std::size_t textureBytes() const { return textureBytes_; }
    // Where the fallback fonts are (TextCache); each text is rendered anew.
    void setFallbackFonts(TextCache::Locator locator) {
        text_.setLocator(std::move(locator));
        forgetTexts();
    }
    void forgetTexts() { // a fallback font has come
        text_.forgetLines();
        groups_.clear();
    }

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
    // On a software target, a group whose calls and the pixels under whose box are those of
    // the last frame is put back from a copy: drawn the first time, and drawn again and kept
    // the second time running its calls are the same. It is drawn cut to its box.
    void steadyGroup(double x1, double y1, double x2, double y2, DrawFn draw) override;

  private:
    // While a steady group is written down, each call is appended to `recording_` instead of
    // drawn: every value that decides its pixels, in the order given.
    template <class T> void put(const T& v) {
        recording_->append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void put(std::string_view text) {
        put(text.size());
        recording_->append(text);
    }
    void put(const Color& c) {
        put(std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a);
    }
    void putPicture(const Sprite& s, int sub, double x, double y);
    // The part of the target a draw may change: a steady group's box while it draws.
    const SDL_Rect* clip() const { return clip_.w > 0 ? &clip_ : nullptr; }
    SDL_Texture* texture(const Sprite& s);
    // The sub-image to draw; none for one the picture does not have (see SdlCanvas.cpp).
    std::optional<int> frameOf(const Sprite& s, int sub) {
        if (s.frames <= 0) return 0;
        if (sub >= 0 && sub < s.frames) return sub;
        return missingFrame(s, sub);
    }
    std::optional<int> missingFrame(const Sprite& s, int sub);
    void placeTexture(const Sprite& s, TexturePtr t);
    std::vector<const Sprite*> toLoad_;
    std::size_t loaded_ = 0;
    std::function<void(const Sprite&)> missing_;

    SDL_Renderer* r_;
    const Pictures& pictures_;
    TextCache text_;
    // With logical textures, the quick paths of a software renderer and the copies they keep.
    BakedPictures fast_;
    std::vector<TexturePtr> textures_; // by picture slot
    std::vector<double> density_;      // by picture slot: texture px per logical px as loaded
    // With logical textures, the pictures at their full density too, for the few draws that
    // enlarge a picture (a dinosaur at two or three times its size stays sharp).
    std::vector<TexturePtr> fullTextures_;
    struct GradientKey {
        std::uint64_t colors;
        int w, h;
        auto operator<=>(const GradientKey&) const = default;
    };
    std::map<GradientKey, TexturePtr> gradients_;
    bool logicalTextures_ = false;
    SDL_Surface* target_ = nullptr;
    std::uint64_t frame_ = 0;
    std::size_t textureBytes_ = 0;
    std::set<std::string> badFrames_; // pictures already reported for a frame they do not have
    SteadyGroups groups_;
    std::string* recording_ = nullptr;
    std::string calls_; // the steady group being drawn, written down
    // Its resized pictures, counted as drawn when the group is put back from its copy.
    struct ResizedDraw {
        const Sprite* sprite;
        int frame, w, h, level;
    };
    std::vector<ResizedDraw> resizedInGroup_;
    SDL_Rect underCovered_{}; // where it copies its first picture over what lies under it
    std::optional<Color> pendingClear_;
    SDL_Rect clip_{}; // a steady group's box while it draws; empty: none
};

} // namespace clutch
