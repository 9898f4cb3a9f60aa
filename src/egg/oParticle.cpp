/*
 * deathparticle() cuts the current sub-image into a grid and gives each cell its own oParticle,
 * with a source rectangle, heading, speed and lifetime. From then on a fragment depends on nothing
 * but its own fields, so the entity that burst may change its look or go away at once. The rolls
 * come from looks(), and nothing here touches game state.
 */
#include "egg/oParticle.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Random.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fade.h"

#include <algorithm>
#include <cmath>

namespace clutch {

namespace {
constexpr int kLayersInFront = 10;
constexpr int kMinLife = 20, kLifeSpread = 20; // 20 to 40 steps
constexpr double kSpeedDivisor = 25, kSpeedOffset = 1, kSpeedJitter = 3;
constexpr int kDirectionSpread = 5, kDirectionOffset = 2; // -2 to +3 degrees
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
} // namespace

void oParticle::step() {
    // Lifetime starts at 0, so a fragment whose maker sets none is gone on its first step.
    if (--lifetime <= 0) destroy();
}

void oParticle::draw(Canvas& c) {
    if (sprite) c.spritePart(*sprite, subimage, left, top, pieceW, pieceH, x, y, 1);
}

int deathparticle(Entity& e) {
    Stage& w = e.world();
    if (!e.sprite || !w.drawing()) return 0;
    if (PlayerSettings::of(w).reducemotion) { // no pieces flying about: the picture fades where it stood
        fadeOf(e);
        return 0;
    }
    const double W = e.sprite->width, H = e.sprite->height;
    int made = 0;
    // A picture 20 px wide gives columns at 0, 8 and 16, the last one only 4 px wide.
    for (double i = 0; i < W; i += oParticle::kPiece) {
        for (double j = 0; j < H; j += oParticle::kPiece) {
            // The entity's position is taken as the picture's centre, and the grid is laid out at
            // the picture's own size, whatever the entity's scale.
            const double fx = e.x - W / 2 + i, fy = e.y - H / 2 + j;
            auto& p = w.create<oParticle>(fx, fy, e.layer + kLayersInFront);
            p.sprite = e.sprite;
            p.subimage = e.subimage;
            p.left = i;
            p.top = j;
            p.pieceW = std::min(oParticle::kPiece, W - i); // never reach into the next sub-image
            p.pieceH = std::min(oParticle::kPiece, H - j);
            const double dx = fx - e.x, dy = fy - e.y;
            const double toward = std::atan2(-dy, dx) * kRadToDeg; // y grows downward, angles upward
            p.direction = toward + static_cast<double>(w.looks().whole(kDirectionSpread) - kDirectionOffset);
            // Outer fragments fly faster: one 100 px from the centre gets 100 / 25 - 1 = 3, plus a
            // jitter of 0 to 3.
            p.speed = std::hypot(dx, dy) / kSpeedDivisor - kSpeedOffset + w.looks().real(0, kSpeedJitter);
            p.lifetime = kMinLife + static_cast<int>(w.looks().whole(kLifeSpread));
            ++made;
        }
    }
    return made;
}

} // namespace clutch
