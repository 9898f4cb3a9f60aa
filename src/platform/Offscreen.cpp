/*
 * Draws into a memory surface through a software renderer that an SdlCanvas uses. open has to
 * succeed before any other call, since the rest use the canvas and surface unchecked. Both ways of
 * getting at the pixels, frame and savePng, first settle the canvas and flush the renderer.
 */
#include "platform/Offscreen.h"

#include <SDL_image.h>

namespace clutch {

Status Offscreen::open(const Pictures& pictures, const std::filesystem::path& fontDir, int width,
                       int height) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface_) return Failure{SDL_GetError()};
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) return Failure{SDL_GetError()};
    canvas_ = std::make_unique<SdlCanvas>(renderer_.get(), pictures, fontDir, /*logicalTextures=*/true);
    canvas_->setTarget(surface_.get());
    return canvas_->load();
}

void Offscreen::clear() {
    canvas_->clearTarget(Color{0, 0, 0, 255});
    canvas_->beginFrame();
}

const SDL_Surface& Offscreen::frame() {
    canvas_->settle();
    // SDL may still hold queued drawing; without the flush the surface could lack it.
    SDL_RenderFlush(renderer_.get());
    return *surface_;
}

Status Offscreen::savePng(const std::filesystem::path& file) {
    canvas_->settle();
    SDL_RenderFlush(renderer_.get());
    if (IMG_SavePNG(surface_.get(), file.c_str()) != 0) return Failure{IMG_GetError()};
    return {};
}

} // namespace clutch
