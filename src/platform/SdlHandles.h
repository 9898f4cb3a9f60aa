// Owning handles for SDL's objects: each frees its object with SDL's own function when it
// goes, so no path, error or not, frees one by hand.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace clutch {

struct SdlDelete {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDelete>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDelete>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDelete>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDelete>;
using FontPtr = std::unique_ptr<TTF_Font, SdlDelete>;

} // namespace clutch
