// SDL_ttf text for the SDL canvas: the two font faces opened at each size asked for, every line
// rendered once per face, size, colour and string, and wrapped text laid out once per text,
// face, size and column. Lines not drawn for a while are dropped when the cache grows large.
//
// Letters the two faces lack (a name in Chinese, Arabic, Hindi...) come from a fallback font
// for their script (`kFallbackFonts`): a line is rendered in runs, each in the first font that
// has its letters. Where the fallback files are is the locator's business: Debian's font
// folder on the desktop; in a browser, the page fetches a file the first time a text needs it
// (the locator says not yet) and the lines are rendered again once it has come. A run in a
// script whose letters join or combine (Arabic, Hebrew, the Indic scripts, Thai) is shaped in
// that script and its direction where SDL_ttf has HarfBuzz (Debian's does); elsewhere its
// letters stand one by one, left to right. Runs stand left to right in the order written.
#pragma once

#include "platform/Canvas.h"
#include "platform/Result.h"
#include "platform/SdlHandles.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace clutch {

struct InkedSpan {
    int first = 0, end = 0;
};

class TextCache {
  public:
    // A script whose words are shaped as a whole: its letters join or combine, and some are
    // written right to left.
    struct Script {
        char32_t first, last;
        const char* tag; // ISO 15924
        bool rightToLeft;
    };
    // A line cut into runs, each of one font and script.
    struct Run {
        TTF_Font* font;
        std::string text;
        const Script* script = nullptr; // none: letter by letter, left to right
    };

    // One rendered line of text.
    struct Line {
        TexturePtr texture;
        SurfacePtr coverage; // ARGB8888, kept for drawing straight into a target surface
        // For each row of `coverage`, its first inked column and one past its last (equal: none).
        std::vector<InkedSpan> inked;
        int w = 0, h = 0;
        std::uint64_t lastUse = 0;
    };

    // Text is never rendered smaller than this.
    static constexpr int kMinTextPx = 6;

    // A fallback font: its file (under Debian's font folder) and the letters it is asked for.
    struct FallbackFont {
        const char* file;
        std::vector<std::pair<char32_t, char32_t>> ranges;
    };
    static const std::vector<FallbackFont>& fallbackFonts();
    // Where a fallback file is, by its `file`: a path, or nothing (not here, or not yet).
    using Locator = std::function<std::optional<std::filesystem::path>(const std::string& file)>;
    static std::optional<std::filesystem::path> debianFont(const std::string& file);
    void setLocator(Locator locator) { locator_ = std::move(locator); }
    // A fallback file has come: the lines are rendered again.
    void forgetLines() {
        lines_.clear();
        layouts_.clear();
        widths_.clear();
    }

    TextCache(SDL_Renderer* renderer, std::filesystem::path fontDir);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    // Starts SDL_ttf and opens both faces; fails when one is missing.
    Status open();
    // Drops lines not drawn for a while, once there are many.
    void beginFrame(std::uint64_t frame);

    // The line rendered at `px` pixels in its own colour, with its coverage kept when
    // `keepCoverage`; null when it cannot be rendered.
    const Line* line(Face face, int px, Color color, const std::string& text, bool keepCoverage);
    // The lines of a text as wrapped at the style's column (scaled) for a font of `size` px;
    // good until the next call.
    const std::vector<std::string>& layout(std::string_view text, const TextStyle& style, double size);
    // The width of one line at `size` px.
    double lineWidth(Face face, double size, const std::string& text);

  private:
    // Closes the fonts' library last, after every font (declared first, so destroyed last).
    struct TtfLibrary {
        bool started = false;
        ~TtfLibrary();
    };
    TTF_Font* font(Face face, int px);
    TTF_Font* fallback(std::size_t index, int px);
    std::vector<Run> runs(Face face, int px, const std::string& text);

    TtfLibrary ttf_;
    SDL_Renderer* r_;
    std::filesystem::path fontDir_;
    std::uint64_t frame_ = 0;
    std::map<std::pair<int, int>, FontPtr> fonts_;
    Locator locator_ = &TextCache::debianFont;
    std::map<std::pair<std::size_t, int>, FontPtr> fallbacks_;
    std::unordered_map<std::string, Line> lines_;
    std::unordered_map<std::string, std::vector<std::string>> layouts_;
    // Line widths in rendered pixels, by face, size and text: a screen measures the same
    // texts every frame to lay them out.
    std::unordered_map<std::string, int> widths_;
    std::string widthKey_;             // reused, so that a width already known costs no allocation
    std::string lineKey_;              // the same for a line already rendered
    std::vector<std::string> oneLine_; // a text of one line, as laid out
};

} // namespace clutch
