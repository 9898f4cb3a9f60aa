#include "platform/Offscreen.h"

#include <SDL_image.h>

namespace clutch {

bool Offscreen::open(const Pictures& pictures, const std::filesystem::path& fontDir, int width, int height,
                     std::string* error) {
    surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface_) {
        if (error) *error = SDL_GetError();
        return false;
    }
    renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
    if (!renderer_) {
        if (error) *error = SDL_GetError();
        return false;
    }
    canvas_ = std::make_unique<SdlCanvas>(renderer_.get(), pictures, fontDir, /*logicalTextures=*/true);
    canvas_->setTarget(surface_.get());
    return canvas_->load(error);
}

void Offscreen::clear() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    canvas_->beginFrame();
}

bool Offscreen::savePng(const std::filesystem::path& file, std::string* error) {
    SDL_RenderFlush(renderer_.get());
    if (IMG_SavePNG(surface_.get(), file.c_str()) != 0) {
        if (error) *error = IMG_GetError();
        return false;
    }
    return true;
}

} // namespace clutch
