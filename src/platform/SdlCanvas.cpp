#include "platform/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr double kMinBucket = 0.125;
constexpr int kFadeLevels = 16;
constexpr std::size_t kFadedLimit = 96;
constexpr std::uint64_t kFadedKeepFrames = 600;
constexpr int kSplitMinArea = 20000;  // pictures this large (px) are drawn as an opaque middle and a rim
constexpr double kSplitMinShare = 0.25; // ...when the opaque middle is at least this share of them
constexpr Uint32 kOpaque = 0xFF000000u;

// The largest run of opaque pixels across the middle row, grown up and down while whole rows
// of it stay opaque.
SDL_Rect opaqueMiddle(const SDL_Surface* sf) {
    auto row = [sf](int y) {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(sf->pixels) + y * sf->pitch);
    };
    const int mid = sf->h / 2;
    const Uint32* m = row(mid);
    int best = 0, bestStart = 0;
    for (int x = 0; x < sf->w;) {
        if ((m[x] & kOpaque) != kOpaque) {
            ++x;
            continue;
        }
        int start = x;
        while (x < sf->w && (m[x] & kOpaque) == kOpaque) ++x;
        if (x - start > best) {
            best = x - start;
            bestStart = start;
        }
    }
    if (best == 0) return {};
    auto opaqueSpan = [&](int y) {
        const Uint32* r = row(y);
        for (int x = bestStart; x < bestStart + best; ++x)
            if ((r[x] & kOpaque) != kOpaque) return false;
        return true;
    };
    int y0 = mid, y1 = mid;
    while (y0 > 0 && opaqueSpan(y0 - 1)) --y0;
    while (y1 + 1 < sf->h && opaqueSpan(y1 + 1)) ++y1;
    return {bestStart, y0, best, y1 - y0 + 1};
}
constexpr int kMinTextPx = 6;
constexpr std::size_t kTextCacheLimit = 2000;
constexpr std::uint64_t kTextCacheKeepFrames = 120;
constexpr double kLineHeightFactor = 1.2;

Uint8 alphaByte(double alpha, Uint8 base = 255) {
    return static_cast<Uint8>(std::lround(clampAlpha(alpha) * base));
}

const char* faceFile(Face f) { return f == Face::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }
} // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const Pictures& pictures, std::filesystem::path fontDir,
                     bool logicalTextures)
    : r_(renderer), pictures_(pictures), fontDir_(std::move(fontDir)), logicalTextures_(logicalTextures) {}

SdlCanvas::~SdlCanvas() {
    for (auto* t : textures_)
        if (t) SDL_DestroyTexture(t);
    for (auto* t : fullTextures_)
        if (t) SDL_DestroyTexture(t);
    for (auto* sf : logicalSurfaces_)
        if (sf) SDL_FreeSurface(sf);
    for (auto& [k, f] : faded_) {
        SDL_DestroyTexture(f.texture);
        if (f.interior) SDL_DestroyTexture(f.interior);
    }
    for (auto& [k, sf] : layered_) SDL_FreeSurface(sf);
    for (auto& [k, e] : textCache_) {
        SDL_DestroyTexture(e.texture);
        if (e.coverage) SDL_FreeSurface(e.coverage);
    }
    for (auto& [k, t] : gradients_) SDL_DestroyTexture(t);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    if (ttfStarted_) TTF_Quit();
}

bool SdlCanvas::load(std::string* error) {
    if (TTF_Init() != 0) {
        if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ttfStarted_ = true;
    for (Face f : {Face::Bold, Face::Regular}) {
        if (!font(f, 24)) {
            if (error) *error = "cannot open the font " + (fontDir_ / faceFile(f)).string();
            return false;
        }
    }
    int slots = 0;
    for (const auto& [name, s] : pictures_.all()) slots = std::max(slots, s.slot + 1);
    textures_.assign(static_cast<size_t>(slots), nullptr);
    density_.assign(static_cast<size_t>(slots), 1.0);
    fullTextures_.assign(static_cast<size_t>(slots), nullptr);
    logicalSurfaces_.assign(static_cast<size_t>(slots), nullptr);
    for (const auto& [name, s] : pictures_.all()) {
        const auto path = pictures_.dir() / s.file;
        SDL_Surface* surf = IMG_Load(path.c_str());
        if (!surf) {
            if (error) *error = "cannot load the picture " + path.string() + ": " + IMG_GetError();
            return false;
        }
        double density = s.density;
        if (logicalTextures_ && s.density != 1) {
            const int w = static_cast<int>(std::lround(s.width * s.perRow())), h = static_cast<int>(std::lround(s.height * s.rows()));
            SDL_Surface* src = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (src && small) {
                if (SDL_Texture* full = SDL_CreateTextureFromSurface(r_, surf)) {
                    SDL_SetTextureBlendMode(full, SDL_BLENDMODE_BLEND);
                    SDL_SetTextureScaleMode(full, SDL_ScaleModeLinear);
                    fullTextures_[static_cast<size_t>(s.slot)] = full;
                    textureBytes_ += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
                }
                SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
                SDL_BlitScaled(src, nullptr, small, nullptr); // once, at load
                SDL_FreeSurface(surf);
                surf = small;
                small = nullptr;
                density = 1;
            }
            if (src) SDL_FreeSurface(src);
            if (small) SDL_FreeSurface(small);
        }
        density_[static_cast<size_t>(s.slot)] = density;
        SDL_Texture* t = SDL_CreateTextureFromSurface(r_, surf);
        textureBytes_ += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
        if (logicalTextures_) logicalSurfaces_[static_cast<size_t>(s.slot)] = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surf);
        if (!t) {
            if (error) *error = std::string("cannot make a texture: ") + SDL_GetError();
            return false;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        // At logical size pictures are mostly copied one to one; the few turned or enlarged
        // ones (the wobbling egg) take the quick path rather than the filtered one.
        SDL_SetTextureScaleMode(t, logicalTextures_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        textures_[static_cast<size_t>(s.slot)] = t;
    }
    return true;
}

void SdlCanvas::beginFrame() {
    ++frame_;
    if (sizeSeen_.size() > kTextCacheLimit) std::erase_if(sizeSeen_, [&](const auto& e) { return e.second + 1 < frame_; });
    if (layouts_.size() > kTextCacheLimit) layouts_.clear();
    if (faded_.size() > kFadedLimit) {
        for (auto it = faded_.begin(); it != faded_.end();) {
            if (it->second.lastUse + kFadedKeepFrames < frame_) {
                SDL_DestroyTexture(it->second.texture);
                if (it->second.interior) SDL_DestroyTexture(it->second.interior);
                it = faded_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (textCache_.size() <= kTextCacheLimit) return;
    for (auto it = textCache_.begin(); it != textCache_.end();) {
        if (it->second.lastUse + kTextCacheKeepFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            if (it->second.coverage) SDL_FreeSurface(it->second.coverage);
            it = textCache_.erase(it);
        } else {
            ++it;
        }
    }
}

SDL_Texture* SdlCanvas::texture(const Sprite& s) const {
    if (s.slot < 0 || static_cast<size_t>(s.slot) >= textures_.size()) return nullptr;
    return textures_[static_cast<size_t>(s.slot)];
}

SDL_Surface* SdlCanvas::composedSurface(const Sprite& s, std::initializer_list<int> frames) {
    std::uint64_t key = static_cast<std::uint64_t>(s.slot) << 40;
    int shift = 0;
    for (int f : frames) {
        key ^= static_cast<std::uint64_t>(f + 1) << shift; // up to four frames, eight bits each
        shift += 8;
    }
    auto it = layered_.find(key);
    if (it != layered_.end()) return it->second;
    SDL_Surface* src = logicalSurfaces_[static_cast<size_t>(s.slot)];
    if (!src) return nullptr;
    const int fw = static_cast<int>(std::lround(s.width)), fh = static_cast<int>(std::lround(s.height));
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, fw, fh, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_FillRect(out, nullptr, 0);
    for (int f : frames) {
        // Each layer goes over the ones before it by the "over" rule of two pictures with their
        // own opacities (a plain blend would darken a glow over a shadow).
        const int x0 = s.column(f) * fw, y0 = s.row(f) * fh;
        for (int row = 0; row < fh && y0 + row < src->h; ++row) {
            const auto* in =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + (y0 + row) * src->pitch);
            auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
            for (int col = 0; col < fw && x0 + col < src->w; ++col) {
                const Uint32 sp = in[x0 + col], dp = o[col];
                const Uint32 sa = sp >> 24, da = dp >> 24;
                if (sa == 0) continue;
                if (sa == 255 || da == 0) {
                    o[col] = sp;
                    continue;
                }
                const Uint32 keep = da * (255 - sa) / 255; // what shows of the layers below
                const Uint32 oa = sa + keep;
                auto mix = [&](int shift) {
                    return ((((sp >> shift) & 0xFF) * sa + ((dp >> shift) & 0xFF) * keep) / oa) << shift;
                };
                o[col] = (oa << 24) | mix(16) | mix(8) | mix(0);
            }
        }
    }
    layered_[key] = out;
    return out;
}

const SdlCanvas::Faded* SdlCanvas::composed(const Sprite& s, std::initializer_list<int> frames, int level) {
    std::uint64_t key = static_cast<std::uint64_t>(s.slot) << 40 | static_cast<std::uint64_t>(level) << 32;
    int shift = 0;
    for (int f : frames) {
        key ^= static_cast<std::uint64_t>(f + 1) << shift;
        shift += 8;
    }
    auto it = faded_.find(key);
    if (it != faded_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    SDL_Surface* layers = composedSurface(s, frames);
    if (!layers) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, layers->w, layers->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    for (int row = 0; row < layers->h; ++row) {
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(layers->pixels) + row * layers->pitch);
        auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
        for (int col = 0; col < layers->w; ++col) {
            const Uint32 p = in[col];
            const Uint32 a = ((p >> 24) * static_cast<Uint32>(level) + kFadeLevels / 2) / kFadeLevels;
            o[col] = (a << 24) | (p & 0x00FFFFFFu);
        }
    }
    Faded f;
    f.lastUse = frame_;
    f.texture = SDL_CreateTextureFromSurface(r_, out);
    if (!f.texture) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    SDL_SetTextureBlendMode(f.texture, SDL_BLENDMODE_BLEND);
    if (level == kFadeLevels && out->w * out->h >= kSplitMinArea) {
        const SDL_Rect inner = opaqueMiddle(out);
        if (inner.w * inner.h >= kSplitMinShare * out->w * out->h) {
            SDL_Surface* mid = SDL_CreateRGBSurfaceWithFormat(0, inner.w, inner.h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (mid) {
                SDL_SetSurfaceBlendMode(out, SDL_BLENDMODE_NONE);
                SDL_BlitSurface(out, &inner, mid, nullptr);
                f.interior = SDL_CreateTextureFromSurface(r_, mid);
                SDL_FreeSurface(mid);
                if (f.interior) {
                    SDL_SetTextureBlendMode(f.interior, SDL_BLENDMODE_NONE);
                    f.inner = inner;
                }
            }
        }
    }
    SDL_FreeSurface(out);
    return &(faded_[key] = f);
}

void SdlCanvas::drawComposed(const Faded& f, const Sprite& s, float left, float top) {
    const int fw = static_cast<int>(std::lround(s.width)), fh = static_cast<int>(std::lround(s.height));
    SDL_SetTextureAlphaMod(f.texture, 255);
    if (!f.interior) {
        SDL_FRect dst{left, top, static_cast<float>(fw), static_cast<float>(fh)};
        SDL_RenderCopyF(r_, f.texture, nullptr, &dst);
        return;
    }
    const SDL_Rect& in = f.inner;
    // The rim around the opaque middle, blended: above, below, left, right.
    const SDL_Rect parts[4] = {{0, 0, fw, in.y},
                               {0, in.y + in.h, fw, fh - in.y - in.h},
                               {0, in.y, in.x, in.h},
                               {in.x + in.w, in.y, fw - in.x - in.w, in.h}};
    for (const SDL_Rect& p : parts) {
        if (p.w <= 0 || p.h <= 0) continue;
        SDL_FRect dst{left + p.x, top + p.y, static_cast<float>(p.w), static_cast<float>(p.h)};
        SDL_RenderCopyF(r_, f.texture, &p, &dst);
    }
    SDL_FRect mid{left + in.x, top + in.y, static_cast<float>(in.w), static_cast<float>(in.h)};
    SDL_RenderCopyF(r_, f.interior, nullptr, &mid);
}



SDL_Texture* SdlCanvas::resized(const Sprite& s, int frame, int w, int h, int level) {
    const std::uint64_t key = (static_cast<std::uint64_t>(s.slot) << 48) ^ (static_cast<std::uint64_t>(frame) << 40) ^
                              (static_cast<std::uint64_t>(w) << 24) ^ (static_cast<std::uint64_t>(h) << 8) ^
                              static_cast<std::uint64_t>(level) ^ (1ULL << 63);
    auto it = faded_.find(key);
    if (it != faded_.end()) {
        it->second.lastUse = frame_;
        return it->second.texture;
    }
    std::uint64_t& seen = sizeSeen_[key];
    const bool steady = seen + 1 == frame_;
    seen = frame_;
    if (!steady) return nullptr;
    SDL_Surface* layers = composedSurface(s, {frame});
    if (!layers) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    SDL_SoftStretchLinear(layers, nullptr, out, nullptr);
    if (level < kFadeLevels) {
        for (int row = 0; row < h; ++row) {
            auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
            for (int col = 0; col < w; ++col) {
                const Uint32 a = ((o[col] >> 24) * static_cast<Uint32>(level) + kFadeLevels / 2) / kFadeLevels;
                o[col] = (a << 24) | (o[col] & 0x00FFFFFFu);
            }
        }
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(r_, out);
    SDL_FreeSurface(out);
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    faded_[key] = {t, frame_};
    return t;
}

void SdlCanvas::spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y,
                             const SpriteStyle& st) {
    const bool plain = st.angle == 0 && st.xscale == 1 && st.yscale == 1 && st.tint == Color{};
    if (!logicalTextures_ || !plain || subs.size() > 4 || s.slot < 0 || density_[static_cast<size_t>(s.slot)] != 1) {
        Canvas::spriteLayers(s, subs, x, y, st);
        return;
    }
    const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
    if (level <= 0) return;
    for (int sub : subs)
        if (sub < 0 || sub >= s.frames) return Canvas::spriteLayers(s, subs, x, y, st);
    const Faded* f = composed(s, subs, level);
    if (!f) return Canvas::spriteLayers(s, subs, x, y, st);
    drawComposed(*f, s, static_cast<float>(x - s.originX), static_cast<float>(y - s.originY));
}

void SdlCanvas::sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) {
    SDL_Texture* t = texture(s);
    if (!t || st.alpha <= 0 || st.xscale == 0 || st.yscale == 0) return;
    double density = density_[static_cast<size_t>(s.slot)];
    constexpr double kEnlarged = 1.05;
    if (SDL_Texture* full = fullTextures_.empty() ? nullptr : fullTextures_[static_cast<size_t>(s.slot)];
        full && (std::abs(st.xscale) > kEnlarged || std::abs(st.yscale) > kEnlarged) && st.angle == 0) {
        // Only for still pictures: turning a full-density picture in software costs a frame's
        // budget, and a turned picture (the egg's wobble) lasts a few steps.
        t = full;
        density = s.density;
    }
    const int fw = static_cast<int>(std::lround(s.width * density));
    const int fh = static_cast<int>(std::lround(s.height * density));
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
    SDL_Rect src{s.column(frame) * fw, s.row(frame) * fh, fw, fh};
    const double sx = std::abs(st.xscale), sy = std::abs(st.yscale);
    const double ox = st.xscale < 0 ? s.width - s.originX : s.originX;
    const double oy = st.yscale < 0 ? s.height - s.originY : s.originY;
    SDL_FRect dst{static_cast<float>(x - ox * sx), static_cast<float>(y - oy * sy),
                  static_cast<float>(s.width * sx), static_cast<float>(s.height * sy)};
    SDL_FPoint center{static_cast<float>(ox * sx), static_cast<float>(oy * sy)};
    int flip = SDL_FLIP_NONE;
    if (st.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (st.yscale < 0) flip |= SDL_FLIP_VERTICAL;
    if (logicalTextures_ && st.angle == 0 && flip == SDL_FLIP_NONE && (sx != 1 || sy != 1) && st.tint == Color{} &&
        density == 1) {
        const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
        if (level <= 0) return;
        const int w = static_cast<int>(std::lround(s.width * sx)), h = static_cast<int>(std::lround(s.height * sy));
        if (w > 0 && h > 0)
            if (SDL_Texture* r = resized(s, frame, w, h, level)) {
                SDL_SetTextureAlphaMod(r, 255);
                SDL_FRect at{dst.x, dst.y, static_cast<float>(w), static_cast<float>(h)};
                SDL_RenderCopyF(r_, r, nullptr, &at);
                return;
            }
    }
    if (logicalTextures_ && st.angle == 0 && flip == SDL_FLIP_NONE && sx == 1 && sy == 1 && st.tint == Color{} &&
        density == 1 && (st.alpha < 1 || s.width * s.height >= kSplitMinArea)) {
        const int level = static_cast<int>(std::lround(clampAlpha(st.alpha) * kFadeLevels));
        if (level <= 0) return;
        const bool large = s.width * s.height >= kSplitMinArea;
        if (const Faded* f = level < kFadeLevels || large ? composed(s, {frame}, level) : nullptr) {
            drawComposed(*f, s, dst.x, dst.y);
            return;
        }
    }
    SDL_SetTextureColorMod(t, st.tint.r, st.tint.g, st.tint.b);
    SDL_SetTextureAlphaMod(t, alphaByte(st.alpha, st.tint.a));
    if (st.angle == 0 && flip == SDL_FLIP_NONE) SDL_RenderCopyF(r_, t, &src, &dst); // the plain copy is the quick path
    else SDL_RenderCopyExF(r_, t, &src, &dst, -st.angle, &center, static_cast<SDL_RendererFlip>(flip));
}

void SdlCanvas::spriteCorners(const Sprite& s, int sub, double x, double y, double xs, double ys,
                              const Color corners[4], double alpha) {
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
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
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
}

void SdlCanvas::spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x,
                           double y, double alpha) {
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    const double density = density_[static_cast<size_t>(s.slot)];
    const double fw = s.width * density;
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
    const double fh = s.height * density;
    SDL_Rect src{static_cast<int>(std::lround(s.column(frame) * fw + left * density)),
                 static_cast<int>(std::lround(s.row(frame) * fh + top * density)),
                 static_cast<int>(std::lround(w * density)), static_cast<int>(std::lround(h * density))};
    if (target_ && density == 1 && alpha >= 1 && logicalSurfaces_[static_cast<size_t>(s.slot)]) {
        // A burst is a thousand of these 8 x 8 pieces: blended straight into the target, each
        // costs a few dozen pixels instead of a queued copy.
        SDL_RenderFlush(r_);
        blendPiece(*logicalSurfaces_[static_cast<size_t>(s.slot)], src, static_cast<int>(std::lround(x)),
                   static_cast<int>(std::lround(y)));
        return;
    }
    SDL_FRect dst{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, alphaByte(alpha));
    SDL_RenderCopyF(r_, t, &src, &dst);
}

void SdlCanvas::blendPiece(const SDL_Surface& from, SDL_Rect src, int x, int y) {
    SDL_Surface* dst = target_;
    // Clip to the picture and to the target.
    src.w = std::min(src.w, from.w - src.x);
    src.h = std::min(src.h, from.h - src.y);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst->w, x + src.w), y1 = std::min(dst->h, y + src.h);
    for (int ty = y0; ty < y1; ++ty) {
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from.pixels) + (src.y + ty - y) * from.pitch) +
                         src.x - x;
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + ty * dst->pitch);
        for (int tx = x0; tx < x1; ++tx) {
            const Uint32 p = in[tx];
            const Uint32 a = p >> 24;
            if (a == 0) continue;
            if (a == 255) {
                out[tx] = p;
                continue;
            }
            const Uint32 d = out[tx], inv = 255 - a;
            const Uint32 r = (((p >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * inv) / 255;
            const Uint32 g = (((p >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * inv) / 255;
            const Uint32 b = ((p & 0xFF) * a + (d & 0xFF) * inv) / 255;
            out[tx] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

TTF_Font* SdlCanvas::font(Face face, int px) {
    const auto key = std::make_pair(static_cast<int>(face), px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((fontDir_ / faceFile(face)).c_str(), px);
    if (f) fonts_.emplace(key, f);
    return f;
}

// Each text is rendered in its own colour: tinting a texture at every draw takes the slow path
// of a software renderer, and a text seldom changes colour.
const SdlCanvas::TextTexture* SdlCanvas::line(Face face, int px, Color color, const std::string& text) {
    std::string key = std::to_string(static_cast<int>(face)) + '|' + std::to_string(px) + '|' +
                      std::to_string((color.r << 16) | (color.g << 8) | color.b) + '|' + text;
    auto it = textCache_.find(key);
    if (it != textCache_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    TTF_Font* f = font(face, px);
    if (!f) return nullptr;
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    if (!surf) return nullptr;
    TextTexture e;
    e.texture = SDL_CreateTextureFromSurface(r_, surf);
    e.w = surf->w;
    e.h = surf->h;
    e.lastUse = frame_;
    if (target_) e.coverage = SDL_ConvertSurfaceFormat(surf, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surf);
    if (!e.texture) return nullptr;
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    return &textCache_.emplace(std::move(key), e).first->second;
}

double SdlCanvas::lineWidth(Face face, double size, const std::string& text) {
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(size)));
    TTF_Font* f = font(face, px);
    int w = 0, h = 0;
    if (f && !text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return w * (size / px);
}

std::vector<std::string> SdlCanvas::layout(std::string_view text, const TextStyle& st, double size) {
    if (st.wrapWidth <= 0 && text.find('\n') == std::string_view::npos) return {std::string(text)};
    std::string key = std::to_string(static_cast<int>(st.font.face)) + '|' + std::to_string(size) + '|' +
                      std::to_string(st.wrapWidth * st.scale) + '|' + std::string(text);
    if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (st.wrapWidth <= 0) {
            lines.emplace_back(para);
        } else {
            // Greedy word wrap; a single word wider than the column stands on its own line.
            std::string current;
            size_t pos = 0;
            while (pos <= para.size()) {
                size_t sp = para.find(' ', pos);
                std::string_view word = para.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
                std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
                if (!current.empty() && lineWidth(st.font.face, size, candidate) > st.wrapWidth * st.scale) {
                    lines.push_back(current);
                    current = std::string(word);
                } else {
                    current = std::move(candidate);
                }
                if (sp == std::string_view::npos) break;
                pos = sp + 1;
            }
            lines.push_back(current);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    layouts_.emplace(std::move(key), lines);
    return lines;
}

TextSize SdlCanvas::measure(std::string_view text, const TextStyle& st) {
    const double size = st.font.size * st.scale;
    const auto lines = layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    double w = 0;
    for (const auto& l : lines) w = std::max(w, lineWidth(st.font.face, size, l));
    return {w, lh * static_cast<double>(lines.size())};
}

void SdlCanvas::text(std::string_view text, double x, double y, const TextStyle& st) {
    if (st.alpha <= 0 || text.empty() || st.scale <= 0) return;
    const double size = st.font.size * st.scale;
    // Text renders at the font's size times a power of two near the scale shown, and is
    // scaled by what remains (0.71 to 1.41): sharp at every size, and a shrinking or growing
    // popup reuses a handful of renderings instead of making a new one every few steps.
    const double bucket = std::exp2(std::round(std::log2(std::max(st.scale, kMinBucket))));
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(st.font.size * bucket)));
    const double k = size / px; // from rendered pixels to the size shown
    const auto lines = layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    const double blockH = lh * static_cast<double>(lines.size());
    double top = y;
    if (st.valign == VAlign::Middle) top = y - blockH / 2;
    else if (st.valign == VAlign::Bottom) top = y - blockH;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const TextTexture* t = line(st.font.face, px, st.color, lines[i]);
        if (!t) continue;
        const double w = t->w * k, h = t->h * k;
        double left = x;
        if (st.halign == HAlign::Center) left = x - w / 2;
        else if (st.halign == HAlign::Right) left = x - w;
        const double lineTop = top + lh * static_cast<double>(i) + (lh - h) / 2;
        SDL_FRect dst{static_cast<float>(left), static_cast<float>(lineTop), static_cast<float>(w),
                      static_cast<float>(h)};
        SDL_FPoint center{static_cast<float>(x - left), static_cast<float>(y - lineTop)}; // turn about the anchor
        if (target_ && t->coverage && st.angle == 0 && (k != 1 || st.alpha < 1)) {
            blendText(*t, left, lineTop, w, h, st.color, clampAlpha(st.alpha) * st.color.a / 255.0);
            continue;
        }
        SDL_SetTextureAlphaMod(t->texture, alphaByte(st.alpha, st.color.a));
        if (st.angle == 0) SDL_RenderCopyF(r_, t->texture, nullptr, &dst);
        else SDL_RenderCopyExF(r_, t->texture, nullptr, &dst, -st.angle, &center, SDL_FLIP_NONE);
    }
}

void SdlCanvas::blendText(const TextTexture& t, double left, double top, double w, double h, Color color,
                          double alpha) {
    SDL_RenderFlush(r_); // what was queued before lies under this text
    SDL_Surface* dst = target_;
    const int x0 = std::max(0, static_cast<int>(std::floor(left))), y0 = std::max(0, static_cast<int>(std::floor(top)));
    const int x1 = std::min(dst->w, static_cast<int>(std::ceil(left + w)));
    const int y1 = std::min(dst->h, static_cast<int>(std::ceil(top + h)));
    if (x0 >= x1 || y0 >= y1 || w <= 0 || h <= 0) return;
    const double sx = t.w / w, sy = t.h / h;
    const Uint32 k = static_cast<Uint32>(std::lround(alpha * 256));
    const Uint32 cr = color.r, cg = color.g, cb = color.b;
    const SDL_Surface* src = t.coverage;
    for (int y = y0; y < y1; ++y) {
        const int v = std::min(src->h - 1, std::max(0, static_cast<int>((y + 0.5 - top) * sy)));
        const auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + v * src->pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
        for (int x = x0; x < x1; ++x) {
            const int u = std::min(src->w - 1, std::max(0, static_cast<int>((x + 0.5 - left) * sx)));
            const Uint32 a = ((srow[u] >> 24) * k) >> 8; // the glyph's coverage, faded
            if (a == 0) continue;
            const Uint32 d = drow[x];
            const Uint32 inv = 255 - a;
            const Uint32 r = (cr * a + ((d >> 16) & 0xFF) * inv) / 255;
            const Uint32 g = (cg * a + ((d >> 8) & 0xFF) * inv) / 255;
            const Uint32 b = (cb * a + (d & 0xFF) * inv) / 255;
            drow[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void SdlCanvas::rect(double x1, double y1, double x2, double y2, Color c, double alpha) {
    if (alpha <= 0) return;
    const Uint8 a = alphaByte(alpha, c.a);
    SDL_SetRenderDrawBlendMode(r_, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND); // an opaque fill needs no blend
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, a);
    SDL_FRect f{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                static_cast<float>(y2 - y1)};
    SDL_RenderFillRectF(r_, &f);
}

void SdlCanvas::gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) {
    const int w = std::max(1, static_cast<int>(std::lround(x2 - x1)));
    const int h = std::max(1, static_cast<int>(std::lround(y2 - y1)));
    const GradientKey key{(static_cast<std::uint64_t>(top.r) << 40) | (static_cast<std::uint64_t>(top.g) << 32) |
                              (static_cast<std::uint64_t>(top.b) << 24) | (static_cast<std::uint64_t>(bottom.r) << 16) |
                              (static_cast<std::uint64_t>(bottom.g) << 8) | bottom.b,
                          w, h};
    SDL_Texture*& t = gradients_[key];
    if (!t) {
        // Made once at the size it is drawn, so that drawing it is a plain opaque copy.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!s) return;
        for (int row = 0; row < h; ++row) {
            const double f = h > 1 ? static_cast<double>(row) / (h - 1) : 0;
            auto mix = [f](Uint8 a, Uint8 b) { return static_cast<Uint8>(std::lround(a + (b - a) * f)); };
            SDL_Rect line{0, row, w, 1};
            SDL_FillRect(s, &line, SDL_MapRGB(s->format, mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)));
        }
        t = SDL_CreateTextureFromSurface(r_, s);
        SDL_FreeSurface(s);
        if (!t) return;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    }
    SDL_FRect dst{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(w), static_cast<float>(h)};
    SDL_RenderCopyF(r_, t, nullptr, &dst);
}

} // namespace clutch
