/*
 * Draws pictures, text, filled boxes and gradients through an SDL renderer, with quicker paths for
 * a software target. beginLoad sizes the tables indexed by picture slot, so it comes before
 * loadNext, placePicture and drawing; beginFrame then opens a frame. A draw call makes the pending
 * clear through settle, then queues a copy, takes a baked picture, or blends straight into
 * target_. Those direct blends flush the renderer first, so that draws queued earlier lie
 * underneath. While steadyGroup has recording_ set, the same draw calls write down their arguments
 * instead of drawing, which lets an unchanged group be put back from a copy.
 */
#include "platform/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace clutch {

namespace {
// The smallest text scale that gets its own rendering size; it also keeps log2 in text() away from
// zero. A scale of 0.01 is treated as 0.125 there.
constexpr double kMinBucket = 0.125;
// Used where a style sets no line height: text of size 20 then takes 24 per line. measure() and
// text() must share it, or a measured block would not match the drawn one.
constexpr double kLineHeightFactor = 1.2;

// Combines a draw's alpha with a colour's own: alpha 0.5 on a colour of alpha 128 gives 64.
Uint8 alphaByte(double alpha, Uint8 base = 255) {
    return static_cast<Uint8>(std::lround(clampAlpha(alpha) * base));
}

// A still picture shown enlarged is drawn from its full-density copy, where there is one:
// turning a full-density picture in software costs a frame's budget, and a turned picture (the
// egg's wobble) lasts a few steps.
bool fromFullCopy(const SpriteStyle& st) {
    // The margin keeps a picture that is enlarged by 5% or less on its logical-size copy.
    constexpr double kEnlarged = 1.05;
    return (std::abs(st.xscale) > kEnlarged || std::abs(st.yscale) > kEnlarged) && st.angle == 0;
}
} // namespace

std::optional<int> SdlCanvas::missingFrame(const Sprite& s, int sub) {
    // A frame the picture does not have is the caller's fault: a debug build stops on it, a
    // release build says so once per picture and draws nothing rather than another frame.
    const std::string what =
        "frame " + std::to_string(sub) + " of " + s.name + ", which has " + std::to_string(s.frames);
#ifndef NDEBUG
    std::fprintf(stderr, "clutch: drawing %s\n", what.c_str());
    std::abort();
#else
    if (badFrames_.insert(s.name).second) SDL_Log("Not drawn: %s", what.c_str());
    return std::nullopt;
#endif
}

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const Pictures& pictures, std::filesystem::path fontDir,
                     bool logicalTextures)
    : r_(renderer), pictures_(pictures), text_(renderer, std::move(fontDir)), fast_(renderer),
      logicalTextures_(logicalTextures) {}

SdlCanvas::~SdlCanvas() = default;

// Loads everything in one go. loadNext returns false both at the end and on a failure, so the
// status tells the two apart.
Status SdlCanvas::load() {
    Status status = beginLoad();
    while (status && loadNext(status)) {
    }
    return status;
}

// Prepares a load that the caller then carries out picture by picture with loadNext. toLoad_ holds
// pointers into pictures_, so the pictures must stay where they are until the load is over.
Status SdlCanvas::beginLoad() {
    if (Status opened = text_.open(); !opened) return opened;
    int slots = 0;
    toLoad_.clear();
    loaded_ = 0;
    for (const auto& [name, s] : pictures_.all()) {
        // The tables are indexed by slot, so the highest slot counts and not the number of
        // pictures: slots 0, 3 and 7 need eight entries.
        slots = std::max(slots, s.slot + 1);
        toLoad_.push_back(&s);
    }
    textures_.resize(static_cast<size_t>(slots));
    density_.assign(static_cast<size_t>(slots), 1.0);
    fullTextures_.resize(static_cast<size_t>(slots));
    fast_.setSlots(static_cast<size_t>(slots));
    return {};
}

// Loads one picture and returns whether to go on. With none left it returns false and leaves the
// status alone. The index moves on before the result is known, so a call after a failure takes the
// next picture.
bool SdlCanvas::loadNext(Status& status) {
    if (loaded_ >= toLoad_.size()) return false;
    status = loadPicture(*toLoad_[loaded_++]);
    return static_cast<bool>(status);
}

// Makes the texture for one picture file. With logical textures, a denser sheet is shrunk to one
// pixel per unit, and its full-size texture is kept beside it for enlarged draws. If either
// surface for the shrinking cannot be made, the sheet is used at its own density.
Status SdlCanvas::loadPicture(const Sprite& s) {
    const auto path = pictures_.dir() / s.file;
    SurfacePtr surf(IMG_Load(path.c_str()));
    if (!surf) return Failure{"cannot load the picture " + path.string() + ": " + IMG_GetError()};
    double density = s.density;
    if (logicalTextures_ && s.density != 1) {
        // The logical size of the whole sheet: frames 32 wide, 8 to a row, make it 256 wide
        // whatever the file's density.
        const int w = static_cast<int>(std::lround(s.width * s.perRow())),
                  h = static_cast<int>(std::lround(s.height * s.rows()));
        const SurfacePtr src(SDL_ConvertSurfaceFormat(surf.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        SurfacePtr small(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        if (src && small) {
            // Failing to make the full-density texture is no error: the slot stays empty and
            // sprite() uses the small copy for enlarged draws too.
            if (TexturePtr full{SDL_CreateTextureFromSurface(r_, surf.get())}) {
                SDL_SetTextureBlendMode(full.get(), SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(full.get(), SDL_ScaleModeLinear);
                fullTextures_[static_cast<size_t>(s.slot)] = std::move(full);
                textureBytes_ += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
            }
            // Without blending, the blit copies the alpha values as they are; blended over the
            // empty surface, soft edges would come out wrong.
            SDL_SetSurfaceBlendMode(src.get(), SDL_BLENDMODE_NONE);
            SDL_BlitScaled(src.get(), nullptr, small.get(), nullptr); // once, at load
            // From here on the small surface stands for the picture, so the density must change
            // with it: source rectangles are worked out from density_.
            surf = std::move(small);
            density = 1;
        }
    }
    density_[static_cast<size_t>(s.slot)] = density;
    TexturePtr t(SDL_CreateTextureFromSurface(r_, surf.get()));
    textureBytes_ += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
    // The pixels are kept in memory as well, since spritePart reads them through fast_.surface to
    // blend without the renderer.
    if (logicalTextures_)
        fast_.keepSurface(s.slot,
                          SurfacePtr(SDL_ConvertSurfaceFormat(surf.get(), SDL_PIXELFORMAT_ARGB8888, 0)));
    if (!t) return Failure{std::string("cannot make a texture: ") + SDL_GetError()};
    placeTexture(s, std::move(t));
    return {};
}

// Makes a texture to be filled by the caller and handed to placePicture. Null means there is none:
// always with logical textures, otherwise when SDL could not create it.
TexturePtr SdlCanvas::emptyPicture(int w, int h) {
    if (logicalTextures_) return nullptr;
    // ABGR8888 is RGBA in memory, as the pixels come.
    return TexturePtr(SDL_CreateTexture(r_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, w, h));
}

// Takes over a finished texture for the picture's slot. The texture must hold the sheet at the
// picture's own density, because that is the density recorded for it, and beginLoad must have
// sized the tables.
void SdlCanvas::placePicture(const Sprite& s, TexturePtr t) {
    int w = 0, h = 0;
    SDL_QueryTexture(t.get(), nullptr, nullptr, &w, &h);
    textureBytes_ += static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    density_[static_cast<size_t>(s.slot)] = s.density;
    placeTexture(s, std::move(t));
}

// The last step of both loadPicture and placePicture. A texture already in the slot is freed by
// the assignment.
void SdlCanvas::placeTexture(const Sprite& s, TexturePtr t) {
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    // At logical size pictures are mostly copied one to one; the few turned or enlarged
    // ones (the wobbling egg) take the quick path rather than the filtered one.
    SDL_SetTextureScaleMode(t.get(), logicalTextures_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    textures_[static_cast<size_t>(s.slot)] = std::move(t);
}

// The count goes up first, so that text, baked pictures and groups all get the same new frame
// number.
void SdlCanvas::beginFrame() {
    ++frame_;
    text_.beginFrame(frame_);
    fast_.beginFrame(frame_);
    groups_.beginFrame(frame_);
}

// With a software target the clear is only noted, because a gradient over the whole target can
// make it needless. Without one it is made at once.
void SdlCanvas::clearTarget(Color color) {
    pendingClear_ = color;
    if (!target_) settle();
}

// Makes the noted clear, if there is one. A draw must call this before it queues or blends
// anything, or the late clear would wipe it out. The colour is then dropped, so further calls do
// nothing.
void SdlCanvas::settle() {
    if (!pendingClear_) return;
    SDL_SetRenderDrawColor(r_, pendingClear_->r, pendingClear_->g, pendingClear_->b, pendingClear_->a);
    SDL_RenderClear(r_);
    pendingClear_.reset();
}

// The picture is recorded by its address, so two recordings match only if they used the same
// Sprite object.
void SdlCanvas::putPicture(const Sprite& s, int sub, double x, double y) {
    put(&s);
    put(sub);
    put(x);
    put(y);
}

// Draws a group that seldom changes, by copying its pixels back when it can. The draw function may
// run twice in a call, once recorded and once for real, so both runs must make the same calls. For
// a group that stays the same: the first frame draws it and keeps its calls, the second finds them
// equal and copies the box before and after drawing, and the third only copies the result in, if
// what lies underneath is unchanged.
void SdlCanvas::steadyGroup(double x1, double y1, double x2, double y2, DrawFn draw) {
    // Without a target of four-byte pixels there is nothing to copy. When a recording is already
    // running, the inner group's calls simply join it.
    if (!target_ || recording_ || target_->format->BytesPerPixel != 4) return draw(*this);
    settle();
    const SDL_Rect all{0, 0, target_->w, target_->h};
    // The box is rounded outwards so that partly covered pixels belong to it: from 10.4 to 20.2 it
    // starts at 10 and is 11 wide.
    const int left = static_cast<int>(std::floor(x1)), top = static_cast<int>(std::floor(y1));
    const SDL_Rect wanted{left, top, static_cast<int>(std::ceil(x2)) - left,
                          static_cast<int>(std::ceil(y2)) - top};
    SDL_Rect box{};
    if (!SDL_IntersectRect(&all, &wanted, &box)) return; // nothing of it shows
    SteadyGroups::Group& g = groups_.at(box, frame_);
    calls_.clear();
    resizedInGroup_.clear();
    underCovered_ = {};
    recording_ = &calls_;
    draw(*this);
    recording_ = nullptr;
    SDL_RenderFlush(r_); // what lies under the box is in the target now
    const bool again = calls_ == g.calls;
    // underCovered_ was set during the recording, if the group begins with an opaque middle; the
    // comparison gets it because changes beneath that middle cannot show.
    if (again && g.kept && SteadyGroups::same(*target_, box, *g.under, underCovered_)) {
        SteadyGroups::copyIn(*target_, box, *g.after);
        // Copying the result in skips the calls to fast_.resized that drawing would have made, so
        // the resized pictures noted in the recording are reported here instead.
        for (const ResizedDraw& d : resizedInGroup_) fast_.sawResized(*d.sprite, d.frame, d.w, d.h, d.level);
        return;
    }
    // This must come before the drawing, which paints over these pixels. A group whose calls
    // changed is not copied, as its next recording may differ as well.
    if (again) SteadyGroups::copyOut(*target_, box, g.under);
    // Drawing is held to the box, since only the box is copied back later. The rectangle is also
    // kept in clip_ for the direct pixel blends, which SDL's own clip does not reach.
    clip_ = box;
    SDL_RenderSetClipRect(r_, &clip_);
    draw(*this);
    // The copy below reads the target's pixels, so the queued draws have to be in them.
    SDL_RenderFlush(r_);
    SDL_RenderSetClipRect(r_, nullptr);
    clip_ = {};
    if (again) SteadyGroups::copyOut(*target_, box, g.after);
    // If a copy could not be made, its pointer is null and the group is drawn again next time.
    g.kept = again && g.under && g.after;
    // Swapping keeps the new calls for the next comparison and leaves the old buffer to be reused.
    g.calls.swap(calls_);
}

// Gives the slot's texture. An empty slot is first offered to missing_, which may fill it during
// the call, hence the second look. The result can still be null, and callers then draw nothing.
SDL_Texture* SdlCanvas::texture(const Sprite& s) {
    if (s.slot < 0 || static_cast<size_t>(s.slot) >= textures_.size()) return nullptr;
    if (!textures_[static_cast<size_t>(s.slot)] && missing_) missing_(s);
    return textures_[static_cast<size_t>(s.slot)].get();
}

// Only looks: unlike texture(), it does not call missing_, so asking about a picture does not
// bring it in.
bool SdlCanvas::hasPicture(const Sprite& s) const {
    return s.slot >= 0 && static_cast<size_t>(s.slot) < textures_.size() &&
           textures_[static_cast<size_t>(s.slot)];
}

// Draws several frames of one picture on top of each other, as one composed picture where
// possible. Whatever the composed path cannot take goes to the base class.
void SdlCanvas::spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y,
                             const SpriteStyle& st) {
    if (recording_) {
        put('L');
        // The number of layers stands where a single sprite has its frame, so lists of different
        // lengths cannot be mistaken for each other.
        putPicture(s, static_cast<int>(subs.size()), x, y);
        for (int sub : subs) put(sub);
        put(st.xscale), put(st.yscale), put(st.angle), put(st.tint), put(st.alpha);
        // Drawn as one or one by one: either way no resized copy.
        return;
    }
    settle();
    // Alpha is left out on purpose: a fade is no obstacle here, as the composed picture is made
    // for a fade level.
    const bool plain = st.angle == 0 && st.xscale == 1 && st.yscale == 1 && st.tint == Color{};
    if (!logicalTextures_ || !plain || subs.size() > 4 || s.slot < 0 ||
        density_[static_cast<size_t>(s.slot)] != 1) {
        Canvas::spriteLayers(s, subs, x, y, st);
        return;
    }
    // Alpha is rounded to one of kFadeLevels steps, so that a fade reuses a limited set of
    // pictures. Below half a step it becomes 0 and nothing is drawn.
    const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
    if (level <= 0) return;
    for (int sub : subs)
        if (sub < 0 || sub >= s.frames) return Canvas::spriteLayers(s, subs, x, y, st);
    const BakedPictures::Faded* f = fast_.composed(s, subs, level);
    if (!f) return Canvas::spriteLayers(s, subs, x, y, st);
    fast_.drawComposed(*f, s, static_cast<float>(x - s.originX), static_cast<float>(y - s.originY));
}

// Draws one frame, trying the cheaper ways first: a ready-made resized copy, then a composed
// picture for faded or large frames, then the renderer's own copy. A null from fast_ is no error,
// as the code falls through to the next way.
void SdlCanvas::sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) {
    // Read before the first put below, which would make the recording non-empty.
    const bool firstInGroup = recording_ && recording_->empty();
    // Unlike the other draw calls, this one does not return after recording: the code below still
    // has to note resized draws and the opaque middle for steadyGroup.
    if (recording_) {
        put('S');
        putPicture(s, sub, x, y);
        put(st.xscale), put(st.yscale), put(st.angle), put(st.tint), put(st.alpha);
    } else {
        settle();
    }
    SDL_Texture* t = texture(s);
    if (!t || st.alpha <= 0 || st.xscale == 0 || st.yscale == 0) return;
    double density = density_[static_cast<size_t>(s.slot)];
    SDL_Texture* full = fullTextures_.empty() ? nullptr : fullTextures_[static_cast<size_t>(s.slot)].get();
    // Texture and density change together, so that the source rectangle fits the larger sheet. The
    // new density is not 1, which also keeps the draw off the ready-made copies below.
    if (full && fromFullCopy(st)) {
        t = full;
        density = s.density;
    }
    const int fw = static_cast<int>(std::lround(s.width * density));
    const int fh = static_cast<int>(std::lround(s.height * density));
    const std::optional<int> shown = frameOf(s, sub);
    if (!shown) return;
    const int frame = *shown;
    // Frames lie in a grid: a 32 x 32 frame in column 1, row 2 at density 2 starts at pixel 64,
    // 128.
    SDL_Rect src{s.column(frame) * fw, s.row(frame) * fh, fw, fh};
    const double sx = std::abs(st.xscale), sy = std::abs(st.yscale);
    // A mirrored picture has its origin at the same distance from the opposite side. With width
    // 32, origin 8 and scale -2, ox is 24 and the left edge is x - 48, so the origin still lands
    // on x.
    const double ox = st.xscale < 0 ? s.width - s.originX : s.originX;
    const double oy = st.yscale < 0 ? s.height - s.originY : s.originY;
    SDL_FRect dst{static_cast<float>(x - ox * sx), static_cast<float>(y - oy * sy),
                  static_cast<float>(s.width * sx), static_cast<float>(s.height * sy)};
    SDL_FPoint center{static_cast<float>(ox * sx), static_cast<float>(oy * sy)};
    int flip = SDL_FLIP_NONE;
    if (st.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (st.yscale < 0) flip |= SDL_FLIP_VERTICAL;
    if (logicalTextures_ && st.angle == 0 && flip == SDL_FLIP_NONE && (sx != 1 || sy != 1) &&
        st.tint == Color{} && density == 1) {
        const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
        if (level <= 0) return;
        const int w = static_cast<int>(std::lround(s.width * sx)),
                  h = static_cast<int>(std::lround(s.height * sy));
        // Nothing is made or drawn during a recording; the draw is noted with its rounded size and
        // level, in case the group is copied in rather than drawn.
        if (recording_) {
            if (w > 0 && h > 0) resizedInGroup_.push_back({&s, frame, w, h, level});
            return;
        }
        if (w > 0 && h > 0)
            if (SDL_Texture* r = fast_.resized(s, frame, w, h, level)) {
                // The fade is already in the copy, made for this level, so the renderer must not
                // apply it again.
                SDL_SetTextureAlphaMod(r, 255);
                // The target takes the copy's whole-pixel size, so that it is not scaled a second
                // time: 33 at scale 0.5 is drawn 17 wide, not 16.5.
                SDL_FRect at{dst.x, dst.y, static_cast<float>(w), static_cast<float>(h)};
                SDL_RenderCopyF(r_, r, nullptr, &at);
                return;
            }
    }
    if (logicalTextures_ && st.angle == 0 && flip == SDL_FLIP_NONE && sx == 1 && sy == 1 &&
        st.tint == Color{} && density == 1 && (st.alpha < 1 || s.width * s.height >= kSplitMinArea)) {
        const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
        if (level <= 0) return;
        const bool large = s.width * s.height >= kSplitMinArea;
        // A small picture whose alpha rounds up to the full level gains nothing here and goes on
        // to the plain copy, which uses its exact alpha.
        if (const BakedPictures::Faded* f =
                level < kFadeLevels || large ? fast_.composed(s, {frame}, level) : nullptr) {
            if (recording_) {
                // A group that starts with an opaque middle copied over what lies under it
                // does not depend on what lies under that middle; a pixel in from each side,
                // whichever way the place rounds.
                if (firstInGroup && f->interior)
                    underCovered_ = {static_cast<int>(std::floor(dst.x)) + f->inner.x + 1,
                                     static_cast<int>(std::floor(dst.y)) + f->inner.y + 1, f->inner.w - 2,
                                     f->inner.h - 2};
                return;
            }
            fast_.drawComposed(*f, s, dst.x, dst.y);
            return;
        }
    }
    if (recording_) return;
    // Colour and alpha are settings of the texture that last beyond one draw, so both are set each
    // time.
    SDL_SetTextureColorMod(t, st.tint.r, st.tint.g, st.tint.b);
    SDL_SetTextureAlphaMod(t, alphaByte(st.alpha, st.tint.a));
    // SDL turns clockwise for a positive angle; the minus sign makes positive angles here turn the
    // other way.
    if (st.angle == 0 && flip == SDL_FLIP_NONE)
        SDL_RenderCopyF(r_, t, &src, &dst); // the plain copy is the quick path
    else
        SDL_RenderCopyExF(r_, t, &src, &dst, -st.angle, &center, static_cast<SDL_RendererFlip>(flip));
}

// Draws a frame with a colour at each corner, blended between them. The corners go clockwise from
// the top left: top left, top right, bottom right, bottom left.
void SdlCanvas::spriteCorners(const Sprite& s, int sub, double x, double y, double xs, double ys,
                              const Color corners[4], double alpha) {
    if (recording_) {
        put('C');
        putPicture(s, sub, x, y);
        put(xs), put(ys), put(alpha);
        for (int i = 0; i < 4; ++i) put(corners[i]);
        return;
    }
    settle();
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    const std::optional<int> shown = frameOf(s, sub);
    if (!shown) return;
    const int frame = *shown;
    // Texture coordinates are fractions of the sheet, so no density is needed: column 1 of 4 runs
    // from 0.25 to 0.5.
    const float u0 = static_cast<float>(s.column(frame)) / static_cast<float>(s.perRow());
    const float u1 = static_cast<float>(s.column(frame) + 1) / static_cast<float>(s.perRow());
    const float v0 = static_cast<float>(s.row(frame)) / static_cast<float>(s.rows());
    const float v1 = static_cast<float>(s.row(frame) + 1) / static_cast<float>(s.rows());
    const float l = static_cast<float>(x - s.originX * xs), tp = static_cast<float>(y - s.originY * ys);
    const float rt = l + static_cast<float>(s.width * xs), b = tp + static_cast<float>(s.height * ys);
    auto vert = [&](float px, float py, const Color& c, float u, float v) {
        return SDL_Vertex{{px, py}, {c.r, c.g, c.b, alphaByte(alpha, c.a)}, {u, v}};
    };
    const SDL_Vertex v[4] = {vert(l, tp, corners[0], u0, v0), vert(rt, tp, corners[1], u1, v0),
                             vert(rt, b, corners[2], u1, v1), vert(l, b, corners[3], u0, v1)};
    // Two triangles that share the diagonal from top left to bottom right.
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
}

// Draws a piece cut from a frame. left, top, w and h are in logical units within the frame; x and
// y place the piece's own top left corner, and the picture's origin plays no part.
void SdlCanvas::spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x,
                           double y, double alpha) {
    if (recording_) {
        put('P');
        putPicture(s, sub, x, y);
        put(left), put(top), put(w), put(h), put(alpha);
        return;
    }
    settle();
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    const double density = density_[static_cast<size_t>(s.slot)];
    const double fw = s.width * density;
    const std::optional<int> shown = frameOf(s, sub);
    if (!shown) return;
    const int frame = *shown;
    const double fh = s.height * density;
    SDL_Rect src{static_cast<int>(std::lround(s.column(frame) * fw + left * density)),
                 static_cast<int>(std::lround(s.row(frame) * fh + top * density)),
                 static_cast<int>(std::lround(w * density)), static_cast<int>(std::lround(h * density))};
    // The direct blend takes whole pixels and no fade, so it serves only opaque draws from a
    // logical-size sheet whose pixels were kept. The flush keeps the drawing order.
    if (target_ && density == 1 && alpha >= 1 && fast_.surface(s.slot)) {
        // A burst is a thousand of these 8 x 8 pieces: blended straight into the target, each
        // costs a few dozen pixels instead of a queued copy.
        SDL_RenderFlush(r_);
        blendPiece(*target_, *fast_.surface(s.slot), src, static_cast<int>(std::lround(x)),
                   static_cast<int>(std::lround(y)), clip());
        return;
    }
    SDL_FRect dst{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, alphaByte(alpha));
    SDL_RenderCopyF(r_, t, &src, &dst);
}

// Gives the width of the widest line and the height of all lines. Size 20 at scale 1.5 without a
// set line height takes 36 a line, so three lines are 108 high. The layout and line height must
// stay the same as in text().
TextSize SdlCanvas::measure(std::string_view text, const TextStyle& st) {
    const double size = st.font.size * st.scale;
    const auto& lines = text_.layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    double w = 0;
    for (const auto& l : lines) w = std::max(w, text_.lineWidth(st.font.face, size, l));
    return {w, lh * static_cast<double>(lines.size())};
}

// Draws wrapped text around an anchor. halign places each line against x, while valign places the
// whole block against y.
void SdlCanvas::text(std::string_view text, double x, double y, const TextStyle& st) {
    if (recording_) {
        put('T');
        put(text);
        put(x), put(y), put(st.font.face), put(st.font.size), put(st.color), put(st.halign), put(st.valign);
        put(st.scale), put(st.angle), put(st.alpha), put(st.wrapWidth), put(st.lineHeight);
        return;
    }
    settle();
    if (st.alpha <= 0 || text.empty() || st.scale <= 0) return;
    const double size = st.font.size * st.scale;
    // Text renders at the font's size times a power of two near the scale shown, and is
    // scaled by what remains (0.71 to 1.41): sharp at every size, and a shrinking or growing
    // popup reuses a handful of renderings instead of making a new one every few steps.
    const double bucket = std::exp2(std::round(std::log2(std::max(st.scale, kMinBucket))));
    const int px = std::max(TextCache::kMinTextPx, static_cast<int>(std::lround(st.font.size * bucket)));
    // At font size 20 and scale 3 the bucket is 4, so the text is rendered at 80, shown at 60, and
    // k is 0.75. k also makes up for a px raised to kMinTextPx.
    const double k = size / px; // from rendered pixels to the size shown
    const auto& lines = text_.layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    const double blockH = lh * static_cast<double>(lines.size());
    double top = y;
    if (st.valign == VAlign::Middle)
        top = y - blockH / 2;
    else if (st.valign == VAlign::Bottom)
        top = y - blockH;
    for (size_t i = 0; i < lines.size(); ++i) {
        // An empty line draws nothing but keeps its height, because the position comes from the
        // index.
        if (lines[i].empty()) continue;
        const TextCache::Line* t = text_.line(st.font.face, px, st.color, lines[i], target_ != nullptr);
        if (!t) continue;
        const double w = t->w * k, h = t->h * k;
        double left = x;
        if (st.halign == HAlign::Center)
            left = x - w / 2;
        else if (st.halign == HAlign::Right)
            left = x - w;
        // The rendered line is centred in its line height, so extra spacing is shared above and
        // below.
        const double lineTop = top + lh * static_cast<double>(i) + (lh - h) / 2;
        SDL_FRect dst{static_cast<float>(left), static_cast<float>(lineTop), static_cast<float>(w),
                      static_cast<float>(h)};
        SDL_FPoint center{static_cast<float>(x - left),
                          static_cast<float>(y - lineTop)}; // turn about the anchor
        // Scaled or faded upright text is blended from its coverage, which line() was asked for
        // because there is a target. The colour's own alpha counts too: alpha 0.5 with colour
        // alpha 128 gives about 0.25.
        if (target_ && t->coverage && st.angle == 0 && (k != 1 || st.alpha < 1)) {
            SDL_RenderFlush(r_); // what was queued before lies under this text
            blendText(*target_, *t->coverage, left, lineTop, w, h, st.color,
                      clampAlpha(st.alpha) * st.color.a / 255.0, clip(), t->inked.data());
            continue;
        }
        SDL_SetTextureAlphaMod(t->texture.get(), alphaByte(st.alpha, st.color.a));
        if (st.angle == 0)
            SDL_RenderCopyF(r_, t->texture.get(), nullptr, &dst);
        else
            SDL_RenderCopyExF(r_, t->texture.get(), nullptr, &dst, -st.angle, &center, SDL_FLIP_NONE);
    }
}

// Fills from x1, y1 up to but not including x2, y2: from 10 to 20 is 10 wide.
void SdlCanvas::rect(double x1, double y1, double x2, double y2, Color c, double alpha) {
    if (recording_) {
        put('R');
        put(x1), put(y1), put(x2), put(y2), put(c), put(alpha);
        return;
    }
    settle();
    if (alpha <= 0) return;
    const Uint8 a = alphaByte(alpha, c.a);
    SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE
                                            : SDL_BLENDMODE_BLEND); // an opaque fill needs no blend
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, a);
    SDL_FRect f{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                static_cast<float>(y2 - y1)};
    SDL_RenderFillRectF(r_, &f);
}

void SdlCanvas::gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) {
    if (recording_) {
        put('G');
        put(x1), put(y1), put(x2), put(y2), put(top), put(bottom);
        return;
    }
    const int w = std::max(1, static_cast<int>(std::lround(x2 - x1)));
    const int h = std::max(1, static_cast<int>(std::lround(y2 - y1)));
    // The six colour bytes fill 48 bits without overlapping, so different colours give different
    // keys. Alpha is left out because gradients are drawn opaque.
    const GradientKey key{
        (static_cast<std::uint64_t>(top.r) << 40) | (static_cast<std::uint64_t>(top.g) << 32) |
            (static_cast<std::uint64_t>(top.b) << 24) | (static_cast<std::uint64_t>(bottom.r) << 16) |
            (static_cast<std::uint64_t>(bottom.g) << 8) | bottom.b,
        w, h};
    // A new key starts with a null texture. If making it fails, the null stays and the next call
    // tries again.
    TexturePtr& t = gradients_[key];
    if (!t) {
        // Made once at the size it is drawn, so that drawing it is a plain opaque copy.
        const SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
        // Even when the gradient cannot be made, the noted clear still has to happen.
        if (!s) return settle();
        for (int row = 0; row < h; ++row) {
            // The first row gets exactly the top colour and the last the bottom one: with 5 rows,
            // row 2 is halfway, so 0 to 100 gives 50. A single row takes the top colour and avoids
            // dividing by zero.
            const double f = h > 1 ? static_cast<double>(row) / (h - 1) : 0;
            auto mix = [f](Uint8 a, Uint8 b) { return static_cast<Uint8>(std::lround(a + (b - a) * f)); };
            SDL_Rect line{0, row, w, 1};
            SDL_FillRect(
                s.get(), &line,
                SDL_MapRGB(s->format, mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)));
        }
        t.reset(SDL_CreateTextureFromSurface(r_, s.get()));
        if (!t) return settle();
        SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_NONE);
    }
    // An opaque copy over all of the target leaves nothing of a clear before it.
    if (target_ && x1 == 0 && y1 == 0 && w >= target_->w && h >= target_->h)
        pendingClear_.reset();
    else
        settle();
    // The rounded size is used, not x2 - x1, so that the copy is not scaled.
    SDL_FRect dst{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(w),
                  static_cast<float>(h)};
    SDL_RenderCopyF(r_, t.get(), nullptr, &dst);
}

} // namespace clutch
