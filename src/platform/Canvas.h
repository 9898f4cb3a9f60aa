// The drawing seam. Entities draw through a Canvas: pictures (whole, as an 8 x 8 piece, or
// with four blended corner colours), text, and plain rectangles. SdlCanvas draws with SDL2;
// RecordingCanvas keeps the calls so that tests can assert what a screen shows.
#pragma once

#include "platform/Color.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace clutch {

struct Sprite;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// A font: which face, at which pixel size.
enum class Face { Bold, Regular };
struct Font {
    Face face = Face::Bold;
    int size = 24;
    friend bool operator==(const Font&, const Font&) = default;
};

struct SpriteStyle {
    double xscale = 1, yscale = 1;
    double angle = 0; // degrees, counter-clockwise
    Color tint{};     // multiplies the picture's colours; black gives a silhouette
    double alpha = 1; // above 1 draws opaque, 0 or below draws nothing
};

struct TextStyle {
    Font font{};
    Color color{0, 0, 0, 255};
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Top;
    double scale = 1;
    double angle = 0;
    double alpha = 1;
    double wrapWidth = 0;  // 0: no wrapping
    double lineHeight = 0; // distance between wrapped lines; 0: the font's own
};

struct TextSize {
    double width = 0, height = 0;
};

class Canvas;

// A borrowed drawing function, called while the call that takes it lasts (no copy, no
// allocation).
class DrawFn {
  public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, DrawFn>>>
    DrawFn(F&& f) // NOLINT(google-explicit-constructor): a lambda at the call
        : fn_(static_cast<const void*>(&f)),
          call_([](const void* fn, Canvas& c) { (*static_cast<const std::remove_reference_t<F>*>(fn))(c); }) {
    }
    void operator()(Canvas& c) const { call_(fn_, c); }

  private:
    const void* fn_;
    void (*call_)(const void*, Canvas&);
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    virtual void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& style) = 0;
    // Corner tints in the order top-left, top-right, bottom-right, bottom-left, blended across.
    virtual void spriteCorners(const Sprite& s, int sub, double x, double y, double xscale, double yscale,
                               const Color corners[4], double alpha) = 0;
    // The piece of a picture whose top-left corner is (left, top) within it, drawn unscaled
    // and unturned with its own top-left corner at (x, y).
    virtual void spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x,
                            double y, double alpha) = 0;
    // Several sub-images of one picture stacked at one place, first at the back (a card's face
    // and the frame over it). A canvas may draw them as one.
    virtual void spriteLayers(const Sprite& s, std::initializer_list<int> subs, double x, double y,
                              const SpriteStyle& style) {
        for (int sub : subs) sprite(s, sub, x, y, style);
    }
    virtual void text(std::string_view text, double x, double y, const TextStyle& style) = 0;
    virtual void rect(double x1, double y1, double x2, double y2, Color color, double alpha) = 0;
    // A rectangle shaded from one colour at its top to another at its bottom.
    virtual void gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) = 0;
    virtual TextSize measure(std::string_view text, const TextStyle& style) = 0;
    // Draws a group that mostly looks the same from frame to frame (a panel and its texts),
    // all of it inside the box (x1, y1)-(x2, y2). A canvas may keep the pixels the group left
    // in its box and put them back instead of drawing it again, as long as the group makes
    // the same calls over the same pixels as the last time; what the group draws outside its
    // box may then be cut off.
    virtual void steadyGroup(double x1, double y1, double x2, double y2, DrawFn draw) {
        (void)x1, (void)y1, (void)x2, (void)y2;
        draw(*this);
    }
};

// Opacities may be set past either end: above 1 draws opaque, 0 or below draws nothing.
inline double clampAlpha(double a) {
    return a > 1 ? 1 : (a < 0 ? 0 : a);
}

} // namespace clutch
