/*
 * Turns strings into textures and wrapped lines, and remembers the results between frames. A text
 * is first cut by runs() into stretches of one font and script; line() renders them and joins them
 * on one baseline, while lineWidth() only measures them. layout() wraps by asking lineWidth()
 * about ever longer candidates. open() must succeed before text is measured or rendered, and
 * beginFrame() sets the frame number that marks lines as used and trims the caches.
 */
#include "platform/TextCache.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace clutch {

namespace {
// The limit applies to the layouts, the widths and the lines separately.
constexpr std::size_t kTextCacheLimit = 2000;
constexpr std::uint64_t kTextCacheKeepFrames = 120;

const char* faceFile(Face f) {
    return f == Face::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf";
}
} // namespace

TextCache::TtfLibrary::~TtfLibrary() {
    // TTF_Quit must pair with a TTF_Init that succeeded, so a cache that was never opened skips
    // it.
    if (started) TTF_Quit();
}

TextCache::TextCache(SDL_Renderer* renderer, std::filesystem::path fontDir)
    : r_(renderer), fontDir_(std::move(fontDir)) {}

TextCache::~TextCache() = default;

Status TextCache::open() {
    if (TTF_Init() != 0) return Failure{std::string("SDL_ttf: ") + TTF_GetError()};
    ttf_.started = true;
    // Opening both faces here makes a missing file fail at the start rather than at the first
    // text. The two fonts stay in the cache at size 24.
    for (Face f : {Face::Bold, Face::Regular})
        if (!font(f, 24)) return Failure{"cannot open the font " + (fontDir_ / faceFile(f)).string()};
    return {};
}

void TextCache::beginFrame(std::uint64_t frame) {
    frame_ = frame;
    // Layouts and widths carry no record of their last use, so they are emptied whole and computed
    // again on demand.
    if (layouts_.size() > kTextCacheLimit) layouts_.clear();
    if (widths_.size() > kTextCacheLimit) widths_.clear();
    if (lines_.size() <= kTextCacheLimit) return;
    // A line last drawn in frame 500 is kept through frame 620 and dropped in frame 621, but only
    // while the map is over its limit. Pointers handed out by line() to dropped lines end here, so
    // fetch them again each frame.
    std::erase_if(lines_, [&](const auto& e) { return e.second.lastUse + kTextCacheKeepFrames < frame_; });
}

TTF_Font* TextCache::font(Face face, int px) {
    const auto key = std::make_pair(static_cast<int>(face), px);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();
    FontPtr f(TTF_OpenFont((fontDir_ / faceFile(face)).c_str(), px));
    // A failure is not remembered: the next request for this face and size tries the file again.
    if (!f) return nullptr;
    return fonts_.emplace(key, std::move(f)).first->second.get();
}

const std::vector<TextCache::FallbackFont>& TextCache::fallbackFonts() {
    // The order is the order of preference: runs() takes the first font whose range and glyphs
    // include the letter, so the catch-all font has to stay last.
    static const std::vector<FallbackFont> fonts = {
        {"noto/NotoSansArabic-Regular.ttf",
         {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}}},
        {"noto/NotoSansHebrew-Regular.ttf", {{0x0590, 0x05FF}, {0xFB1D, 0xFB4F}}},
        {"noto/NotoSansDevanagari-Regular.ttf", {{0x0900, 0x097F}, {0xA8E0, 0xA8FF}}},
        {"noto/NotoSansBengali-Regular.ttf", {{0x0980, 0x09FF}}},
        {"noto/NotoSansThai-Regular.ttf", {{0x0E00, 0x0E7F}}},
        // Chinese, Japanese and Korean, and what the others lack.
        {"droid/DroidSansFallbackFull.ttf", {{0x0000, 0x10FFFF}}},
    };
    return fonts;
}

std::optional<std::filesystem::path> TextCache::debianFont(const std::string& file) {
    std::filesystem::path p = std::filesystem::path("/usr/share/fonts/truetype") / file;
    std::error_code ec;
    // The error code keeps an unreadable path from throwing; it counts as not found.
    if (std::filesystem::is_regular_file(p, ec)) return p;
    return std::nullopt;
}

TTF_Font* TextCache::fallback(std::size_t index, int px) {
    const auto key = std::make_pair(index, px);
    if (auto it = fallbacks_.find(key); it != fallbacks_.end()) return it->second.get();
    const std::optional<std::filesystem::path> file = locator_(fallbackFonts()[index].file);
    // Nothing is stored when the file is absent, so the locator is asked again next time and a
    // file that arrives later is picked up.
    if (!file) return nullptr;
    FontPtr f(TTF_OpenFont(file->c_str(), px));
    if (!f) return nullptr;
    return fallbacks_.emplace(key, std::move(f)).first->second.get();
}

namespace {
// The next letter of UTF-8 text at `i`, which moves past it; a broken byte reads as itself.
char32_t nextLetter(const std::string& s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE4 >> 4 is 14, so three bytes. E4 B8 AD then starts as 4,
    // becomes 0x138 with the second byte and 0x4E2D with the third.
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    // A sequence cut off by the end of the string yields its lead byte alone. `i` moves on in
    // either case, so a loop over the text ends.
    if (n == 1 || i + static_cast<size_t>(n) > s.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x7F >> n);
    for (int k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(n);
    return c;
}

// Runs hold pointers into this table and are told apart by those addresses, so its rows must live
// as long as the program.
constexpr TextCache::Script kShapedScripts[] = {
    {0x0590, 0x05FF, "Hebr", true},  {0xFB1D, 0xFB4F, "Hebr", true},  {0x0600, 0x06FF, "Arab", true},
    {0x0750, 0x077F, "Arab", true},  {0x08A0, 0x08FF, "Arab", true},  {0xFB50, 0xFDFF, "Arab", true},
    {0xFE70, 0xFEFF, "Arab", true},  {0x0900, 0x097F, "Deva", false}, {0x0980, 0x09FF, "Beng", false},
    {0x0E00, 0x0E7F, "Thai", false},
};

const TextCache::Script* scriptOf(char32_t c) {
    for (const auto& s : kShapedScripts)
        if (c >= s.first && c <= s.last) return &s;
    return nullptr;
}

// One call of SDL_ttf on a run: with the run's script and direction set on its font, which is
// left as it was (no script, left to right) after.
template <class Call> auto shaped(const TextCache::Run& r, Call call) {
    if (r.script) {
        TTF_SetFontScriptName(r.font, r.script->tag);
        TTF_SetFontDirection(r.font, r.script->rightToLeft ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    }
    auto result = call();
    // The font is shared by other runs at this size, so a script left set would shape their text
    // too.
    if (r.script) {
        TTF_SetFontScriptName(r.font, "Zzzz");
        TTF_SetFontDirection(r.font, TTF_DIRECTION_LTR);
    }
    return result;
}
} // namespace

// Cuts the text wherever the font or the script changes. No byte is lost or reordered: the runs'
// texts joined together give the input again. When the main font cannot be opened, letters get a
// null font, which line() treats as failure and lineWidth() as no width.
std::vector<TextCache::Run> TextCache::runs(Face face, int px, const std::string& text) {
    TTF_Font* main = font(face, px);
    std::vector<Run> out;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const char32_t c = nextLetter(text, i);
        // A space between two words of a shaped script stays in their run.
        if (c == ' ' && !out.empty() && out.back().script) {
            out.back().text += ' ';
            continue;
        }
        TTF_Font* f = main;
        // ASCII skips the glyph lookup and stays in the main font.
        if (c > 0x7F && main && !TTF_GlyphIsProvided32(main, c)) {
            const auto& fonts = fallbackFonts();
            for (size_t k = 0; k < fonts.size() && f == main; ++k)
                for (const auto& [first, last] : fonts[k].ranges)
                    if (c >= first && c <= last) {
                        // A fallback that is not available or lacks the glyph leaves `f` at the
                        // main font, so the search goes on to the next one. If none has the
                        // letter, it stays in the main font.
                        if (TTF_Font* fb = fallback(k, px); fb && TTF_GlyphIsProvided32(fb, c)) f = fb;
                        break;
                    }
        }
        const Script* script = scriptOf(c);
        if (out.empty() || out.back().font != f || out.back().script != script) {
            // Spaces after a word written right to left go with what follows, so that they
            // stand between the two rather than at the word's far end.
            std::string spaces;
            // In a Hebrew word, a space and "cd", the space has first joined the Hebrew run; here
            // it moves over, giving the word and then " cd".
            if (!out.empty() && out.back().script && out.back().script->rightToLeft)
                while (!out.back().text.empty() && out.back().text.back() == ' ') {
                    out.back().text.pop_back();
                    spaces += ' ';
                }
            out.push_back({f, std::move(spaces), script});
        }
        out.back().text.append(text, start, i - start);
    }
    return out;
}

// Each text is rendered in its own colour: tinting a texture at every draw takes the slow path
// of a software renderer, and a text seldom changes colour.
const TextCache::Line* TextCache::line(Face face, int px, Color color, const std::string& text,
                                       bool keepCoverage) {
    // The key is written into a kept string: a line already rendered costs no allocation.
    std::string& key = lineKey_;
    // Bold text "Hi" at 24 px in pure red has the key "b24|16711680|Hi". The text comes last, so a
    // '|' inside it cannot be confused with a separator.
    key.assign(1, face == Face::Bold ? 'b' : 'r');
    char digits[16];
    const auto number = [&](unsigned v) {
        key.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
        key += '|';
    };
    number(static_cast<unsigned>(px));
    number(static_cast<unsigned>((color.r << 16) | (color.g << 8) | color.b));
    key += text;
    auto it = lines_.find(key);
    if (it != lines_.end()) {
        it->second.lastUse = frame_;
        return &it->second;
    }
    const SDL_Color ink{color.r, color.g, color.b, 255};
    const std::vector<Run> parts = runs(face, px, text);
    SurfacePtr surf;
    const auto render = [&ink](const Run& r) {
        return shaped(r, [&] { return TTF_RenderUTF8_Blended(r.font, r.text.c_str(), ink); });
    };
    if (parts.size() <= 1) {
        // An empty text has no runs, so it gets one in the main font.
        const Run whole = parts.empty() ? Run{font(face, px), text} : parts.front();
        if (!whole.font) return nullptr;
        surf.reset(render(whole));
    } else { // runs in several fonts or scripts, side by side on one baseline
        std::vector<SurfacePtr> pieces;
        int w = 0, ascent = 0, descent = 0;
        for (const Run& r : parts) {
            if (!r.font) return nullptr;
            pieces.emplace_back(render(r));
            if (!pieces.back()) return nullptr;
            w += pieces.back()->w;
            // Pieces line up by baseline, not by top. With one 28 high with ascent 22 and one 35
            // high with ascent 27, ascent is 27 and descent 8: the surface is 35 high and the
            // first piece sits 5 down.
            ascent = std::max(ascent, TTF_FontAscent(r.font));
            descent = std::max(descent, pieces.back()->h - TTF_FontAscent(r.font));
        }
        surf.reset(SDL_CreateRGBSurfaceWithFormat(0, w, ascent + descent, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!surf) return nullptr;
        // Uncovered pixels are transparent but carry the text's colour, so linear scaling does not
        // mix a dark fringe into the letters' edges.
        SDL_FillRect(surf.get(), nullptr, SDL_MapRGBA(surf->format, color.r, color.g, color.b, 0));
        int x = 0;
        for (size_t k = 0; k < pieces.size(); ++k) {
            // Without blending, the piece's alpha is copied as it is along with its colour.
            SDL_SetSurfaceBlendMode(pieces[k].get(), SDL_BLENDMODE_NONE);
            SDL_Rect at{x, ascent - TTF_FontAscent(parts[k].font), pieces[k]->w, pieces[k]->h};
            SDL_BlitSurface(pieces[k].get(), nullptr, surf.get(), &at);
            x += pieces[k]->w;
        }
    }
    if (!surf) return nullptr;
    Line e;
    e.texture.reset(SDL_CreateTextureFromSurface(r_, surf.get()));
    e.w = surf->w;
    e.h = surf->h;
    e.lastUse = frame_;
    // The flag counts only when a line is rendered; one found in the cache comes back as it was
    // made. If the conversion fails, the line is still usable, with no coverage and no spans.
    if (keepCoverage) e.coverage.reset(SDL_ConvertSurfaceFormat(surf.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (e.coverage) {
        const SDL_Surface& c = *e.coverage;
        e.inked.resize(static_cast<size_t>(c.h));
        for (int y = 0; y < c.h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(c.pixels) + y * c.pitch);
            // Alphas 0, 0, 90, 255, 0 give {2, 4}; a blank row five wide gives {5, 5}.
            int first = 0, end = c.w;
            while (first < end && (row[first] >> 24) == 0) ++first;
            while (end > first && (row[end - 1] >> 24) == 0) --end;
            e.inked[static_cast<size_t>(y)] = {first, end};
        }
    }
    // A line without a texture is not cached, so the next call renders it anew.
    if (!e.texture) return nullptr;
    SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(e.texture.get(), SDL_ScaleModeLinear);
    // Adding further lines does not move this one, as unordered_map keeps its elements in place;
    // the pointer holds until the line is erased.
    return &lines_.emplace(key, std::move(e)).first->second;
}

double TextCache::lineWidth(Face face, double size, const std::string& text) {
    // Fonts open at whole pixel sizes, so the width is measured at the nearest one and scaled at
    // the end. For size 23.4, px is 23, and a measured 115 becomes 115 * 23.4 / 23 = 117. A size
    // of 4 is measured at 6 and scaled by 4/6.
    const int px = std::max(kMinTextPx, static_cast<int>(std::lround(size)));
    widthKey_.assign(1, face == Face::Bold ? 'b' : 'r');
    widthKey_ += std::to_string(px);
    widthKey_ += '|';
    widthKey_ += text;
    auto it = widths_.find(widthKey_);
    if (it == widths_.end()) {
        int total = 0;
        for (const Run& r : runs(face, px, text)) {
            int w = 0, h = 0;
            if (r.font && !r.text.empty())
                shaped(r, [&] { return TTF_SizeUTF8(r.font, r.text.c_str(), &w, &h); });
            total += w;
        }
        it = widths_.emplace(widthKey_, total).first;
    }
    return it->second * (size / px);
}

const std::vector<std::string>& TextCache::layout(std::string_view text, const TextStyle& st, double size) {
    // With no column and no line break there is nothing to measure or look up. The shared
    // `oneLine_` is overwritten by the next such text.
    if (st.wrapWidth <= 0 && text.find('\n') == std::string_view::npos) {
        oneLine_.resize(1);
        oneLine_.front().assign(text);
        return oneLine_;
    }
    // The column enters the key after scaling, in the same pixels as `size`, since that product is
    // what the widths are compared with.
    std::string key = std::to_string(static_cast<int>(st.font.face)) + '|' + std::to_string(size) + '|' +
                      std::to_string(st.wrapWidth * st.scale) + '|' + std::string(text);
    if (const auto it = layouts_.find(key); it != layouts_.end()) return it->second;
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
            // Allowing `pos` to equal the size gives an empty paragraph its one empty line and
            // keeps a trailing space. Leading spaces vanish, because an empty `current` is simply
            // replaced by the next word.
            while (pos <= para.size()) {
                size_t sp = para.find(' ', pos);
                std::string_view word =
                    para.substr(pos, sp == std::string_view::npos ? std::string_view::npos : sp - pos);
                std::string candidate =
                    current.empty() ? std::string(word) : current + " " + std::string(word);
                // With a column of 100, "aaa bbb" at 90 fits and "aaa bbb ccc" at 140 does not, so
                // "aaa bbb" is stored and "ccc" starts the next line. The check for an empty
                // `current` keeps an overlong word from leaving a blank line before it.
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
        // The test comes after the paragraph is stored, so a text ending in a line break gets a
        // last empty line: "a\n" gives "a" and "".
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return layouts_.emplace(std::move(key), std::move(lines)).first->second;
}

} // namespace clutch
