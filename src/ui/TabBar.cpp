/*
 * Builds the row of tabs from one table and handles their presses, keys and badges. Creating the
 * egg tab creates the others beside it, so ensureTabBar only has to look for that one. Each tab
 * finds its row by entity name and takes its picture and screen from it. A badge is held through
 * `noti`, which requestBadge sets and a press clears.
 */
#include "ui/TabBar.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "ui/Screens.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace clutch {

namespace {
constexpr double kBadgeRight = 80; // the badge stands this far right of the tab's x, at its y
constexpr double kMarkerAbove = 2; // the marker's foot, above the tab's bottom edge

template <class Tab> void makeTab(Stage& w, double x, double y, int layer) {
    w.create<Tab>(x, y, layer);
}
} // namespace

struct TabRow {
    std::string_view name; // the tab's entity
    int picture;           // its face in spr_tabs
    int screen;            // the screen a press opens
    void (*make)(Stage& w, double x, double y, int layer);
};

// The bar, left to right, one tab's width apart.
// clang-format off
constexpr TabRow kTabs[] = {
    // tab,                 face, screen
    {oTabEgg::kName,          1, screens::kEgg,          &makeTab<oTabEgg>},
    {oTabUpgrades::kName,     2, screens::kUpgrades,     &makeTab<oTabUpgrades>},
    {oTabDinos::kName,        0, screens::kDinos,        &makeTab<oTabDinos>},
    {oTabAchievements::kName, 3, screens::kAchievements, &makeTab<oTabAchievements>},
    {oTabLeaderboard::kName,  4, screens::kLeaderboard,  &makeTab<oTabLeaderboard>},
};
// clang-format on
static_assert(kTabs[0].name == std::string_view(oTabEgg::kName),
              "the egg tab comes first: it builds the bar");

const TabRow& oTab::row() const {
    for (const TabRow& r : kTabs)
        if (r.name == name()) return r;
    // Reached when a tab class has no row; setUp() needs the row for the picture, so such a tab
    // already fails there.
    throw std::logic_error(std::string("no row in the tab table for ") + name());
}
int oTab::targetScreen() const {
    return row().screen;
}
int oTab::tabPicture() const {
    return row().picture;
}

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
        // Cleared so that requestBadge, which skips a tab that still has a badge, can add a new
        // one later.
        noti = nullptr;
    }
    // Compares with the tab's own screen, not owns(), so a press while kUpgradesPremium shows
    // leads back to kUpgrades.
    if (world().screen() != targetScreen()) world().switchScreen(targetScreen());
}

bool oTab::key(std::string_view name) {
    // The tab's place in the bar, from 1 at the left.
    const auto place = std::distance(std::begin(kTabs), &row()) + 1;
    // The third tab answers only to "3"; a single digit is enough for up to nine tabs.
    if (name.size() != 1 || name[0] != static_cast<char>('0' + place)) return false;
    press(x, y);
    return true;
}

void oTab::draw(Canvas& screen) {
    const Box box = bbox();
    screen.steadyGroup(box.left, box.top, box.right, box.bottom, [this](Canvas& c) {
        drawSelf(c);
        if (!owns(world().screen())) return;
        const Sprite& marker = world().pictures().get("spr_tabmarker");
        c.sprite(marker, 0, x + sprite->width / 2, y + sprite->height - kMarkerAbove, {});
    });
}

bool oTabUpgrades::owns(int s) const {
    return s == screens::kUpgrades || s == screens::kUpgradesPremium;
}
bool oTabDinos::owns(int s) const {
    return s == screens::kDinos || s == screens::kDinosPrestige || s == screens::kPrestige;
}

void oTabEgg::create() {
    setUp();
    // Needs the sprite from setUp(): y is the tab's top edge, so its foot meets the world's
    // bottom.
    y = world().height() - sprite->height;
    layer += kBarLayers;
    // Starts at 1 because this tab is row 0 itself; making that row here would build bars without
    // end. The others get the layer raised above.
    for (std::size_t i = 1; i < std::size(kTabs); ++i)
        kTabs[i].make(world(), x + static_cast<double>(i) * sprite->width, y, layer);
}

void requestBadge(oTab* tab) {
    if (!tab || tab->noti) return;
    tab->noti = &tab->world().create<oTabnotification>(tab->x + kBadgeRight, tab->y, tab->layer + 1);
}

void ensureTabBar(Stage& w) {
    if (!w.find<oTabEgg>()) w.create<oTabEgg>(0, 0, 0);
}

} // namespace clutch
