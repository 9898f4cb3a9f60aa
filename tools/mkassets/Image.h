// Pixel buffers of the asset tool: a coverage mask and a premultiplied RGBA image in floats,
// with the few operations the pictures are made of (paint through a mask, grow, blur, shift,
// place one image into another) and PNG input and output through SDL_image.
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace mkassets {

struct Rgba {
    float r = 0, g = 0, b = 0, a = 0; // straight (not premultiplied) colour, 0..1
};

// Coverage 0..1 per pixel.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> a;

    Mask() = default;
    Mask(int width, int height) : w(width), h(height), a(static_cast<size_t>(width) * height, 0.f) {}
    float at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.f : a[y * w + x]; }
    float& operator()(int x, int y) { return a[y * w + x]; }
    bool empty() const;

    // Coverage grown outwards by r pixels, keeping soft edges soft.
    Mask grown(float r) const;
    // Box blur applied three times, close to a Gaussian of the given radius.
    Mask blurred(float r) const;
    // The same coverage moved by whole pixels.
    Mask shifted(int dx, int dy) const;
    void multiply(const Mask& m);
    void subtract(const Mask& m);
    void maxWith(const Mask& m);
};

// Premultiplied RGBA, 0..1.
struct Image {
    int w = 0, h = 0;
    std::vector<float> px; // r, g, b, a per pixel

    Image() = default;
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.f) {}
    float* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    const float* at(int x, int y) const { return &px[(static_cast<size_t>(y) * w + x) * 4]; }

    // Source-over of a colour through a mask; paint(x, y) gives the colour at each pixel.
    void paint(const Mask& m, const std::function<Rgba(int, int)>& paint, float opacity = 1.f);
    void fill(const Mask& m, Rgba c, float opacity = 1.f);
    // Source-over of another image whose top-left corner lands at (x, y).
    void draw(const Image& src, int x, int y, float opacity = 1.f);
    // Keeps only what lies inside the mask.
    void clip(const Mask& m);
    Mask alpha() const;
    Image flippedX() const;

    bool save(const std::filesystem::path& file) const;
    static Image load(const std::filesystem::path& file);
};

} // namespace mkassets
