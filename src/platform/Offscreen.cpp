#include "platform/Offscreen.h"

#include <SDL_image.h>

namespace clutch {

Offscreen::~Offscreen() {
    canvas_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool Offscreen::open(const Pictures& pictures, const std::filesystem::path& fontDir, int width, int height,
                     std::string* error) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface_) {
        if (error) *error = SDL_GetError();
        return false;
    }
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        if (error) *error = SDL_GetError();
        return false;
    }
    canvas_ = std::make_unique<SdlCanvas>(renderer_, pictures, fontDir, /*logicalTextures=*/true);
    canvas_->setTarget(surface_);
    return canvas_->load(error);
}

void Offscreen::clear() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    canvas_->beginFrame();
}

const SDL_Surface& Offscreen::frame() {
    SDL_RenderFlush(renderer_);
    return *surface_;
}

bool Offscreen::savePng(const std::filesystem::path& file, std::string* error) {
    SDL_RenderFlush(renderer_);
    if (IMG_SavePNG(surface_, file.c_str()) != 0) {
        if (error) *error = IMG_GetError();
        return false;
    }
    return true;
}

} // namespace clutch
