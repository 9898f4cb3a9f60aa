/*
 * Passes text to and from the system clipboard through SDL; no text, a failed read and an empty
 * string all paste as nothing.
 */
#include "platform/ClipboardAndFolder.h"

#include <SDL.h>

namespace clutch {

bool SystemClipboardAndFolder::copy(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> SystemClipboardAndFolder::paste() {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace clutch
