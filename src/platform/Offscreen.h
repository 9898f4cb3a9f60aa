// Drawing without a window: a 720 x 1280 software renderer on a memory surface, for headless
// screenshots and the drawing benchmarks.
#pragma once

#include "platform/SdlCanvas.h"

#include <filesystem>
#include <memory>
#include <string>

namespace clutch {

class Offscreen {
public:
    Offscreen() = default;
    ~Offscreen();
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;

    bool open(const Pictures& pictures, const std::filesystem::path& fontDir, int width, int height,
              std::string* error);
    SdlCanvas& canvas() { return *canvas_; }
    void clear();
    bool savePng(const std::filesystem::path& file, std::string* error);
    // The frame as drawn so far (ARGB8888), for tests that look at its pixels.
    const SDL_Surface& frame();

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<SdlCanvas> canvas_;
};

} // namespace clutch
