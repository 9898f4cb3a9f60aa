// What the SDL canvas keeps of a steady group (Canvas::steadyGroup) on a software target: the
// group's calls as written down the last time it drew, and the pixels of its box before and
// after it drew, so that the same calls over the same pixels are put back as a copy.
#pragma once

#include "platform/SdlHandles.h"

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace clutch {

class SteadyGroups {
  public:
    struct Group {
        std::string calls;       // as the canvas writes them down
        SurfacePtr under, after; // the box before and after the group drew
        bool kept = false;       // `under` and `after` belong to `calls`
        std::uint64_t lastUse = 0;
    };

    // The group drawn in `box` (one group per box), marked as used in `frame`.
    Group& at(const SDL_Rect& box, std::uint64_t frame);
    // Drops the groups not drawn for a while.
    void beginFrame(std::uint64_t frame);
    void clear() { groups_.clear(); }

    // Whether `target`'s pixels in `box` are those of `kept`, but for those in `covered` (the
    // group covers them whatever they are).
    static bool same(const SDL_Surface& target, const SDL_Rect& box, const SDL_Surface& kept,
                     const SDL_Rect& covered);
    // `target`'s pixels in `box` into `into` (made at the box's size when it is not).
    static void copyOut(const SDL_Surface& target, const SDL_Rect& box, SurfacePtr& into);
    // `from` into `target` at `box`.
    static void copyIn(SDL_Surface& target, const SDL_Rect& box, const SDL_Surface& from);

  private:
    std::map<std::tuple<int, int, int, int>, Group> groups_;
};

} // namespace clutch
