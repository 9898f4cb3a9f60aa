// A canvas that draws nothing and remembers every call, so that tests can ask what a screen
// shows ("1-1", "Hidden", which picture in which sub-image) without looking at pixels.
#pragma once

#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace clutch {

struct DrawCall {
    enum class Kind { Sprite, Corners, Part, Text, Rect, Gradient } kind;
    std::string what; // picture name or text
    int sub = 0;
    double x = 0, y = 0;
    double xscale = 1, yscale = 1, angle = 0, alpha = 1;
    Color color{};
    Color corners[4]{};
    TextStyle text{};
};

class RecordingCanvas final : public Canvas {
  public:
    void sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& style) override;
    void spriteCorners(const Sprite& s, int sub, double x, double y, double xscale, double yscale,
                       const Color corners[4], double alpha) override;
    void spritePart(const Sprite& s, int sub, double left, double top, double w, double h, double x, double y,
                    double alpha) override;
    void text(std::string_view text, double x, double y, const TextStyle& style) override;
    void rect(double x1, double y1, double x2, double y2, Color color, double alpha) override;
    void gradient(double x1, double y1, double x2, double y2, Color top, Color bottom) override;
    // A rough measure (0.6 of the size per letter) that is good enough for layout tests.
    TextSize measure(std::string_view text, const TextStyle& style) override;

    void clear() { calls.clear(); }
    // Every text drawn, in drawing order.
    std::vector<std::string> texts() const;
    bool hasText(std::string_view t) const;
    const DrawCall* findText(std::string_view t) const;
    int countSprite(std::string_view name) const;
    const DrawCall* findSprite(std::string_view name, int sub = -1) const;

    std::vector<DrawCall> calls;
};

} // namespace clutch
