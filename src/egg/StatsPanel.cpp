#include "egg/StatsPanel.h"

#include "egg/oEgg.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Rounding.h"
#include "platform/World.h"
#include "state/GameState.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kPanelY = 166; // the panel's top, under the page buttons
constexpr double kFirstRowY = 196, kRowHeight = 48;
constexpr double kEdge = 34;         // labels and values keep this far from a column's edges
constexpr double kPage2ValueX = 376; // page 2's values start just right of the middle
constexpr int kRows = 5;
// Values are black on a light chip, labels white on the dark panel.
constexpr Color kChip{0xF4, 0xF7, 0xFA, 255};
constexpr double kChipPadX = 8, kChipPadY = 3;

std::string pct(double v) {
    return numbertext(v) + "%";
}
} // namespace

std::vector<StatLine> statsPage(const StatSheet& s, int page, Notation notation) {
    const auto n = [notation](double v) { return amounttext(v, notation); };
    switch (page) {
    case 1:
        return {{"Clickpower: ", n(s.minclickpower) + "-" + n(s.maxclickpower)},
                {"Autoclickpower: ", n(s.minautoclickpower) + "-" + n(s.autoclickerpower)},
                {"Critchance: ", pct(s.criticalchance)},
                {"Critdamage: ", pct(s.criticalmultiplier)},
                {"Dinos:", n(s.dinos)},
                {"Bones: ", "----%"},
                {"Goldammount: ", pct(s.golddrop)},
                {"Goldcritchance: ", pct(s.goldcritchance)},
                {"Goldcritammount: ", pct(s.goldcritammount)},
                {"Eggsize: ", "-" + pct(s.clickreduction)}};
    case 2:
        return {{"Offlineincome: ", n(roundNearest(s.offlineincome)) + " g/min"},
                {"Offlineduration: ", n(roundNearest(s.offlineduration)) + " min"},
                {"Piggybank: ", n(roundNearest(s.piggybank)) + " g/sec"}};
    case 3:
        return {{"Common Boost: ", pct(s.commonpointboost * kPercent)},
                {"Rare Boost: ", pct(s.rarepointboost * kPercent)},
                {"Epic Boost: ", pct(s.epicpointboost * kPercent)},
                {"Legendary Boost: ", pct(s.legendarypointboost * kPercent)},
                {"Points:", pct(s.pointboost * kPercent)},
                {"---: ", "-----%"},
                {"Rareeggchance: ", pct(s.rareeggchance)},
                {"Dinochance: ", pct(s.dinochance)},
                {"Double Hatch: ", pct(s.doublehatchchance)},
                {"Triple Hatch: ", pct(s.triplehatchchance)}};
    default:
        return {};
    }
}

void drawStatsPanel(Canvas& c, const oEgg& egg) {
    if (!egg.onScreen()) return;
    const World& w = egg.world();
    const auto lines = statsPage(egg.stats(), egg.tindex, w.state().prefs.notation);
    if (lines.empty()) return;
    c.sprite(w.pictures().get("spr_statspanel"), 0, w.width() / 2, kPanelY, {});
    TextStyle label;
    label.font = f_small;
    label.color = palette::kWhite;
    label.valign = VAlign::Middle;
    TextStyle value = label;
    value.color = palette::kBlack;
    const double half = w.width() / 2;
    const bool twoColumns = lines.size() > static_cast<size_t>(kRows);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i) % kRows;
        const double column = static_cast<double>(i / kRows) * half;
        const double y = kFirstRowY + kRowHeight * row;
        c.text(lines[i].label, column + kEdge, y, label);
        value.halign = twoColumns ? HAlign::Right : HAlign::Left;
        const double vx = twoColumns ? column + half - kEdge : kPage2ValueX;
        const TextSize size = c.measure(lines[i].value, value);
        const double left = twoColumns ? vx - size.width : vx;
        c.rect(left - kChipPadX, y - size.height / 2 - kChipPadY, left + size.width + kChipPadX,
               y + size.height / 2 + kChipPadY, kChip, 1);
        c.text(lines[i].value, vx, y, value);
    }
}

} // namespace clutch
