/*
 * Holds the pixels of a box from before and after a group drew, and compares or copies them as raw
 * 32-bit rows. An entry comes from at(), which makes an empty one for a new box; same() checks the
 * ground, copyOut() records pixels and copyIn() puts them back. None of the pixel helpers clips,
 * so the box must lie wholly inside the target.
 */
#include "platform/SteadyGroups.h"

#include <cstring>
#include <iterator>

namespace clutch {

namespace {
constexpr std::uint64_t kGroupKeepFrames = 300;

const Uint8* rowOf(const SDL_Surface& s, int y) {
    return static_cast<const Uint8*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch;
}
Uint8* rowOf(SDL_Surface& s, int y) {
    return static_cast<Uint8*>(s.pixels) + static_cast<std::ptrdiff_t>(y) * s.pitch;
}
constexpr int kBytesPerPixel = 4; // ARGB8888
} // namespace

SteadyGroups::Group& SteadyGroups::at(const SDL_Rect& box, std::uint64_t frame) {
    Group& g = groups_[{box.x, box.y, box.w, box.h}];
    g.lastUse = frame;
    return g;
}

void SteadyGroups::beginFrame(std::uint64_t frame) {
    // An entry last used in frame 100 survives frame 400 and goes in frame 401.
    for (auto it = groups_.begin(); it != groups_.end();)
        it = it->second.lastUse + kGroupKeepFrames < frame ? groups_.erase(it) : std::next(it);
}

bool SteadyGroups::same(const SDL_Surface& target, const SDL_Rect& box, const SDL_Surface& kept,
                        const SDL_Rect& covered) {
    if (kept.w != box.w || kept.h != box.h) return false;
    SDL_Rect skip{}; // within the box
    if (SDL_IntersectRect(&box, &covered, &skip)) {
        skip.x -= box.x;
        skip.y -= box.y;
    } else {
        // With an empty skip every row counts as `across`, so the whole box is compared.
        skip = {0, 0, 0, 0};
    }
    auto equal = [&](int y, int x0, int x1) {
        return x1 <= x0 || std::memcmp(rowOf(target, box.y + y) + (box.x + x0) * kBytesPerPixel,
                                       rowOf(kept, y) + x0 * kBytesPerPixel,
                                       static_cast<std::size_t>(x1 - x0) * kBytesPerPixel) == 0;
    };
    // For a box {10, 20, 100, 50} and covered {30, 30, 40, 10}, skip is {20, 10, 40, 10}: rows 10
    // to 19 compare only columns 0 to 19 and 60 to 99.
    for (int y = 0; y < box.h; ++y) {
        const bool across = y < skip.y || y >= skip.y + skip.h;
        if (across ? !equal(y, 0, box.w) : !equal(y, 0, skip.x) || !equal(y, skip.x + skip.w, box.w))
            return false;
    }
    return true;
}

void SteadyGroups::copyOut(const SDL_Surface& target, const SDL_Rect& box, SurfacePtr& into) {
    // A surface of the right size is reused; when a new one cannot be made, `into` stays null.
    if (!into || into->w != box.w || into->h != box.h)
        into.reset(SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!into) return;
    const auto bytes = static_cast<std::size_t>(box.w) * kBytesPerPixel;
    for (int y = 0; y < box.h; ++y)
        std::memcpy(rowOf(*into, y), rowOf(target, box.y + y) + box.x * kBytesPerPixel, bytes);
}

void SteadyGroups::copyIn(SDL_Surface& target, const SDL_Rect& box, const SDL_Surface& from) {
    const auto bytes = static_cast<std::size_t>(box.w) * kBytesPerPixel;
    for (int y = 0; y < box.h; ++y)
        std::memcpy(rowOf(target, box.y + y) + box.x * kBytesPerPixel, rowOf(from, y), bytes);
}

} // namespace clutch
