#include "platform/TextCache.h"

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr std::size_t kTextCacheLimit = 2000;
constexpr std::uint64_t kTextCacheKeepFrames = 120;

const char* faceFile(Face f) {
    return f == Face::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
}
} // namespace

TextCache::TtfLibrary::~TtfLibrary() {
    if (started) TTF_Quit();
}

TextCache::TextCache(SDL_Renderer* renderer, std::filesystem::path fontDir)
    : r_(renderer), fontDir_(std::move(fontDir)) {}

TextCache::~TextCache() = default;

Status TextCache::open() {
    if (TTF_Init() != 0) return Failure{std::string("SDL_ttf: ") + TTF_GetError()};
    ttf_.started = true;
    for (Face f : {Face::Bold, Face::Regular})
        if (!font(f, 24)) return Failure{"cannot open the font " + (fontDir_ / faceFile(f)).string()};
    return {};
}

void TextCache::beginFrame(std::uint64_t frame) {
    frame_ = frame;
    if (layouts_.size() > kTextCacheLimit) layouts_.clear();
    if (lines_.size() <= kTextCacheLimit) return;
    std::erase_if(lines_, [&](const auto& e) { return e.second.lastUse + kTextCacheKeepFrames < frame_; });
}

TTF_Font* TextCache::font(Face face, int px) {
    const auto key = std::make_pair(static_cast<int>(face), px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    FontPtr f(TTF_OpenFont((fontDir_ / faceFile(face)).c_str(), px));
    if (!f) return nullptr;
    return fonts_.emplace(key, std::move(f)).first->second.get();
}

// Each text is rendered in its own colour: tinting a texture at every draw takes the slow path
// of a software renderer, and a text seldom changes colour.
const TextCache::Line* TextCache::line(Face face, int px, Color color, const std::string& text,
                                       bool keepCoverage) {
    std::string key = std::to_string(static_cast<int>(face)) + '|' + std::to_string(px) + '|' +
                      std::to_string((color.r << 16) | (color.g << 8) | color.b) + '|' + text;
    auto it = lines_.find(key);
    if (it != lines_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    TTF_Font* f = font(face, px);
    if (!f) return nullptr;
    const SurfacePtr surf(TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{color.r, color.g, color.b, 255}));
    if (!surf) return nullptr;
    Line e;
    e.texture.reset(SDL_CreateTextureFromSurface(r_, surf.get()));
    e.w = surf->w;
    e.h = surf->h;
    e.lastUse = frame_;
    if (keepCoverage) e.coverage.reset(SDL_ConvertSurfaceFormat(surf.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!e.texture) return nullptr;
    SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.texture.get(), SDL_ScaleModeLinear);
    return &lines_.emplace(std::move(key), std::move(e)).first->second;
}

double TextCache::lineWidth(Face face, double size, const std::string& text) {
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(size)));
    TTF_Font* f = font(face, px);
    int w = 0, h = 0;
    if (f && !text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return w * (size / px);
}

std::vector<std::string> TextCache::layout(std::string_view text, const TextStyle& st, double size) {
    if (st.wrapWidth <= 0 && text.find('\n') == std::string_view::npos) return {std::string(text)};
    std::string key = std::to_string(static_cast<int>(st.font.face)) + '|' + std::to_string(size) + '|' +
                      std::to_string(st.wrapWidth * st.scale) + '|' + std::string(text);
    if (auto it = layouts_.find(key); it != layouts_.end()) return it->second;
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (st.wrapWidth <= 0) {
            lines.emplace_back(para);
        } else {
            // Greedy word wrap; a single word wider than the column stands on its own line.
            std::string current;
            size_t pos = 0;
            while (pos <= para.size()) {
                size_t sp = para.find(' ', pos);
                std::string_view word =
                    para.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
                std::string candidate =
                    current.empty() ? std::string(word) : current + " " + std::string(word);
                if (!current.empty() && lineWidth(st.font.face, size, candidate) > st.wrapWidth * st.scale) {
                    lines.push_back(current);
                    current = std::string(word);
                } else {
                    current = std::move(candidate);
                }
                if (sp == std::string_view::npos) break;
                pos = sp + 1;
            }
            lines.push_back(current);
        }
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    layouts_.emplace(std::move(key), lines);
    return lines;
}

} // namespace clutch
