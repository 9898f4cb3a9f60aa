// The contact sheet; see Sheet.h.
#include "Sheet.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace mkassets {

namespace {

// Lays frames and labels out on one picture, in float pixels whose colours are already multiplied
// by alpha. contactSheet() makes two passes: the first gives every frame and label a position and
// so finds the sheet's size, the second creates the sheet and draws. Labels come from text(),
// which gives an empty image when a font is null, so the layout carries on without them. resized()
// stands apart, for scaling frames before they become entries.
constexpr int kMargin = 16;          // around the sheet and between frames
constexpr int kLabelSize = 18;       // px of the picture names
constexpr int kIndexSize = 12;       // px of the frame numbers
constexpr int kIndexGap = 2;         // px between a frame and its number
constexpr float kBackground = 0.62f; // mid grey: light and dark art both stand out on it
constexpr float kTile = 0.56f;       // checker under each frame, to show transparency
constexpr int kChecker = 8;          // px of a checker square
constexpr float kByteMax = 255.f;
constexpr SDL_Color kInk{20, 24, 28, 255}; // the labels' colour

// Keeps SDL_ttf running for one contact sheet. A failed start or a file that does not open leaves
// null pointers, which text() accepts. Fonts must be closed before TTF_Quit().
struct Fonts {
    TTF_Font* label = nullptr;
    TTF_Font* index = nullptr;
    explicit Fonts(const std::filesystem::path& file) {
        if (TTF_Init() != 0) return;
        label = TTF_OpenFont(file.string().c_str(), kLabelSize);
        index = TTF_OpenFont(file.string().c_str(), kIndexSize);
    }
    ~Fonts() {
        if (label) TTF_CloseFont(label);
        if (index) TTF_CloseFont(index);
        TTF_Quit();
    }
};

Image text(TTF_Font* font, const std::string& s) {
    if (!font || s.empty()) return {};
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, s.c_str(), kInk);
    if (!raw) return {};
    // RGBA32 puts the bytes in R, G, B, A order on any machine, which the indexing below relies
    // on.
    SDL_Surface* surf = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    Image img(surf->w, surf->h);
    for (int y = 0; y < surf->h; ++y) {
        const auto* row = static_cast<const Uint8*>(surf->pixels) + y * surf->pitch;
        for (int x = 0; x < surf->w; ++x) {
            const float a = row[x * 4 + 3] / kByteMax;
            float* p = img.at(x, y);
            // Colour is multiplied by alpha here: ink red 20 at alpha 128 gives 20/255 * 128/255,
            // about 0.039.
            for (int c = 0; c < 3; ++c) p[c] = row[x * 4 + c] / kByteMax * a;
            p[3] = a;
        }
    }
    SDL_FreeSurface(surf);
    return img;
}

void checker(Image& sheet, int x0, int y0, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Squares count from the frame's own corner: (8, 0) sums to 1 and is painted, (8, 8)
            // sums to 2 and keeps the background.
            if (((x / kChecker) + (y / kChecker)) % 2 == 0) continue;
            float* p = sheet.at(x0 + x, y0 + y);
            p[0] = p[1] = p[2] = kTile;
        }
}

} // namespace

Image resized(const Image& src, int w, int h) {
    Image out(w, h);
    const double sx = double(src.w) / w, sy = double(src.h) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            // Shrinking 10 px to 4 makes sx 2.5 and the blocks 0-1, 2-4, 5-6 and 7-9, so each
            // source column counts once. If only one axis shrinks, the bilinear branch handles
            // both.
            if (sx >= 1 && sy >= 1) {
                const int x0 = int(x * sx), x1 = std::max(x0 + 1, int((x + 1) * sx));
                const int y0 = int(y * sy), y1 = std::max(y0 + 1, int((y + 1) * sy));
                for (int yy = y0; yy < y1 && yy < src.h; ++yy)
                    for (int xx = x0; xx < x1 && xx < src.w; ++xx)
                        for (int c = 0; c < 4; ++c) acc[c] += src.at(xx, yy)[c];
                const float n = float((std::min(x1, src.w) - x0) * (std::min(y1, src.h) - y0));
                for (int c = 0; c < 4; ++c) acc[c] /= n;
            } else {
                // Samples at pixel centres. Growing 2 px to 4 gives -0.25, 0.25, 0.75 and 1.25,
                // and the clamp holds the outer two at 0 and 1.
                const double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, src.w - 1.0);
                const double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, src.h - 1.0);
                const int ix = int(fx), iy = int(fy);
                const int jx = std::min(ix + 1, src.w - 1), jy = std::min(iy + 1, src.h - 1);
                const float tx = float(fx - ix), ty = float(fy - iy);
                for (int c = 0; c < 4; ++c)
                    acc[c] = (src.at(ix, iy)[c] * (1 - tx) + src.at(jx, iy)[c] * tx) * (1 - ty) +
                             (src.at(ix, jy)[c] * (1 - tx) + src.at(jx, jy)[c] * tx) * ty;
            }
            std::copy_n(acc, 4, out.at(x, y));
        }
    return out;
}

Image contactSheet(const std::vector<SheetEntry>& entries, int maxWidth, const std::filesystem::path& font) {
    Fonts fonts(font);
    struct Placed {
        const Image* img;
        int x, y;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<Image, std::pair<int, int>>> labels;
    int y = kMargin, width = 0;
    for (const SheetEntry& e : entries) {
        Image label = text(fonts.label, e.name + "  (" + std::to_string(e.frames.size()) + ")");
        // Read before the label is moved away. Without a font the usual text height is still
        // reserved.
        const int labelH = label.h > 0 ? label.h : kLabelSize;
        labels.push_back({std::move(label), {kMargin, y}});
        y += labelH + kMargin / 2;
        int x = kMargin, rowH = 0;
        for (size_t i = 0; i < e.frames.size(); ++i) {
            const Image& f = e.frames[i];
            // The first test keeps a frame wider than maxWidth in a row of its own. With 160 px
            // frames and a limit of 2400, 13 fit: the 14th would start at 2304 and need 2480.
            if (x > kMargin && x + f.w + kMargin > maxWidth) {
                x = kMargin;
                y += rowH + kMargin;
                rowH = 0;
            }
            placed.push_back({&f, x, y});
            Image index = text(fonts.index, std::to_string(i));
            const int indexH = index.h;
            labels.push_back({std::move(index), {x, y + f.h + kIndexGap}});
            rowH = std::max(rowH, f.h + indexH + kIndexGap);
            x += f.w + kMargin;
            width = std::max(width, x);
        }
        y += rowH + kMargin;
    }
    // Frames alone set the width, and x already includes the right margin.
    Image sheet(std::max(width, maxWidth / 4), y);
    for (int i = 0; i < sheet.w * sheet.h; ++i) {
        sheet.px[i * 4] = sheet.px[i * 4 + 1] = sheet.px[i * 4 + 2] = kBackground;
        sheet.px[i * 4 + 3] = 1;
    }
    // The checker goes down before its frame so that it shows through transparent parts.
    for (const Placed& p : placed) {
        checker(sheet, p.x, p.y, p.img->w, p.img->h);
        sheet.draw(*p.img, p.x, p.y);
    }
    for (const auto& [img, at] : labels) sheet.draw(img, at.first, at.second);
    return sheet;
}

} // namespace mkassets
