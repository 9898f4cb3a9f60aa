// Drawing without a window: a 720 x 1280 software renderer on a memory surface, for headless
// screenshots and the drawing benchmarks.
#pragma once

#include "platform/Result.h"
#include "platform/SdlCanvas.h"
#include "platform/SdlHandles.h"

#include <filesystem>
#include <memory>
#include <string>

namespace clutch {

class Offscreen {
  public:
    Status open(const Pictures& pictures, const std::filesystem::path& fontDir, int width, int height);
    SdlCanvas& canvas() { return *canvas_; }
    void clear();
    Status savePng(const std::filesystem::path& file);
    // The frame as drawn so far (ARGB8888), for tests that look at its pixels.
    const SDL_Surface& frame();

  private:
    // Declared in the order they are made: the canvas goes first, the surface last.
    SurfacePtr surface_;
    RendererPtr renderer_;
    std::unique_ptr<SdlCanvas> canvas_;
};

} // namespace clutch
