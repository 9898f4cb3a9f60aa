// The achievements screen's controller: the wall of the 40 achievements, 4 rows of 10 read
// left to right and top to bottom, and the panel below it with the selected one's picture,
// title, description and progress. It works from its own copy of the achievement table, read
// once when the screen opens, so progress made while the screen is shown appears on the next
// visit. Opening the screen also reports the egg presses and the eggs hatched to the score
// server.
#pragma once

#include "achievements/Achievements.h"
#include "platform/Entity.h"

#include <string>

namespace clutch {

class oAchievementsMain final : public Entity {
    CLUTCH_ENTITY(oAchievementsMain)
  public:
    static constexpr int kColumns = 10;
    static constexpr int kRows = kAchievementCount / kColumns;
    static constexpr double kIconScale = 0.875; // ten 76 px frames would not fit across the screen
    static constexpr double kColumnPitch = 70;
    static constexpr double kRowPitch = 140;
    static constexpr double kPanelTop = 806; // the panel stands just above the tab bar
    static constexpr const char* kNoRequirement = "xxxx";

    AchievementTable table; // the copy read at the opening
    int selected = 0;       // the achievement the panel shows
    bool refresh = false;   // the panel is to be worked out again on the next step

    // The panel's contents.
    double panelstate = kLocked;
    std::string paneltitle, paneldesc;
    double counter = 0; // the group counter of the last unlocked one shown; a locked one leaves it
    std::string requirement = kNoRequirement;
    std::string requirementShort = kNoRequirement; // in the short form, for a panel too narrow for it

    void create() override;
    void step() override;
    void draw(Canvas& c) override;

    void select(int index);

    // The centre of the icon in row r and column c of the wall.
    static double columnX(int c);
    static double rowY(int r);

  private:
    void refreshPanel();
};

} // namespace clutch
