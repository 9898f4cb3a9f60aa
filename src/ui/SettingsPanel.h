// The settings: a gear control at the foot of the leaderboard screen opens a panel over the
// whole screen. The panel takes every touch while it is open, so nothing behind it is pressed:
// a press on one of its controls uses that control, a press outside the panel (or on its close
// control) closes it. It holds sound on or off, reduced motion and the number notation (each
// written to "settings.ini" at once), the player's public id, the game's version and the
// credits.
//
// The rows stand in a column of `kRowStep` px; the two rows under the notation are kept free
// for the save's export and import.
#pragma once

#include "platform/Entity.h"
#include "platform/Services.h"

#include <string>

namespace clutch {

class oSettingsPanel;

// The gear beside the reset control.
class oSettingsGear final : public Entity {
    CLUTCH_ENTITY(oSettingsGear)
  public:
    void create() override;
    void press(double x, double y) override;
};

class oSettingsPanel final : public Entity {
    CLUTCH_ENTITY(oSettingsPanel)
  public:
    static constexpr double kCx = 360, kCy = 620;       // the panel's centre
    static constexpr double kHalfW = 320, kHalfH = 430; // half its picture
    static constexpr double kLeft = kCx - kHalfW, kRight = kCx + kHalfW, kTop = kCy - kHalfH,
                            kBottom = kCy + kHalfH;
    static constexpr double kTitleY = kTop + 48;
    static constexpr double kCloseX = kRight - 52, kCloseY = kTitleY;
    static constexpr double kFirstRowY = kTop + 160, kRowStep = 100;
    static constexpr double kButtonX = kRight - 130; // the rows' buttons, right-aligned in the panel
    // Rows 0..2: sound, reduce motion, notation; rows 3 and 4 are kept for export and import.
    static constexpr int kSoundRow = 0, kMotionRow = 1, kNotationRow = 2, kReservedRows = 2;
    static constexpr double kInfoY = kFirstRowY + (kNotationRow + 1 + kReservedRows) * kRowStep;

    static double rowY(int row) { return kFirstRowY + row * kRowStep; }
    static bool onRowButton(int row, double x, double y);
    static bool onClose(double x, double y);
    static bool inside(double x, double y);

    void create() override;
    ~oSettingsPanel() override;
    void draw(Canvas&) override {} // drawn over everything, tab bar included, by its overlay

    bool isOpen() const { return front_.open; }

  private:
    // What the World sees of the panel: it is drawn last and gets every touch first.
    struct Front final : Overlay {
        oSettingsPanel* panel = nullptr;
        bool open = true;
        bool closing = false; // a touch went down outside: the panel closes when it lifts
        bool active() const override { return open; }
        bool input(const InputEvent& e) override { return panel->input(e); }
        void draw(Canvas& c) override { panel->drawPanel(c); }
    };

    bool input(const InputEvent& e);
    void drawPanel(Canvas& c);
    void toggle(int row);

    Front front_;
};

} // namespace clutch
