// The web app's home-screen icons: the egg's first sub-image, centred on a square of the
// game's green, at each size asked for.
//   icon STRIP.png SUB_W SUB_H OUT_PREFIX SIZE...   writes OUT_PREFIX-SIZE.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr Uint8 kBackR = 0x2e, kBackG = 0x7d, kBackB = 0x4f; // the manifest's theme colour
constexpr double kEggShare = 0.8; // the egg fills this much of the icon, inside the safe zone of masked icons
} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: icon STRIP.png SUB_W SUB_H OUT_PREFIX SIZE...\n");
        return 2;
    }
    SDL_Surface* raw = IMG_Load(argv[1]);
    if (!raw) {
        std::fprintf(stderr, "icon: %s\n", IMG_GetError());
        return 1;
    }
    SDL_Surface* strip = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    const int sw = std::atoi(argv[2]), sh = std::atoi(argv[3]);
    SDL_Rect first{0, 0, sw, sh};
    for (int i = 5; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_FillRect(out, nullptr, SDL_MapRGBA(out->format, kBackR, kBackG, kBackB, 255));
        const double k = kEggShare * size / (sw > sh ? sw : sh);
        const int w = static_cast<int>(sw * k), h = static_cast<int>(sh * k);
        SDL_Rect dst{(size - w) / 2, (size - h) / 2, w, h};
        // Smooth scaling first, then the egg over the background by its own opacity.
        SDL_Surface* egg = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_SoftStretchLinear(strip, &first, egg, nullptr);
        SDL_SetSurfaceBlendMode(egg, SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(egg, nullptr, out, &dst);
        SDL_FreeSurface(egg);
        const std::string file = std::string(argv[4]) + "-" + argv[i] + ".png";
        if (IMG_SavePNG(out, file.c_str()) != 0) {
            std::fprintf(stderr, "icon: cannot write %s: %s\n", file.c_str(), IMG_GetError());
            return 1;
        }
        SDL_FreeSurface(out);
    }
    SDL_FreeSurface(strip);
    return 0;
}
