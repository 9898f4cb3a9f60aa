#include "platform/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr int kSizeStep = 2;           // rendered text sizes are rounded to even pixel sizes
constexpr int kMinTextPx = 6;
constexpr std::size_t kTextCacheLimit = 800;
constexpr std::uint64_t kTextCacheKeepFrames = 120;
constexpr int kGradientSteps = 128;    // texels of a gradient strip, stretched with filtering
constexpr double kLineHeightFactor = 1.2;

Uint8 alphaByte(double alpha, Uint8 base = 255) {
    return static_cast<Uint8>(std::lround(clampAlpha(alpha) * base));
}

const char* faceFile(Face f) { return f == Face::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"; }
} // namespace

SdlCanvas::SdlCanvas(SDL_Renderer* renderer, const Pictures& pictures, std::filesystem::path fontDir)
    : r_(renderer), pictures_(pictures), fontDir_(std::move(fontDir)) {}

SdlCanvas::~SdlCanvas() {
    for (auto* t : textures_)
        if (t) SDL_DestroyTexture(t);
    for (auto& [k, e] : textCache_) SDL_DestroyTexture(e.texture);
    for (auto& [k, t] : gradients_) SDL_DestroyTexture(t);
    for (auto& [k, f] : fonts_) TTF_CloseFont(f);
    if (ttfStarted_) TTF_Quit();
}

bool SdlCanvas::load(std::string* error) {
    if (TTF_Init() != 0) {
        if (error) *error = std::string("SDL_ttf: ") + TTF_GetError();
        return false;
    }
    ttfStarted_ = true;
    for (Face f : {Face::Bold, Face::Regular}) {
        if (!font(f, 24)) {
            if (error) *error = "cannot open the font " + (fontDir_ / faceFile(f)).string();
            return false;
        }
    }
    int slots = 0;
    for (const auto& [name, s] : pictures_.all()) slots = std::max(slots, s.slot + 1);
    textures_.assign(static_cast<size_t>(slots), nullptr);
    for (const auto& [name, s] : pictures_.all()) {
        const auto path = pictures_.dir() / s.file;
        SDL_Surface* surf = IMG_Load(path.c_str());
        if (!surf) {
            if (error) *error = "cannot load the picture " + path.string() + ": " + IMG_GetError();
            return false;
        }
        SDL_Texture* t = SDL_CreateTextureFromSurface(r_, surf);
        textureBytes_ += static_cast<size_t>(surf->w) * static_cast<size_t>(surf->h) * 4;
        SDL_FreeSurface(surf);
        if (!t) {
            if (error) *error = std::string("cannot make a texture: ") + SDL_GetError();
            return false;
        }
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        textures_[static_cast<size_t>(s.slot)] = t;
    }
    return true;
}

void SdlCanvas::beginFrame() {
    ++frame_;
    if (textCache_.size() <= kTextCacheLimit) return;
    for (auto it = textCache_.begin(); it != textCache_.end();) {
        if (it->second.lastUse + kTextCacheKeepFrames < frame_) {
            SDL_DestroyTexture(it->second.texture);
            it = textCache_.erase(it);
        } else {
            ++it;
        }
    }
}

SDL_Texture* SdlCanvas::texture(const Sprite& s) const {
    if (s.slot < 0 || static_cast<size_t>(s.slot) >= textures_.size()) return nullptr;
    return textures_[static_cast<size_t>(s.slot)];
}

void SdlCanvas::sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) {
    SDL_Texture* t = texture(s);
    if (!t || st.alpha <= 0 || st.xscale == 0 || st.yscale == 0) return;
    const int fw = static_cast<int>(std::lround(s.width * s.density));
    const int fh = static_cast<int>(std::lround(s.height * s.density));
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
    SDL_Rect src{frame * fw, 0, fw, fh};
    const double sx = std::abs(st.xscale), sy = std::abs(st.yscale);
    const double ox = st.xscale < 0 ? s.width - s.originX : s.originX;
    const double oy = st.yscale < 0 ? s.height - s.originY : s.originY;
    SDL_FRect dst{static_cast<float>(x - ox * sx), static_cast<float>(y - oy * sy),
                  static_cast<float>(s.width * sx), static_cast<float>(s.height * sy)};
    SDL_FPoint center{static_cast<float>(ox * sx), static_cast<float>(oy * sy)};
    int flip = SDL_FLIP_NONE;
    if (st.xscale < 0) flip |= SDL_FLIP_HORIZONTAL;
    if (st.yscale < 0) flip |= SDL_FLIP_VERTICAL;
    SDL_SetTextureColorMod(t, st.tint.r, st.tint.g, st.tint.b);
    SDL_SetTextureAlphaMod(t, alphaByte(st.alpha, st.tint.a));
    SDL_RenderCopyExF(r_, t, &src, &dst, -st.angle, &center, static_cast<SDL_RendererFlip>(flip));
}

void SdlCanvas::spriteCorners(const Sprite& s, int sub, double x, double y, double xs, double ys,
                              const Color corners[4], double alpha) {
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    int tw = 0, th = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
    const float u0 = static_cast<float>(frame) / static_cast<float>(std::max(1, s.frames));
    const float u1 = static_cast<float>(frame + 1) / static_cast<float>(std::max(1, s.frames));
    const float l = static_cast<float>(x - s.originX * xs), tp = static_cast<float>(y - s.originY * ys);
    const float rt = l + static_cast<float>(s.width * xs), b = tp + static_cast<float>(s.height * ys);
    auto vert = [&](float px, float py, const Color& c, float u, float v) {
        return SDL_Vertex{{px, py}, {c.r, c.g, c.b, alphaByte(alpha, c.a)}, {u, v}};
    };
    const SDL_Vertex v[4] = {vert(l, tp, corners[0], u0, 0), vert(rt, tp, corners[1], u1, 0),
                             vert(rt, b, corners[2], u1, 1), vert(l, b, corners[3], u0, 1)};
    const int idx[6] = {0, 1, 2, 0, 2, 3};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    SDL_RenderGeometry(r_, t, v, 4, idx, 6);
}

void SdlCanvas::spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x,
                           double y, double alpha) {
    SDL_Texture* t = texture(s);
    if (!t || alpha <= 0) return;
    const double fw = s.width * s.density;
    const int frame = s.frames > 0 ? ((sub % s.frames) + s.frames) % s.frames : 0;
    SDL_Rect src{static_cast<int>(std::lround(frame * fw + left * s.density)),
                 static_cast<int>(std::lround(top * s.density)), static_cast<int>(std::lround(w * s.density)),
                 static_cast<int>(std::lround(h * s.density))};
    SDL_FRect dst{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, alphaByte(alpha));
    SDL_RenderCopyF(r_, t, &src, &dst);
}

TTF_Font* SdlCanvas::font(Face face, int px) {
    const auto key = std::make_pair(static_cast<int>(face), px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont((fontDir_ / faceFile(face)).c_str(), px);
    if (f) fonts_.emplace(key, f);
    return f;
}

const SdlCanvas::TextTexture* SdlCanvas::line(Face face, int px, const std::string& text) {
    std::string key = std::to_string(static_cast<int>(face)) + '|' + std::to_string(px) + '|' + text;
    auto it = textCache_.find(key);
    if (it != textCache_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    TTF_Font* f = font(face, px);
    if (!f) return nullptr;
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surf) return nullptr;
    TextTexture e;
    e.texture = SDL_CreateTextureFromSurface(r_, surf);
    e.w = surf->w;
    e.h = surf->h;
    e.lastUse = frame_;
    SDL_FreeSurface(surf);
    if (!e.texture) return nullptr;
    SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeLinear);
    return &textCache_.emplace(std::move(key), e).first->second;
}

double SdlCanvas::lineWidth(Face face, double size, const std::string& text) {
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(size)));
    TTF_Font* f = font(face, px);
    int w = 0, h = 0;
    if (f && !text.empty()) TTF_SizeUTF8(f, text.c_str(), &w, &h);
    return w * (size / px);
}

std::vector<std::string> SdlCanvas::layout(std::string_view text, const TextStyle& st, double size) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string_view para = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (st.wrapWidth <= 0) {
            lines.emplace_back(para);
        } else {
            // Greedy word wrap; a single word wider than the column stands on its own line.
            std::string current;
            size_t pos = 0;
            while (pos <= para.size()) {
                size_t sp = para.find(' ', pos);
                std::string_view word = para.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
                std::string candidate = current.empty() ? std::string(word) : current + " " + std::string(word);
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
    return lines;
}

TextSize SdlCanvas::measure(std::string_view text, const TextStyle& st) {
    const double size = st.font.size * st.scale;
    const auto lines = layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    double w = 0;
    for (const auto& l : lines) w = std::max(w, lineWidth(st.font.face, size, l));
    return {w, lh * static_cast<double>(lines.size())};
}

void SdlCanvas::text(std::string_view text, double x, double y, const TextStyle& st) {
    if (st.alpha <= 0 || text.empty() || st.scale <= 0) return;
    const double size = st.font.size * st.scale;
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(size / kSizeStep)) * kSizeStep);
    const double k = size / px; // from rendered pixels to the size shown
    const auto lines = layout(text, st, size);
    const double lh = (st.lineHeight > 0 ? st.lineHeight * st.scale : size * kLineHeightFactor);
    const double blockH = lh * static_cast<double>(lines.size());
    double top = y;
    if (st.valign == VAlign::Middle) top = y - blockH / 2;
    else if (st.valign == VAlign::Bottom) top = y - blockH;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        const TextTexture* t = line(st.font.face, px, lines[i]);
        if (!t) continue;
        const double w = t->w * k, h = t->h * k;
        double left = x;
        if (st.halign == HAlign::Center) left = x - w / 2;
        else if (st.halign == HAlign::Right) left = x - w;
        const double lineTop = top + lh * static_cast<double>(i) + (lh - h) / 2;
        SDL_FRect dst{static_cast<float>(left), static_cast<float>(lineTop), static_cast<float>(w),
                      static_cast<float>(h)};
        SDL_FPoint center{static_cast<float>(x - left), static_cast<float>(y - lineTop)}; // turn about the anchor
        SDL_SetTextureColorMod(t->texture, st.color.r, st.color.g, st.color.b);
        SDL_SetTextureAlphaMod(t->texture, alphaByte(st.alpha, st.color.a));
        SDL_RenderCopyExF(r_, t->texture, nullptr, &dst, -st.angle, &center, SDL_FLIP_NONE);
    }
}

void SdlCanvas::rect(double x1, double y1, double x2, double y2, Color c, double alpha) {
    if (alpha <= 0) return;
    SDL_SetRenderDrawBlendMode(r_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r_, c.r, c.g, c.b, alphaByte(alpha, c.a));
    SDL_FRect f{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                static_cast<float>(y2 - y1)};
    SDL_RenderFillRectF(r_, &f);
}

void SdlCanvas::gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) {
    const std::uint64_t key = (static_cast<std::uint64_t>(top.r) << 40) | (static_cast<std::uint64_t>(top.g) << 32) |
                              (static_cast<std::uint64_t>(top.b) << 24) | (static_cast<std::uint64_t>(bottom.r) << 16) |
                              (static_cast<std::uint64_t>(bottom.g) << 8) | bottom.b;
    SDL_Texture*& t = gradients_[key];
    if (!t) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, kGradientSteps, 32, SDL_PIXELFORMAT_RGBA32);
        if (!s) return;
        auto* px = static_cast<Uint32*>(s->pixels);
        for (int i = 0; i < kGradientSteps; ++i) {
            const double f = static_cast<double>(i) / (kGradientSteps - 1);
            auto mix = [f](Uint8 a, Uint8 b) { return static_cast<Uint8>(std::lround(a + (b - a) * f)); };
            px[i * (s->pitch / 4)] = SDL_MapRGBA(s->format, mix(top.r, bottom.r), mix(top.g, bottom.g),
                                                 mix(top.b, bottom.b), 255);
        }
        t = SDL_CreateTextureFromSurface(r_, s);
        SDL_FreeSurface(s);
        if (!t) return;
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    SDL_FRect dst{static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
                  static_cast<float>(y2 - y1)};
    SDL_RenderCopyF(r_, t, nullptr, &dst);
}

} // namespace clutch
