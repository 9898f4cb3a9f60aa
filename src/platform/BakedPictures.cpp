/*
 * Blends pixels into surfaces by hand and keeps textures with opacity, stacking or size already
 * worked out. Stacks are built from the kept logical surfaces and stored in one map; faded and
 * resized copies are made from those stacks and share a second map, told apart by their keys. The
 * frame number set by beginFrame stamps each use, which decides both when an old copy is dropped
 * and whether a size has held still long enough to deserve a copy. A caller gets null when no copy
 * could be made or, for a resized picture, when it is not yet due.
 */
#include "platform/BakedPictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace clutch {

namespace {
// These limits start a sweep rather than cap the maps: entries used recently enough stay, even
// when there are more of them than the limit.
constexpr std::size_t kFadedLimit = 96;
constexpr std::uint64_t kFadedKeepFrames = 600;
constexpr std::size_t kSizeSeenLimit = 2000;
constexpr Uint32 kOpaque = 0xFF000000u;

// The largest run of opaque pixels across the middle row, grown up and down while whole rows
// of it stay opaque.
SDL_Rect opaqueMiddle(const SDL_Surface* sf) {
    // The pitch counts bytes and may exceed the width, so rows are found by byte arithmetic before
    // the cast to pixels.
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
        // Of runs equally long, the leftmost wins, since a later one must be strictly longer.
        if (x - start > best) {
            best = x - start;
            bestStart = start;
        }
    }
    // With no opaque pixel in the middle row the result is an empty rectangle, whose zero area
    // fails the share test in composed.
    if (best == 0) return {};
    auto opaqueSpan = [&](int y) {
        const Uint32* r = row(y);
        for (int x = bestStart; x < bestStart + best; ++x)
            if ((r[x] & kOpaque) != kOpaque) return false;
        return true;
    };
    // Both ends are inclusive, hence the + 1 in the height. The width stays that of the middle
    // row's run, so this need not be the largest opaque rectangle in the picture.
    int y0 = mid, y1 = mid;
    while (y0 > 0 && opaqueSpan(y0 - 1)) --y0;
    while (y1 + 1 < sf->h && opaqueSpan(y1 + 1)) ++y1;
    return {bestStart, y0, best, y1 - y0 + 1};
}

SurfacePtr newSurface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

// The part of `target` a draw may change: all of it, or its clip rectangle.
SDL_Rect drawable(const SDL_Surface& target, const SDL_Rect* clip) {
    SDL_Rect all{0, 0, target.w, target.h}, out{};
    if (!clip) return all;
    // No overlap gives an empty rectangle, which leaves the callers' loops with nothing to do.
    return SDL_IntersectRect(&all, clip, &out) ? out : SDL_Rect{};
}
} // namespace

void blendPiece(SDL_Surface& target, const SDL_Surface& from, SDL_Rect src, int x, int y,
                const SDL_Rect* clip) {
    SDL_Surface* dst = &target;
    // Clip to the picture and to the target.
    src.w = std::min(src.w, from.w - src.x);
    // Just the far edges are trimmed here, so the caller must pass a src.x and src.y that are not
    // negative.
    src.h = std::min(src.h, from.h - src.y);
    const SDL_Rect d = drawable(target, clip);
    const int x0 = std::max(d.x, x), y0 = std::max(d.y, y);
    const int x1 = std::min(d.x + d.w, x + src.w), y1 = std::min(d.y + d.h, y + src.h);
    for (int ty = y0; ty < y1; ++ty) {
        // The pointer is shifted by src.x - x so that source and target share one index: with
        // src.x = 40 and x = 100, target column 100 reads source column 40.
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(from.pixels) +
                                                         (src.y + ty - y) * from.pitch) +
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
            // Weights a and 255 - a add up to 255: red 200 at a = 128 over red 100 gives (25600 +
            // 12700) / 255 = 150.
            const Uint32 r = (((p >> 16) & 0xFF) * a + ((d >> 16) & 0xFF) * inv) / 255;
            const Uint32 g = (((p >> 8) & 0xFF) * a + ((d >> 8) & 0xFF) * inv) / 255;
            const Uint32 b = ((p & 0xFF) * a + (d & 0xFF) * inv) / 255;
            out[tx] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

void blendText(SDL_Surface& target, const SDL_Surface& coverage, double left, double top, double w, double h,
               Color color, double alpha, const SDL_Rect* clip, const InkedSpan* inked) {
    SDL_Surface* dst = &target;
    const SDL_Rect d = drawable(target, clip);
    // Rounding outwards takes in pixels the box covers only partly; the sampling below clamps for
    // those whose centre lies outside it.
    const int x0 = std::max(d.x, static_cast<int>(std::floor(left))),
              y0 = std::max(d.y, static_cast<int>(std::floor(top)));
    const int x1 = std::min(d.x + d.w, static_cast<int>(std::ceil(left + w)));
    const int y1 = std::min(d.y + d.h, static_cast<int>(std::ceil(top + h)));
    // This must come before the scale factors, which divide by w and h.
    if (x0 >= x1 || y0 >= y1 || w <= 0 || h <= 0) return;
    const double sx = coverage.w / w, sy = coverage.h / h;
    // Opacity in 256ths, so that a shift can replace a division: at 0.5, k is 128 and coverage 200
    // becomes 100. Alpha must lie in 0 to 1, since above that a could pass 255 and the unsigned
    // 255 - a would wrap.
    const Uint32 k = static_cast<Uint32>(std::lround(alpha * 256));
    const Uint32 cr = color.r, cg = color.g, cb = color.b;
    const SDL_Surface* src = &coverage;
    // The column of the coverage each target column samples, worked out once for every row.
    thread_local std::vector<int> columns;
    // The vector outlives the call on its thread, so its memory is reused from one text to the
    // next.
    columns.resize(static_cast<size_t>(x1 - x0));
    for (int x = x0; x < x1; ++x)
        columns[static_cast<size_t>(x - x0)] =
            std::min(src->w - 1, std::max(0, static_cast<int>((x + 0.5 - left) * sx)));
    for (int y = y0; y < y1; ++y) {
        // Samples at the pixel's centre. With top = 10.7 and sy = 6, row 10 gives (10.5 - 10.7) *
        // 6 = -1.2, which the clamp brings back to row 0.
        const int v = std::min(src->h - 1, std::max(0, static_cast<int>((y + 0.5 - top) * sy)));
        const auto* srow =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + v * src->pitch);
        auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
        int from = x0, to = x1;
        if (inked) {
            // Only the target columns that may sample the row's ink, a column wide on each side;
            // the others read no ink and leave the pixel as it is.
            const InkedSpan span = inked[v];
            if (span.end <= span.first) continue;
            // Spans are in coverage columns and dividing by sx turns them into target columns:
            // with left = 100 and sx = 2, ink from 10 to 30 becomes 105 to 115, widened to 104 to
            // 116.
            from = std::max(x0, static_cast<int>(std::floor(left + span.first / sx)) - 1);
            to = std::min(x1, static_cast<int>(std::ceil(left + span.end / sx)) + 1);
        }
        for (int x = from; x < to; ++x) {
            const int u = columns[static_cast<size_t>(x - x0)];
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

// Call this before the frame's draws, as they stamp their entries with this number. Erasing frees
// textures, so pointers got from composed or resized should not be held across it.
void BakedPictures::beginFrame(std::uint64_t frame) {
    frame_ = frame;
    // Entries from the frame just before must survive, because resized compares against them to
    // tell a steady size.
    if (sizeSeen_.size() > kSizeSeenLimit)
        std::erase_if(sizeSeen_, [&](const auto& e) { return e.second + 1 < frame_; });
    if (faded_.size() > kFadedLimit)
        std::erase_if(faded_, [&](const auto& e) { return e.second.lastUse + kFadedKeepFrames < frame_; });
}

SDL_Surface* BakedPictures::composedSurface(const Sprite& s, std::initializer_list<int> frames) {
    // The slot sits above bit 40 and the frames below bit 32. Adding 1 to a frame keeps {0} and
    // {0, 0} apart, as 0x001 and 0x101, and the order of the frames matters too.
    std::uint64_t key = static_cast<std::uint64_t>(s.slot) << 40;
    int shift = 0;
    for (int f : frames) {
        key ^= static_cast<std::uint64_t>(f + 1) << shift; // up to four frames, eight bits each
        shift += 8;
    }
    auto it = layered_.find(key);
    if (it != layered_.end()) return it->second.get();
    const SDL_Surface* src = surface(s.slot);
    if (!src) return nullptr;
    const int fw = static_cast<int>(std::lround(s.width)), fh = static_cast<int>(std::lround(s.height));
    SurfacePtr out = newSurface(fw, fh);
    if (!out) return nullptr;
    // The stack starts fully transparent, so the first layer meets da == 0 and is copied
    // unchanged.
    SDL_FillRect(out.get(), nullptr, 0);
    for (int f : frames) {
        // Each layer goes over the ones before it by the "over" rule of two pictures with their
        // own opacities (a plain blend would darken a glow over a shadow).
        const int x0 = s.column(f) * fw, y0 = s.row(f) * fh;
        // A cell reaching past the sheet's edge is cut there, and the pixels it lacks keep what
        // the layers before it left.
        for (int row = 0; row < fh && y0 + row < src->h; ++row) {
            const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) +
                                                             (y0 + row) * src->pitch);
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
                // The joint opacity, never 0 here because sa is not: sa = 51 over da = 102 keeps
                // 81 and gives 132. Red 255 over red 0 then mixes to 255 * 51 / 132 = 98.
                const Uint32 oa = sa + keep;
                auto mix = [&](int shift) {
                    return ((((sp >> shift) & 0xFF) * sa + ((dp >> shift) & 0xFF) * keep) / oa) << shift;
                };
                o[col] = (oa << 24) | mix(16) | mix(8) | mix(0);
            }
        }
    }
    // The map keeps ownership and the caller borrows the surface. Failures above store nothing, so
    // a later call tries again.
    return (layered_[key] = std::move(out)).get();
}

const BakedPictures::Faded* BakedPictures::composed(const Sprite& s, std::initializer_list<int> frames,
                                                    int level) {
    // As in composedSurface, with the level in the gap at bits 32 to 39, so each opacity of a
    // stack has its own entry.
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
    const SurfacePtr out = newSurface(layers->w, layers->h);
    if (!out) return nullptr;
    for (int row = 0; row < layers->h; ++row) {
        const auto* in =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(layers->pixels) + row * layers->pitch);
        auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
        for (int col = 0; col < layers->w; ++col) {
            const Uint32 p = in[col];
            // Adding half the divisor rounds to nearest: 255 at level 8 gives 2048 / 16 = 128, and
            // at level 16 it stays 255. Colours are left alone because the blend mode multiplies
            // them by alpha itself.
            const Uint32 a = ((p >> 24) * static_cast<Uint32>(level) + kFadeLevels / 2) / kFadeLevels;
            o[col] = (a << 24) | (p & 0x00FFFFFFu);
        }
    }
    Faded f;
    f.lastUse = frame_;
    f.texture.reset(SDL_CreateTextureFromSurface(r_, out.get()));
    if (!f.texture) return nullptr;
    SDL_SetTextureBlendMode(f.texture.get(), SDL_BLENDMODE_BLEND);
    // Below the full level no pixel can reach alpha 255, so there is no opaque middle to look for.
    if (level == kFadeLevels && out->w * out->h >= kSplitMinArea) {
        const SDL_Rect inner = opaqueMiddle(out.get());
        // A picture of 200 x 300 has 60000 pixels, so its middle must hold at least 15000 to be
        // split off.
        if (inner.w * inner.h >= kSplitMinShare * out->w * out->h) {
            if (const SurfacePtr mid = newSurface(inner.w, inner.h)) {
                SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_NONE);
                SDL_BlitSurface(out.get(), &inner, mid.get(), nullptr);
                f.interior.reset(SDL_CreateTextureFromSurface(r_, mid.get()));
                // If the second texture can't be made, interior stays empty and drawComposed
                // blends the whole picture instead.
                if (f.interior) {
                    SDL_SetTextureBlendMode(f.interior.get(), SDL_BLENDMODE_NONE);
                    f.inner = inner;
                }
            }
        }
    }
    return &(faded_[key] = std::move(f));
}

void BakedPictures::drawComposed(const Faded& f, const Sprite& s, float left, float top) {
    const int fw = static_cast<int>(std::lround(s.width)), fh = static_cast<int>(std::lround(s.height));
    // The opacity is already in the pixels, so a modulation here would fade them a second time.
    SDL_SetTextureAlphaMod(f.texture.get(), 255);
    if (!f.interior) {
        SDL_FRect dst{left, top, static_cast<float>(fw), static_cast<float>(fh)};
        SDL_RenderCopyF(r_, f.texture.get(), nullptr, &dst);
        return;
    }
    // The four parts and the middle tile the picture without overlap, which would blend pixels
    // twice. For 100 x 150 with a middle of 80 x 100 at (10, 20): 100 x 20 above, 100 x 30 below,
    // 10 x 100 on either side.
    const SDL_Rect& in = f.inner;
    // The rim around the opaque middle, blended: above, below, left, right.
    const SDL_Rect parts[4] = {{0, 0, fw, in.y},
                               {0, in.y + in.h, fw, fh - in.y - in.h},
                               {0, in.y, in.x, in.h},
                               {in.x + in.w, in.y, fw - in.x - in.w, in.h}};
    for (const SDL_Rect& p : parts) {
        if (p.w <= 0 || p.h <= 0) continue;
        SDL_FRect dst{left + p.x, top + p.y, static_cast<float>(p.w), static_cast<float>(p.h)};
        SDL_RenderCopyF(r_, f.texture.get(), &p, &dst);
    }
    SDL_FRect mid{left + in.x, top + in.y, static_cast<float>(in.w), static_cast<float>(in.h)};
    SDL_RenderCopyF(r_, f.interior.get(), nullptr, &mid);
}

// Level, height, width and frame take 8, 16, 16 and 8 bits from the bottom, so sizes must stay
// below 65536 and frames below 256. The top bit keeps these keys apart from those of composed in
// the shared map.
std::uint64_t BakedPictures::resizedKey(const Sprite& s, int frame, int w, int h, int level) {
    return (static_cast<std::uint64_t>(s.slot) << 48) ^ (static_cast<std::uint64_t>(frame) << 40) ^
           (static_cast<std::uint64_t>(w) << 24) ^ (static_cast<std::uint64_t>(h) << 8) ^
           static_cast<std::uint64_t>(level) ^ (1ULL << 63);
}

void BakedPictures::sawResized(const Sprite& s, int frame, int w, int h, int level) {
    const std::uint64_t key = resizedKey(s, frame, w, h, level);
    // An existing copy is kept from ageing; otherwise the sighting alone is noted, and a call to
    // resized in the next frame finds the size steady.
    if (auto it = faded_.find(key); it != faded_.end())
        it->second.lastUse = frame_;
    else
        sizeSeen_[key] = frame_;
}

SDL_Texture* BakedPictures::resized(const Sprite& s, int frame, int w, int h, int level) {
    const std::uint64_t key = resizedKey(s, frame, w, h, level);
    auto it = faded_.find(key);
    if (it != faded_.end()) {
        it->second.lastUse = frame_;
        return it->second.texture.get();
    }
    std::uint64_t& seen = sizeSeen_[key];
    // Asked for in frames 41 and 42, a size gives null in 41 and is copied in 42, as 41 + 1 == 42.
    // A gap of one frame starts the count again.
    const bool steady = seen + 1 == frame_;
    seen = frame_;
    if (!steady) return nullptr;
    SDL_Surface* layers = composedSurface(s, {frame});
    if (!layers) return nullptr;
    const SurfacePtr out = newSurface(w, h);
    if (!out) return nullptr;
    // Linear stretching needs both surfaces in the same 32-bit format, which newSurface ensures.
    SDL_SoftStretchLinear(layers, nullptr, out.get(), nullptr);
    if (level < kFadeLevels) {
        for (int row = 0; row < h; ++row) {
            auto* o = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + row * out->pitch);
            for (int col = 0; col < w; ++col) {
                const Uint32 a =
                    ((o[col] >> 24) * static_cast<Uint32>(level) + kFadeLevels / 2) / kFadeLevels;
                o[col] = (a << 24) | (o[col] & 0x00FFFFFFu);
            }
        }
    }
    TexturePtr t(SDL_CreateTextureFromSurface(r_, out.get()));
    if (!t) return nullptr;
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    // The entry is added once the texture exists, so a failure leaves no empty one to be found
    // later. Its interior stays unset: resized copies are not split.
    Faded& f = faded_[key];
    f.texture = std::move(t);
    f.lastUse = frame_;
    return f.texture.get();
}

} // namespace clutch
