#include "ui/TabBar.h"

#include <cmath>

#include "ui/Screens.h"

namespace clutch {

namespace {
constexpr double kBadgeRight = 80; // the badge stands this far right of the tab's x, at its y
constexpr double kMarkerAbove = 2; // the marker's foot, above the tab's bottom edge
} // namespace

void oTabnotification::create() {
    lasting = true;
    setSprite("spr_tabnotification");
}

void oTab::setUp() {
    lasting = true;
    setSprite("spr_tabs");
    subimage = tabPicture();
}

void oTab::press(double, double) {
    if (noti) {
        noti->destroy();
        noti = nullptr;
    }
    if (world().screen() != targetScreen()) world().switchScreen(targetScreen());
}

bool oTab::key(std::string_view name) {
    const Box b = bbox();
    if (name.size() != 1 || b.empty()) return false;
    // The tab's place in the bar, from 1 at the left edge of the screen.
    const int place = static_cast<int>(std::lround(b.left / (b.right - b.left))) + 1;
    if (name[0] != static_cast<char>('0' + place)) return false;
    press(x, y);
    return true;
}

void oTab::draw(Canvas& c) {
    drawSelf(c);
    if (!owns(world().screen())) return;
    const Sprite& marker = world().pictures().get("spr_tabmarker");
    c.sprite(marker, 0, x + sprite->width / 2, y + sprite->height - kMarkerAbove, {});
}

bool oTabUpgrades::owns(int s) const {
    return s == screens::kUpgrades || s == screens::kUpgradesPremium;
}
bool oTabDinos::owns(int s) const {
    return s == screens::kDinos || s == screens::kDinosPrestige || s == screens::kPrestige;
}

void oTabEgg::create() {
    setUp();
    y = world().height() - sprite->height;
    layer += kBarLayers;
    const double w = sprite->width;
    world().create<oTabUpgrades>(x + 1 * w, y, layer);
    world().create<oTabDinos>(x + 2 * w, y, layer);
    world().create<oTabAchievements>(x + 3 * w, y, layer);
    world().create<oTabLeaderboard>(x + 4 * w, y, layer);
}

int oTabEgg::targetScreen() const {
    return screens::kEgg;
}
int oTabUpgrades::targetScreen() const {
    return screens::kUpgrades;
}
int oTabDinos::targetScreen() const {
    return screens::kDinos;
}
int oTabAchievements::targetScreen() const {
    return screens::kAchievements;
}
int oTabLeaderboard::targetScreen() const {
    return screens::kLeaderboard;
}

void requestBadge(oTab* tab) {
    if (!tab || tab->noti) return;
    tab->noti = &tab->world().create<oTabnotification>(tab->x + kBadgeRight, tab->y, tab->layer + 1);
}

void ensureTabBar(World& w) {
    if (!w.find<oTabEgg>()) w.create<oTabEgg>(0, 0, 0);
}

} // namespace clutch
