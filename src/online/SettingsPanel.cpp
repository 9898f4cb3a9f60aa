/*
 * Runs the settings as an overlay that takes input before the world behind it. A press is matched
 * to a row's button, whose method changes the settings, the save or the account and reports
 * through one status line. Import and account deletion work in two taps: the first arms the
 * control, and a timer disarms it if the second does not come. Answers that arrive later, from the
 * server or a file picker, come in through httpReply() and step(), and drawPanel() shows whatever
 * state results.
 */
#include "online/SettingsPanel.h"

#include "online/Registration.h"
#include "online/ScoreServer.h"

#include "platform/Canvas.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Pictures.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "state/PlayerSettings.h"
#include "state/SaveFiles.h"
#include "state/SaveText.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <clutch_scores/PublicId.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace clutch {

namespace {
constexpr double kDarken = 0.6;
constexpr double kButtonScale = 0.6; // spr_button at 180 x 50
// Half of 300 x 0.6 is 90 and half of 84 x 0.6 is 25.2. The full height of 50.4 stays below both
// row steps, 60 and 68, so neighbouring buttons do not overlap.
constexpr double kButtonHalfW = 300 * kButtonScale / 2, kButtonHalfH = 84 * kButtonScale / 2;
constexpr double kCloseRadius = 32;
constexpr double kLabelX = SettingsPanel::kLeft + 40;
constexpr double kInfoStep = 44;
constexpr double kCreditsWidth = 560;
constexpr double kSampleAmount = 1500; // shown beside the notation so the player sees what it does
constexpr const char* kCredits =
    "Icons: game-icons.net (Lorc, Delapouite and others, CC BY 3.0); Microsoft Fluent Emoji (MIT). "
    "Sounds: made for this game by its build. Fonts: DejaVu.";

// The panel's right edge at 680, less a margin of 40 and the label's x of 80, leaves 560 px before
// the line wraps.
constexpr double kStatusWidth = SettingsPanel::kRight - 40 - kLabelX;
constexpr double kStatusLineStep = 23;
constexpr Color kTroubleInk{170, 0, 0, 255}; // red that reads on the panel's light face

const char* onOff(bool v) {
    return v ? "On" : "Off";
}

// "clutch-save-20261224-013000.txt": the moment of the export, UTC.
std::string exportFileName(double nowDays) {
    // The clock counts in days: half a day is 43,200 seconds. The fraction of a second is dropped.
    const std::time_t t = static_cast<std::time_t>(std::floor(nowDays * 86400));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char name[64];
    std::strftime(name, sizeof name, "clutch-save-%Y%m%d-%H%M%S.txt", &utc);
    return name;
}

// The reasons come as the command line prints them; on the panel they start a sentence.
std::string sentence(std::string line) {
    if (!line.empty() && line[0] >= 'a' && line[0] <= 'z') line[0] = static_cast<char>(line[0] - 'a' + 'A');
    return line;
}
} // namespace

void SettingsGear::create() {
    setSprite("spr_gear");
}

void SettingsGear::press(double, double) {
    // A press while a panel exists does nothing, so there is one panel at a time. It is given the
    // gear's import bounds at once, before an import can be checked.
    if (!world().find<SettingsPanel>())
        world()
            .create<SettingsPanel>(SettingsPanel::kCx, SettingsPanel::kCy, 0)
            .checkImportsAgainst(importBounds_);
}

// With the vibration row in second place, motion to import move down one slot and the account row
// takes slot 7, at 350 + 7 x 60 = 770. Without it, the account row stands at 350 + 6 x 68 = 758.
// Drawing and hit tests both use this, so they agree.
double SettingsPanel::slotY(int row) const {
    if (!vibration_) return rowY(row);
    const int slot = row == kSoundRow       ? 0
                     : row == kVibrationRow ? 1
                     : row == kAccountRow   ? kImportRow + 2
                                            : row + 1;
    return kFirstRowY + slot * kCloserRowStep;
}

bool SettingsPanel::onRowButton(int row, double x, double y) const {
    return std::abs(x - kButtonX) < kButtonHalfW && std::abs(y - slotY(row)) < kButtonHalfH;
}

bool SettingsPanel::onClose(double x, double y) {
    return std::hypot(x - kCloseX, y - kCloseY) < kCloseRadius;
}

bool SettingsPanel::inside(double x, double y) {
    return x >= kLeft && x < kRight && y >= kTop && y < kBottom;
}

void SettingsPanel::create() {
    vibration_ = world().sound().canVibrate();
    // Set before the overlay is added, because the overlay passes its input and drawing on through
    // this pointer.
    front_.panel = this;
    world().addOverlay(&front_);
}

SettingsPanel::~SettingsPanel() {
    // The world was given a pointer to a member of this panel, so it must let go of it before the
    // panel is gone.
    world().removeOverlay(&front_);
}

bool SettingsPanel::input(const InputEvent& e) {
    using K = InputEvent::Kind;
    if (e.kind == K::Down) {
        if (onClose(e.x, e.y) || !inside(e.x, e.y)) {
            front_.closing = true;
        } else {
            // The vibration row is tested only where it exists: without it, slotY() puts row 6 at
            // 758, the place of the account row, and a press there would switch vibration too.
            for (int row : {kSoundRow, kMotionRow, kNotationRow, kVibrationRow})
                if ((row != kVibrationRow || vibration_) && onRowButton(row, e.x, e.y)) toggle(row);
            if (onRowButton(kHintsRow, e.x, e.y)) showHintsAgain();
            if (onRowButton(kExportRow, e.x, e.y)) exportSave();
            if (onRowButton(kAccountRow, e.x, e.y)) account();
            if (onRowButton(kImportRow, e.x, e.y)) importSave(); // may start the game over
        }
    } else if (e.kind == K::Cancel) { // Escape closes it as the close control does
        // The overlay counts as inactive from here on, whenever the entity itself is removed.
        front_.open = false;
        destroy();
    } else if (e.kind == K::Up && front_.closing) {
        // Closed only once the touch lifts, so that the lift is not a tap on what lies behind.
        front_.open = false;
        destroy();
    }
    return true; // nothing behind the panel is touched while it is open
}

void SettingsPanel::toggle(int row) {
    PlayerSettings& s = PlayerSettings::of(world());
    if (row == kSoundRow) s.sound = !s.sound;
    if (row == kMotionRow) s.reducemotion = !s.reducemotion;
    if (row == kVibrationRow) s.vibration = !s.vibration;
    if (row == kNotationRow)
        s.notation = s.notation == Notation::Short ? Notation::Scientific : Notation::Short;
    // Stored with each change, so a setting does not depend on a later save.
    storePlayerSettings(world().store(), s);
}

void SettingsPanel::showHintsAgain() {
    PlayerSettings& s = PlayerSettings::of(world());
    s.hintsseen = 0;
    storePlayerSettings(world().store(), s);
    say("The hints will show again", false);
}

void SettingsPanel::timer(int n) {
    // The flag is tested because the timer may run out after the second tap has already used it;
    // the newer status line then stays. The import timer below does the same with its text.
    if (n == kDeleteArmedTimer && deleteArmed_) {
        deleteArmed_ = false;
        status_.clear();
    }
    if (n != kArmedTimer || !armedText_) return;
    armedText_.reset();
    status_.clear();
}

void SettingsPanel::account() {
    Stage& w = world();
    Account& account = Account::of(w);
    PlayerSettings& prefs = PlayerSettings::of(w);
    // Using the account row disarms a waiting import, so a later tap on Import starts again from
    // choosing a text.
    armedText_.reset();
    if (deletion_ != kNoRequest) return; // asked already: waiting for the answer
    // An empty id means there is nothing to delete. The row then creates an account, but only for
    // a player who plays offline; otherwise a registration is already wanted, and the tap just
    // says so.
    if (account.pid.empty()) {
        if (!prefs.offline) return say("No online account yet", false);
        prefs.offline = false; // asked for: an account with a new id
        storePlayerSettings(w.store(), prefs);
        // This must follow the clearing of the offline flag, since awaitingId() refuses an offline
        // player and nothing would be sent. It also sends nothing without a name.
        registerInBackground(w);
        return say("Creating an online account", false);
    }
    if (!deleteArmed_) {
        deleteArmed_ = true;
        // 180 steps are three seconds at 60 steps a second.
        setTimer(kDeleteArmedTimer, kArmedSteps);
        return say("Tap again to delete your online account", true);
    }
    deleteArmed_ = false;
    deletion_ = postScore(w, message::del(account.pid));
    say("Deleting your online account", false);
}

void SettingsPanel::httpReply(const HttpReply& r) {
    if (deletion_ == kNoRequest || r.id != deletion_) return;
    // Cleared before the answer is judged, so that after a failure the player can ask again.
    deletion_ = kNoRequest;
    Stage& w = world();
    GameState& gs = w.state();
    Account& account = Account::of(w);
    PlayerSettings& prefs = PlayerSettings::of(w);
    // Only the server's "done" deletes: no answer, or a server too old to know the request,
    // leaves the account as it was.
    if (!r.ok || !isAcknowledgement(r.body)) {
        w.log().line("The online account was not deleted: " +
                     (r.ok ? std::string("the server does not know the request") : r.error));
        return say("Could not reach the server: nothing was deleted", true);
    }
    // Logged while the id is still there to be masked; the next line empties it.
    w.log().line("Online account deleted: " + maskPlayerId(account.pid));
    account.pid.clear();
    storeAccount(w.store(), gs);
    // An empty id alone would make awaitingId() true, and the next background registration would
    // create a new account. The offline flag prevents that until the player asks for one.
    prefs.offline = true;
    storePlayerSettings(w.store(), prefs);
    say("Your online account is deleted; you play on offline", false);
}

void SettingsPanel::say(std::string line, bool trouble) {
    status_ = std::move(line);
    trouble_ = trouble;
}

void SettingsPanel::exportSave() {
    Stage& w = world();
    armedText_.reset();
    exportedTo_.clear();
    save(w); // the run as it stands this moment
    const std::string text = clutch::exportSave(w.store());
    // The namespace is spelled out because this method has the same name and would hide the
    // function. Copy and file are tried independently, so one can succeed without the other, and
    // the status line names what worked.
    const bool copied = w.clipboardAndFolder().copy(text);
    std::string why;
    const std::string where = w.clipboardAndFolder().writeFile(exportFileName(w.clock().now()), text, why);
    if (!where.empty()) {
        // The folder on one line, the file's name on the next.
        const size_t slash = where.find_last_of('/');
        // "/data/a.txt" becomes "/data/" and, on the next line, "a.txt"; a path without a slash
        // stays whole.
        const std::string path =
            slash == std::string::npos ? where : where.substr(0, slash + 1) + "\n" + where.substr(slash + 1);
        // Kept beyond this call because the clipboard may report its refusal later, and step()
        // then needs the place for its corrected line.
        exportedTo_ = path;
        say((copied ? "Copied, and written to " : "No clipboard; written to ") + path, !copied);
    } else {
        say((copied ? "Copied; no file written: " : "Not copied, no file written: ") + why, true);
    }
    w.log().line(copied ? "The save was copied to the clipboard"
                        : "The save could not be copied to the clipboard");
}

// The second tap comes first in the code: with a checked text waiting it imports, otherwise it
// fetches one.
void SettingsPanel::importSave() {
    Stage& w = world();
    if (armedText_) {
        const std::string text = std::move(*armedText_);
        // Moving the text out leaves the optional filled, so it is reset explicitly. A failed
        // import thus leaves the control disarmed, and the player must choose a text again.
        armedText_.reset();
        save(w); // the backup the import takes holds the run as it stands this moment
        const TransferResult r =
            clutch::importSave(w.store(), text, importBounds_, w.clock().now(), &w.log());
        if (!r) return say(sentence(r.error), true);
        front_.open = false;
        w.restart(); // from the imported files
        return;
    }
    // True means that the answer comes later through step(); otherwise the clipboard is read here
    // and now. Both ways end in offer().
    if (w.clipboardAndFolder().askForText())
        return say("Choose the save's file, or paste it from the clipboard", false);
    const std::optional<std::string> text = w.clipboardAndFolder().paste();
    if (!text) return say("The clipboard holds no text", true);
    offer(*text);
}

void SettingsPanel::offer(const std::string& text) {
    std::string error;
    // A refused text stops here with its reason, before it can be armed; nothing stored has been
    // touched.
    if (!readSaveText(text, error, importBounds_)) return say(sentence(error), true);
    armedText_ = text;
    setTimer(kArmedTimer, kArmedSteps);
    say("Tap again to replace your run", true);
}

void SettingsPanel::step() {
    using K = ClipboardAndFolder::Answer::Kind;
    // Polled each step, since a picker or a browser's clipboard answers at its own time.
    for (const ClipboardAndFolder::Answer& a : world().clipboardAndFolder().poll()) {
        if (a.kind == K::Text) offer(a.text);
        if (a.kind == K::NoText) say("No save was chosen", true);
        // copy() may have reported success before the clipboard refused. This replaces that line
        // with one naming the file, if one was written.
        if (a.kind == K::NotCopied && !exportedTo_.empty())
            say("No clipboard; written to " + exportedTo_, true);
    }
}

void SettingsPanel::drawPanel(Canvas& c) {
    Stage& w = world();
    const Pictures& pics = w.pictures();
    const PlayerSettings& s = PlayerSettings::of(w);
    // Later drawing covers earlier, so the darkened backdrop goes first, then the panel's picture,
    // then its contents.
    c.rect(0, 0, w.width(), w.height(), palette::kBlack, kDarken);
    c.sprite(pics.get("spr_settingspanel"), 0, kCx, kCy, {});
    c.text("Settings", kCx, kTitleY, centred(f_title, palette::kWhite));
    c.sprite(pics.get("spr_close"), 0, kCloseX, kCloseY, {});

    const TextStyle label = textStyle(f_title, palette::kInk, HAlign::Left, VAlign::Middle);
    const TextStyle onButton = centred(f_title, palette::kInk);
    SpriteStyle button;
    button.xscale = button.yscale = kButtonScale;
    // Both conditions match account(): with an empty id but not offline, the row still reads as
    // deletion, and a tap answers that there is no account yet.
    const bool offline = Account::of(w).pid.empty() && s.offline; // the account row creates one
    // The order of this list does not matter for the layout, as slotY() places each row by its
    // number.
    const struct {
        int row;
        const char* name;
        std::string value;
    } rows[] = {{kSoundRow, "Sound", onOff(s.sound)},
                {kMotionRow, "Reduce motion", onOff(s.reducemotion)},
                {kNotationRow, "Numbers", bignumber(kSampleAmount, s.notation)},
                {kHintsRow, "Show hints again", "Show"},
                {kExportRow, "Export save", "Export"},
                {kImportRow, "Import save", armedText_ ? "Replace" : "Import"},
                {kVibrationRow, "Vibration", onOff(s.vibration)},
                {kAccountRow, offline ? "Online account" : "Delete online account",
                 offline        ? "Create"
                 : deleteArmed_ ? "Delete!"
                                : "Delete"}};
    for (const auto& r : rows) {
        // Drawn without its own slot, this row would land on the account row.
        if (r.row == kVibrationRow && !vibration_) continue;
        c.text(r.name, kLabelX, slotY(r.row), label);
        c.sprite(pics.get("spr_button"), 0, kButtonX, slotY(r.row), button);
        c.text(r.value, kButtonX, slotY(r.row), onButton);
    }

    if (!status_.empty()) {
        TextStyle line =
            textStyle(f_small, trouble_ ? kTroubleInk : palette::kInk, HAlign::Left, VAlign::Top);
        line.wrapWidth = kStatusWidth;
        line.lineHeight = kStatusLineStep;
        // The account row is the last in both layouts, so the line starts at 788, or at 800 with
        // the vibration row, above the public id at 870.
        c.text(status_, kLabelX, slotY(kAccountRow) + kStatusBelow, line);
    }

    const TextStyle info = textStyle(f_body, palette::kInk, HAlign::Left, VAlign::Middle);
    const std::string& pid = Account::of(w).pid;
    // The public id is derived from the player id, which authorises score updates and so is not
    // itself put on the screen.
    c.text("Public id: " + (pid.empty() ? std::string("none yet") : scores::publicId(pid)), kLabelX, kInfoY,
           info);
    c.text(std::string("Version ") + CLUTCH_VERSION, kLabelX, kInfoY + kInfoStep, info);
    TextStyle credits = textStyle(f_small, palette::kInk, HAlign::Left, VAlign::Top);
    credits.wrapWidth = kCreditsWidth;
    // The credits start at 870 + 2 x 44 = 958, leaving 92 px to the panel's lower edge at 1050.
    c.text(kCredits, kLabelX, kInfoY + 2 * kInfoStep, credits);
}

} // namespace clutch
