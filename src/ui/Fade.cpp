/*
 * Copies an entity's look onto a new picture ten layers ahead, whose opacity drops by 1/15 a step
 * until it destroys itself.
 */
#include "ui/Fade.h"

#include "platform/Stage.h"

namespace clutch {

namespace {
constexpr int kLayersInFront = 10;
}

void Fade::step() {
    alpha -= 1.0 / kSteps;
    if (alpha <= 0) destroy();
}

Fade& fadeOf(const Entity& e) {
    auto& f = e.world().create<Fade>(e.x, e.y, e.layer + kLayersInFront);
    f.sprite = e.sprite;
    f.subimage = e.subimage;
    f.xscale = e.xscale;
    f.yscale = e.yscale;
    f.angle = e.angle;
    return f;
}

} // namespace clutch
