/*
 * Creation loads the table once, lays out one icon per achievement with a rainbow frame over each
 * unseen one, and posts two counters to the score server if the account has an id. A pressed icon
 * calls `select`, which just records the choice and raises `refresh`. The next step then rebuilds
 * the panel's strings, and drawing reads those members without touching the table. The flag starts
 * raised, so the first step fills the panel for achievement 0.
 */
#include "achievements/oAchievementsMain.h"

#include "achievements/oAchievement.h"
#include "achievements/oAchievementrainbowframe.h"
#include "online/ScoreServer.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "ui/DinoCard.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <cstddef>

namespace clutch {

namespace {
constexpr int kStateColumn = 0, kCounterColumn = 1;
constexpr const char* kHiddenTitle = "Hidden";
constexpr const char* kHiddenDesc = "hidden";

// The wall fills the band between the currency bar and the panel, centred in it.
constexpr double kBarBottom = 80;
constexpr double kWallHeight = (oAchievementsMain::kRows - 1) * oAchievementsMain::kRowPitch;
// Half of the free height goes above the first row: (806 - 80 - 420) / 2 = 153, so the row centres
// run from 233 to 653, leaving 153 below as well.
constexpr double kFirstRowY = kBarBottom + (oAchievementsMain::kPanelTop - kBarBottom - kWallHeight) / 2;
constexpr double kWallWidth = (oAchievementsMain::kColumns - 1) * oAchievementsMain::kColumnPitch;

// Within the panel, from its top and from its horizontal centre.
constexpr double kPictureX = -272, kPictureY = 68, kPictureScale = 2; // in the panel's picture slot
constexpr double kTextX = 65; // the texts' centre line, right of the slot
constexpr double kTitleY = 60, kTitleWidth = 500;
constexpr double kDescTop = 110, kDescWrap = 350, kDescLine = 30;
constexpr double kProgressY = 236;
constexpr Color kSilhouette{0, 0, 0, 255};

// A row past the end of the table reads as 0, which means locked in column 0 and no progress in
// column 1.
double cell(const AchievementTable& t, int row, int column) {
    const auto r = static_cast<std::size_t>(row);
    return r < t.size() ? t[r][static_cast<std::size_t>(column)] : 0.0;
}
} // namespace

double oAchievementsMain::columnX(int c) {
    return (Stage::kWidth - kWallWidth) / 2 + kColumnPitch * c;
}
double oAchievementsMain::rowY(int r) {
    return kFirstRowY + kRowPitch * r;
}

void oAchievementsMain::create() {
    Stage& w = world();
    setSprite("spr_achievementpanel");
    table = load_achievements(w.store());
    selected = 0;
    counter = 0;
    refresh = true;

    for (int i = 0; i < kAchievementCount; ++i) {
        const int r = i / kColumns, c = i % kColumns;
        auto& icon = w.create<oAchievement>(columnX(c), rowY(r), layer);
        icon.index = i;
        icon.subimage = i;
        icon.state = cell(table, i, kStateColumn);
        // This test needs the state assigned just above. The frame shares the icon's centre, so a
        // press can reach both.
        if (icon.state == kUnlockedUnseen) w.create<oAchievementrainbowframe>(icon.x, icon.y, layer + 1);
    }

    const std::string& pid = Account::of(w).pid;
    if (pid.empty()) return; // the counts wait for the player's id
    // A group's counter is kept in its first row, so the group constants serve directly as row
    // numbers: 10 for presses, 15 for hatches.
    postScore(w, message::cl(pid, cell(table, kGroupPresses, kCounterColumn)));
    postScore(w, message::egg(pid, cell(table, kGroupHatches, kCounterColumn)));
}

void oAchievementsMain::select(int index) {
    selected = index;
    refresh = true;
}

void oAchievementsMain::step() {
    if (!refresh) return;
    refresh = false;
    refreshPanel();
}

void oAchievementsMain::refreshPanel() {
    paneltitle.clear();
    paneldesc.clear();
    requirement = requirementShort = kNoRequirement;
    panelstate = cell(table, selected, kStateColumn);
    // A locked tier returns before the counter is read, so the progress line keeps the earlier
    // count over the "xxxx" placeholder.
    if (panelstate == kLocked) {
        paneltitle = kHiddenTitle;
        paneldesc = kHiddenDesc;
        return;
    }
    // Integer division finds the group's first row: 37 / 5 * 5 = 35.
    counter = cell(table, selected / kAchievementTiers * kAchievementTiers, kCounterColumn);
    requirement = numbertext(achievementrequirement(selected));
    requirementShort = bignumber(achievementrequirement(selected));
    paneltitle = achievementTitle(selected);
    paneldesc = achievementDesc(selected);
}

void oAchievementsMain::draw(Canvas& c) {
    drawSelf(c);
    SpriteStyle pic{kPictureScale, kPictureScale, 0, {}, 1};
    if (panelstate == kLocked) pic.tint = kSilhouette;
    c.sprite(world().pictures().get("spr_achievements"), selected, x + kPictureX, y + kPictureY, pic);

    TextStyle title = centred(f_title, palette::kInk);
    c.text(paneltitle, x + kTextX, y + kTitleY, fitText(c, paneltitle, title, kTitleWidth));

    TextStyle desc = title;
    desc.font = f_body;
    desc.valign = VAlign::Top;
    desc.wrapWidth = kDescWrap;
    desc.lineHeight = kDescLine;
    c.text(paneldesc, x + kTextX, y + kDescTop, desc);

    // Both spellings are passed so that the short one can stand in when the full digits do not fit
    // the width.
    const FittedText progress =
        fitNumberText(c, numbertext(counter) + "/" + requirement, bignumber(counter) + "/" + requirementShort,
                      title, kTitleWidth);
    c.text(progress.text, x + kTextX, y + kProgressY, progress.style);
}

} // namespace clutch
