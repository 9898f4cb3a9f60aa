// The tab bar along the bottom edge: five tabs that switch between the egg, upgrades, dinos,
// achievements and leaderboard screens, each with its own picture. One table (TabBar.cpp)
// gives the bar's order, each tab's face and its screen; the egg tab, first, builds the
// whole bar from it when it is created. The bar and its notification badges outlive screen changes,
// so a badge stays until its tab is pressed, whatever screen the player was on. The keys 1 to
// 5 press the tabs in the bar's order.
#pragma once

#include "platform/Entity.h"
#include "platform/Stage.h"

namespace clutch {

class oTabnotification final : public Entity {
    CLUTCH_ENTITY(oTabnotification)
  public:
    void create() override;
};

struct TabRow;

// What every tab does; the tab table gives each its picture and its screen.
class oTab : public Entity {
  public:
    oTabnotification* noti = nullptr; // the badge beside the tab, or none

    void press(double x, double y) override;
    // The keys 1 to 5 press the tabs in the bar's order.
    bool key(std::string_view name) override;
    Box shieldArea() const override { return bbox(); } // nothing under the bar is pressed
    // The tab of the screen on show carries a marker under its picture.
    void draw(Canvas& c) override;
    int targetScreen() const;
    int tabPicture() const; // the face of spr_tabs it shows
    // Whether the screen belongs to this tab (the shop's two lists, the dinosaurs' three screens).
    virtual bool owns(int screen) const { return screen == targetScreen(); }

  protected:
    void setUp(); // picture, sub-image, lasting

  private:
    const TabRow& row() const; // this tab's row of the tab table
};

class oTabEgg final : public oTab {
    CLUTCH_ENTITY(oTabEgg)
  public:
    static constexpr int kBarLayers = 30; // the bar draws over the screen's content
    void create() override;
};

class oTabUpgrades final : public oTab {
    CLUTCH_ENTITY(oTabUpgrades)
  public:
    void create() override { setUp(); }
    bool owns(int screen) const override;
};

class oTabDinos final : public oTab {
    CLUTCH_ENTITY(oTabDinos)
  public:
    void create() override { setUp(); }
    bool owns(int screen) const override;
};

class oTabAchievements final : public oTab {
    CLUTCH_ENTITY(oTabAchievements)
  public:
    void create() override { setUp(); }
};

class oTabLeaderboard final : public oTab {
    CLUTCH_ENTITY(oTabLeaderboard)
  public:
    void create() override { setUp(); }
};

// Puts a badge beside the tab if it has none; does nothing while no tab bar exists.
void requestBadge(oTab* tab);

template <class Tab> void requestBadge(Stage& w) {
    requestBadge(w.find<Tab>());
}

// The tab bar, created once per run on the first screen that shows it.
void ensureTabBar(Stage& w);

} // namespace clutch
