// The tab bar along the bottom edge: five tabs that switch between the egg, upgrades, dinos,
// achievements and leaderboard screens, each with its own picture. The egg tab builds the
// whole bar when it is created. The bar and its notification badges outlive screen changes,
// so a badge stays until its tab is pressed, whatever screen the player was on. The keys 1 to
// 5 press the tabs, counted from the left.
#pragma once

#include "platform/Entity.h"
#include "platform/World.h"

namespace clutch {

class oTabnotification final : public Entity {
    CLUTCH_ENTITY(oTabnotification)
  public:
    void create() override;
};

// What every tab does; each tab names its picture and its screen.
class oTab : public Entity {
  public:
    oTabnotification* noti = nullptr; // the badge beside the tab, or none

    void press(double x, double y) override;
    // The keys 1 to 5 press the tabs from left to right.
    bool key(std::string_view name) override;
    Box shieldArea() const override { return bbox(); } // nothing under the bar is pressed
    // The tab of the screen on show carries a marker under its picture.
    void draw(Canvas& c) override;
    virtual int targetScreen() const = 0;
    virtual int tabPicture() const = 0;
    // Whether the screen belongs to this tab (the shop's two lists, the dinosaurs' three screens).
    virtual bool owns(int screen) const { return screen == targetScreen(); }

  protected:
    void setUp(); // picture, sub-image, lasting
};

class oTabEgg final : public oTab {
    CLUTCH_ENTITY(oTabEgg)
  public:
    static constexpr int kBarLayers = 30; // the bar draws over the screen's content
    void create() override;
    int targetScreen() const override;
    int tabPicture() const override { return 1; }
};

class oTabUpgrades final : public oTab {
    CLUTCH_ENTITY(oTabUpgrades)
  public:
    void create() override { setUp(); }
    int targetScreen() const override;
    int tabPicture() const override { return 2; }
    bool owns(int screen) const override;
};

class oTabDinos final : public oTab {
    CLUTCH_ENTITY(oTabDinos)
  public:
    void create() override { setUp(); }
    int targetScreen() const override;
    int tabPicture() const override { return 0; }
    bool owns(int screen) const override;
};

class oTabAchievements final : public oTab {
    CLUTCH_ENTITY(oTabAchievements)
  public:
    void create() override { setUp(); }
    int targetScreen() const override;
    int tabPicture() const override { return 3; }
};

class oTabLeaderboard final : public oTab {
    CLUTCH_ENTITY(oTabLeaderboard)
  public:
    void create() override { setUp(); }
    int targetScreen() const override;
    int tabPicture() const override { return 4; }
};

// Puts a badge beside the tab if it has none; does nothing while no tab bar exists.
void requestBadge(oTab* tab);

template <class Tab> void requestBadge(World& w) {
    requestBadge(w.find<Tab>());
}

// The tab bar, created once per run on the first screen that shows it.
void ensureTabBar(World& w);

} // namespace clutch
