/*
 * Arms step timers, keeping each count, the step that set it and its armed_ bit in agreement, and
 * places and draws the entity's picture.
 */
#include "platform/Entity.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"

#include <algorithm>
#include <cmath>

namespace clutch {

void Entity::setTimer(int n, double steps) {
    const double s = std::round(steps);
    // Rounding comes first: 0.4 becomes 0 and disarms, 2.5 gives 3. The cap keeps the cast within
    // int.
    timers_[n] = s >= 1 ? static_cast<int>(std::min(s, 2.0e9)) : -1;
    armedAt_[n] = world_ ? world_->stepRunning() : -1;
    if (timers_[n] > 0)
        armed_ |= 1u << n;
    else
        armed_ &= ~(1u << n);
}

void Entity::setSprite(std::string_view pictureName) {
    sprite = &world().pictures().get(pictureName);
}

Box Entity::bbox() const {
    if (!sprite) return {};
    const double l = x - sprite->originX * xscale;
    const double r = x + (sprite->width - sprite->originX) * xscale;
    const double t = y - sprite->originY * yscale;
    const double b = y + (sprite->height - sprite->originY) * yscale;
    // A negative scale swaps the edges: x 100, width 40, origin 10 and xscale -1 give 110 and 70,
    // sorted here.
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

void Entity::drawSelf(Canvas& c) const {
    if (!sprite || !visible || alpha <= 0) return;
    c.sprite(*sprite, subimage, x, y, SpriteStyle{xscale, yscale, angle, color, alpha});
}

} // namespace clutch
