// Pixel buffers of the asset tool; see Image.h.
#include "Image.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mkassets {

namespace {

// Three passes of a box filter approach a Gaussian (central limit), which keeps shadows soft
// at a fraction of a true Gaussian's cost.
constexpr int kBlurPasses = 3;
constexpr float kByteMax = 255.f;

void boxPass(std::vector<float>& v, int w, int h, int radius, bool horizontal) {
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<float> line(n), out(n);
    const float norm = 1.f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < n; ++i) line[i] = horizontal ? v[l * w + i] : v[i * w + l];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < n) ? line[i] : 0.f;
        for (int i = 0; i < n; ++i) {
            out[i] = sum * norm;
            // The result centred on i is already stored; taking in i+radius+1 and dropping
            // i-radius centres the window on i+1.
            const int add = i + radius + 1, drop = i - radius;
            if (add < n) sum += line[add];
            if (drop >= 0) sum -= line[drop];
        }
        for (int i = 0; i < n; ++i) (horizontal ? v[l * w + i] : v[i * w + l]) = out[i];
    }
}

} // namespace

bool Mask::empty() const {
    return std::none_of(a.begin(), a.end(), [](float v) { return v > 0.f; });
}

Mask Mask::grown(float r) const {
    if (r <= 0) return *this;
    struct Tap {
        int dx, dy;
        float weight;
    };
    // A disc of taps; the rim's taps count partly so that the grown edge stays antialiased.
    std::vector<Tap> taps;
    // With r = 2 the loops reach 3 pixels out: taps up to distance 1.5 weigh 1, those at distance
    // 2 weigh 0.5, and from 2.5 on they weigh nothing and are left out.
    const int reach = static_cast<int>(std::ceil(r + 0.5f));
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const float weight = std::clamp(r + 0.5f - std::hypot(float(dx), float(dy)), 0.f, 1.f);
            if (weight > 0) taps.push_back({dx, dy, weight});
        }
    Mask out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float best = 0;
            for (const Tap& t : taps) {
                // The tap's weight caps the coverage it brings, and the strongest tap wins instead
                // of a sum, so a faint pixel does not turn solid by having many neighbours.
                const float v = std::min(at(x + t.dx, y + t.dy), t.weight);
                if (v > best) {
                    best = v;
                    if (best >= 1.f) break;
                }
            }
            out(x, y) = best;
        }
    return out;
}

Mask Mask::blurred(float r) const {
    Mask out = *this;
    if (r <= 0) return out;
    // Each pass of width 2k+1 adds a variance of k(k+1)/3; pick k so the passes add up to r^2.
    const int k = std::max(1, static_cast<int>(std::lround((std::sqrt(1.f + 4.f * r * r) - 1.f) / 2.f)));
    // Filtering rows and then columns gives a square blur for the price of two lines. For r = 2
    // the formula above yields 1.56, so k is 2.
    for (int pass = 0; pass < kBlurPasses; ++pass) {
        boxPass(out.a, w, h, k, true);
        boxPass(out.a, w, h, k, false);
    }
    return out;
}

Mask Mask::shifted(int dx, int dy) const {
    Mask out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out(x, y) = at(x - dx, y - dy);
    return out;
}

void Mask::multiply(const Mask& m) {
    // Pixels pair up by index, so both masks need the same width and height; subtract and maxWith
    // rely on this too.
    for (size_t i = 0; i < a.size(); ++i) a[i] *= m.a[i];
}

void Mask::subtract(const Mask& m) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = std::max(0.f, a[i] - m.a[i]);
}

void Mask::maxWith(const Mask& m) {
    for (size_t i = 0; i < a.size(); ++i) a[i] = std::max(a[i], m.a[i]);
}

void Image::paint(const Mask& m, const std::function<Rgba(int, int)>& paint, float opacity) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float cover = m.a[y * w + x] * opacity;
            if (cover <= 0) continue;
            const Rgba c = paint(x, y);
            // The callback's straight colour is premultiplied here. White at coverage 0.5 over
            // opaque black gives 0.5 in each colour channel and an alpha of 0.5 + 1 * 0.5 = 1.
            const float sa = c.a * cover;
            float* d = at(x, y);
            d[0] = c.r * sa + d[0] * (1 - sa);
            d[1] = c.g * sa + d[1] * (1 - sa);
            d[2] = c.b * sa + d[2] * (1 - sa);
            d[3] = sa + d[3] * (1 - sa);
        }
}

void Image::fill(const Mask& m, Rgba c, float opacity) {
    paint(
        m, [c](int, int) { return c; }, opacity);
}

void Image::draw(const Image& src, int ox, int oy, float opacity) {
    for (int y = 0; y < src.h; ++y) {
        const int ty = y + oy;
        // Offsets may be negative or run past the far edge; whatever falls outside this image is
        // dropped.
        if (ty < 0 || ty >= h) continue;
        for (int x = 0; x < src.w; ++x) {
            const int tx = x + ox;
            if (tx < 0 || tx >= w) continue;
            const float* s = src.at(x, y);
            float* d = at(tx, ty);
            const float sa = s[3] * opacity;
            // The source is premultiplied already, so its colour is scaled by the opacity alone;
            // applying its alpha again would darken soft edges.
            for (int c = 0; c < 3; ++c) d[c] = s[c] * opacity + d[c] * (1 - sa);
            d[3] = sa + d[3] * (1 - sa);
        }
    }
}

void Image::clip(const Mask& m) {
    // Colour is scaled along with alpha to stay premultiplied; lowering alpha alone would brighten
    // the edges once save divides by it.
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 4; ++c) px[i * 4 + c] *= m.a[i];
}

Mask Image::alpha() const {
    Mask m(w, h);
    for (int i = 0; i < w * h; ++i) m.a[i] = px[i * 4 + 3];
    return m;
}

Image Image::flippedX() const {
    Image out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::copy_n(at(w - 1 - x, y), 4, out.at(x, y));
    return out;
}

bool Image::save(const std::filesystem::path& file) const {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    for (int y = 0; y < h; ++y) {
        // A surface row may be padded, so rows are found by pitch and not by w * 4.
        auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            const float* p = at(x, y);
            const float a = std::clamp(p[3], 0.f, 1.f);
            for (int c = 0; c < 3; ++c) {
                // PNG holds straight colour, so premultiplication is undone; fully transparent
                // pixels are written as zero to avoid dividing by zero. A stored red of 0.5 with
                // alpha 0.5 becomes the bytes 255 and 128.
                const float straight = a > 0 ? p[c] / a : 0.f;
                row[x * 4 + c] = static_cast<Uint8>(std::lround(std::clamp(straight, 0.f, 1.f) * kByteMax));
            }
            row[x * 4 + 3] = static_cast<Uint8>(std::lround(a * kByteMax));
        }
    }
    const bool ok = IMG_SavePNG(s, file.string().c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

Image Image::load(const std::filesystem::path& file) {
    SDL_Surface* raw = IMG_Load(file.string().c_str());
    if (!raw) throw std::runtime_error("cannot read " + file.string() + ": " + IMG_GetError());
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    // Freed before the conversion is checked, so a failed conversion does not leak the loaded
    // surface.
    SDL_FreeSurface(raw);
    if (!s) throw std::runtime_error("cannot convert " + file.string());
    Image img(s->w, s->h);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            float* p = img.at(x, y);
            const float a = row[x * 4 + 3] / kByteMax;
            for (int c = 0; c < 3; ++c) p[c] = row[x * 4 + c] / kByteMax * a;
            p[3] = a;
        }
    }
    SDL_FreeSurface(s);
    return img;
}

} // namespace mkassets
