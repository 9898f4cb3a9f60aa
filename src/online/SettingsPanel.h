// The settings: a gear control at the foot of the leaderboard screen opens a panel over the
// whole screen. The panel takes every touch while it is open, so nothing behind it is pressed:
// a press on one of its controls uses that control, a press outside the panel (or on its close
// control) closes it, and so does the Escape key. It holds sound on or off (with vibration on
// or off beside it, where the device vibrates), reduced motion and the number notation (each
// written to "settings.ini" at once), "Show hints again" (the first-time hints are forgotten and
// come back at their moments), the save's export and import, the player's public id, the game's
// version and the credits.
//
// Export puts the save's text on the clipboard and writes it to a file in the data folder (in a
// browser: offers it as a download), and says where. Import reads the clipboard (in a browser:
// opens a file picker and reads the clipboard, whichever answers) and checks the text as the
// command line does: a text the game refuses shows why and changes nothing; an accepted one
// arms the control, and a second tap within three seconds backs up the current files, replaces
// them and starts the game over from them.
//
// "Delete online account" asks for a second tap within three seconds, then asks the score server
// to delete the player's row. Once the server answers that it did, the game forgets its player
// id and plays on offline: no new account is made until the player taps "Create" on that row.
// Any other answer (none, or a server too old to know the request) changes nothing and says so.
//
// The rows stand in a column of `kRowStep` px; the line under the last row tells what the
// export, the import or the deletion did.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"
#include "platform/Services.h"
#include "state/SaveKeys.h"

#include <optional>
#include <string>
#include <vector>

namespace clutch {

class SettingsPanel;

// The gear beside the reset control.
class SettingsGear final : public Entity {
    CLUTCH_ENTITY(SettingsGear)
  public:
    void create() override;
    void press(double x, double y) override;
    // What the panel it opens checks an import against besides the save keys' own bounds.
    void checkImportsAgainst(std::vector<ElementBound> bounds) { importBounds_ = std::move(bounds); }

  private:
    std::vector<ElementBound> importBounds_;
};

class SettingsPanel final : public Entity {
    CLUTCH_ENTITY(SettingsPanel)
  public:
    static constexpr double kCx = 360, kCy = 620;       // the panel's centre
    static constexpr double kHalfW = 320, kHalfH = 430; // half its picture
    static constexpr double kLeft = kCx - kHalfW, kRight = kCx + kHalfW, kTop = kCy - kHalfH,
                            kBottom = kCy + kHalfH;
    static constexpr double kTitleY = kTop + 48;
    static constexpr double kCloseX = kRight - 52, kCloseY = kTitleY;
    static constexpr double kFirstRowY = kTop + 160, kRowStep = 68;
    static constexpr double kButtonX = kRight - 130; // the rows' buttons, right-aligned in the panel
    static constexpr int kSoundRow = 0, kMotionRow = 1, kNotationRow = 2, kHintsRow = 3, kExportRow = 4,
                         kImportRow = 5;
    // Shown under the sound row where the device vibrates; the rows then stand closer.
    static constexpr int kVibrationRow = 6;
    static constexpr int kAccountRow = 7; // the last row: "Delete online account"
    static constexpr double kCloserRowStep = 60;
    static constexpr double kStatusBelow = 30; // the line under the last row
    static constexpr double kInfoY = kTop + 680;
    static constexpr int kArmedTimer = 0, kArmedSteps = 180;
    static constexpr int kDeleteArmedTimer = 1;

    // Where a row stands without the vibration row; slotY() where it stands on this panel.
    static double rowY(int row) {
        return kFirstRowY + (row == kAccountRow ? kImportRow + 1 : row) * kRowStep;
    }
    double slotY(int row) const;
    bool hasVibrationRow() const { return vibration_; }
    bool onRowButton(int row, double x, double y) const;
    static bool onClose(double x, double y);
    static bool inside(double x, double y);

    void create() override;
    ~SettingsPanel() override;
    void draw(Canvas&) override {} // drawn over everything, tab bar included, by its overlay

    void step() override; // the answers of a clipboard or file picker that came later
    void timer(int n) override;

    void httpReply(const HttpReply& r) override; // the server's answer to a deletion

    // The bounds an import is checked against besides the save keys' own (the upgrades' maxima,
    // which the room that sells them gives).
    void checkImportsAgainst(std::vector<ElementBound> bounds) { importBounds_ = std::move(bounds); }

    bool isOpen() const { return front_.open; }
    bool importArmed() const { return armedText_.has_value(); }
    bool deleteArmed() const { return deleteArmed_; }
    const std::string& status() const { return status_; }

  private:
    // What the World sees of the panel: it is drawn last and gets every touch first.
    struct Front final : Overlay {
        SettingsPanel* panel = nullptr;
        bool open = true;
        bool closing = false; // a touch went down outside: the panel closes when it lifts
        bool active() const override { return open; }
        bool input(const InputEvent& e) override { return panel->input(e); }
        void draw(Canvas& c) override { panel->drawPanel(c); }
    };

    bool input(const InputEvent& e);
    void drawPanel(Canvas& c);
    void toggle(int row);
    void showHintsAgain();
    void exportSave();
    void importSave();
    void offer(const std::string& text); // a text to import: checked, and armed when it is a save
    void account();                      // the account row's button: delete (twice) or create
    void say(std::string line, bool trouble);

    Front front_;
    std::optional<std::string> armedText_; // the checked text a second tap imports
    std::vector<ElementBound> importBounds_;
    std::string status_;
    std::string exportedTo_;          // where the last export was written, while its line shows
    bool trouble_ = false;            // the line tells of a refusal or a failure
    bool vibration_ = false;          // the device vibrates: the panel has its row
    bool deleteArmed_ = false;        // a second tap on the account row deletes
    RequestId deletion_ = kNoRequest; // the deletion sent, until its answer
};

} // namespace clutch
