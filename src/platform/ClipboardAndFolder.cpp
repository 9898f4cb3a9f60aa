#include "platform/ClipboardAndFolder.h"
#include "platform/Services.h"

#include <SDL.h>

#include <cstdlib>

namespace clutch {

SystemClipboardAndFolder::SystemClipboardAndFolder(std::filesystem::path dir, Clipboard clipboard)
    : disk_(std::move(dir)), clipboard_(clipboard) {}

bool SystemClipboardAndFolder::copy(const std::string& text) {
    if (clipboard_ == Clipboard::Own) {
        own_ = text;
        return true;
    }
    return SDL_SetClipboardText(text.c_str()) == 0;
}

std::optional<std::string> SystemClipboardAndFolder::paste() {
    if (clipboard_ == Clipboard::Own) return own_;
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out(text);
    SDL_free(text);
    if (out.empty()) return std::nullopt;
    return out;
}

std::string SystemClipboardAndFolder::writeFile(const std::string& name, const std::string& text,
                                                std::string& why) {
    if (!disk_.replace(name, text + "\n", true, why)) return {};
    // Under the home folder it is shown the short way ("~/.local/share/clutch/...").
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(disk_.dir() / name, ec);
    if (ec) full = disk_.dir() / name;
    std::string where = full.lexically_normal().string();
    const char* home = std::getenv("HOME");
    std::string prefix = home && *home ? std::filesystem::path(home).lexically_normal().string() : "";
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (!prefix.empty() && prefix != "/" && where.size() > prefix.size() &&
        where.compare(0, prefix.size(), prefix) == 0 && where[prefix.size()] == '/')
        where = "~" + where.substr(prefix.size());
    return where;
}

} // namespace clutch
