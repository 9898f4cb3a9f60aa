/*
 * Appends one DrawCall per drawing call to a list, in drawing order, and answers a test's
 * questions by scanning it. Texts and picture names share one field, so the searches tell them
 * apart by kind. Calls pile up until clear is called.
 */
#include "platform/RecordingCanvas.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"

#include <algorithm>

namespace clutch {

void RecordingCanvas::sprite(const Sprite& s, int sub, double x, double y, const SpriteStyle& st) {
    DrawCall c{DrawCall::Kind::Sprite, s.name, sub, x, y, st.xscale, st.yscale, st.angle, st.alpha, st.tint};
    calls.push_back(c);
}

void RecordingCanvas::spriteCorners(const Sprite& s, int sub, double x, double y, double xs, double ys,
                                    const Color corners[4], double alpha) {
    DrawCall c{DrawCall::Kind::Corners, s.name, sub, x, y, xs, ys, 0, alpha};
    std::copy(corners, corners + 4, c.corners);
    calls.push_back(c);
}

// The cut-out's bounds within the picture are not recorded, only where it was placed.
void RecordingCanvas::spritePart(const Sprite& s, int sub, double, double, double, double, double x, double y,
                                 double alpha) {
    calls.push_back(DrawCall{DrawCall::Kind::Part, s.name, sub, x, y, 1, 1, 0, alpha});
}

void RecordingCanvas::text(std::string_view t, double x, double y, const TextStyle& st) {
    DrawCall c{
        DrawCall::Kind::Text, std::string(t), 0, x, y, st.scale, st.scale, st.angle, st.alpha, st.color};
    c.text = st;
    calls.push_back(c);
}

// Only the first corner is kept, so a test cannot ask how large the rectangle was.
void RecordingCanvas::rect(double x1, double y1, double, double, Color color, double alpha) {
    calls.push_back(DrawCall{DrawCall::Kind::Rect, "", 0, x1, y1, 1, 1, 0, alpha, color});
}

void RecordingCanvas::gradient(double x1, double y1, double, double, Color top, Color) {
    calls.push_back(DrawCall{DrawCall::Kind::Gradient, "", 0, x1, y1, 1, 1, 0, 1, top});
}

TextSize RecordingCanvas::measure(std::string_view t, const TextStyle& st) {
    // Counts bytes, not letters, so a UTF-8 letter of two bytes counts twice. At size 10 and scale
    // 2, "1-1" measures 0.6 * 10 * 2 * 3 = 36 wide and 24 high.
    return {0.6 * st.font.size * st.scale * static_cast<double>(t.size()), 1.2 * st.font.size * st.scale};
}

std::vector<std::string> RecordingCanvas::texts() const {
    std::vector<std::string> out;
    for (const auto& c : calls)
        if (c.kind == DrawCall::Kind::Text) out.push_back(c.what);
    return out;
}

// Gives the first match. The pointer leads into the vector of calls, so further drawing or clear
// can leave it dangling.
const DrawCall* RecordingCanvas::findText(std::string_view t) const {
    for (const auto& c : calls)
        if (c.kind == DrawCall::Kind::Text && c.what == t) return &c;
    return nullptr;
}

bool RecordingCanvas::hasText(std::string_view t) const {
    return findText(t) != nullptr;
}

int RecordingCanvas::countSprite(std::string_view name) const {
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const DrawCall& c) {
        return c.kind != DrawCall::Kind::Text && c.what == name;
    }));
}

const DrawCall* RecordingCanvas::findSprite(std::string_view name, int sub) const {
    // A negative sub matches whichever sub-image was drawn.
    for (const auto& c : calls)
        if (c.kind != DrawCall::Kind::Text && c.what == name && (sub < 0 || c.sub == sub)) return &c;
    return nullptr;
}

} // namespace clutch
