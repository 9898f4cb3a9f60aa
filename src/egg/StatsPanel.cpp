#include "egg/StatsPanel.h"

#include "egg/oEgg.h"
#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Rounding.h"
#include "platform/Stage.h"
#include "state/PlayerSettings.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kPanelY = 166; // the panel's top, under the page buttons
constexpr double kFirstRowY = 196, kRowHeight = 48;
// Where a column's values stand under their labels: rows a little taller, each the label's
// line and the value's line.
constexpr double kStackedFirstRowY = 200, kStackedRowHeight = 50, kStackedLine = 13;
constexpr double kEdge = 34;         // labels and values keep this far from a column's edges
constexpr double kGap = 12;          // at least this between a label and the value's chip beside it
constexpr double kPage2ValueX = 376; // page 2's values start just right of the middle
constexpr int kRows = 5;
// Values are black on a light chip, labels white on the dark panel.
constexpr Color kChip{0xF4, 0xF7, 0xFA, 255};
constexpr double kChipPadX = 8, kChipPadY = 3, kStackedChipPadY = 1;

std::string pct(double v) {
    return numbertext(v) + "%";
}

// The page's rows with the amounts and percentages written by the two functions given.
template <class Amount, class Percent>
std::vector<StatLine> pageLines(const StatSheet& s, int page, const Amount& n, const Percent& pc) {
    switch (page) {
    case 1:
        return {{"Clickpower: ", n(s.minclickpower) + "-" + n(s.maxclickpower), {}},
                {"Autoclickpower: ", n(s.minautoclickpower) + "-" + n(s.autoclickerpower), {}},
                {"Critchance: ", pc(s.criticalchance), {}},
                {"Critdamage: ", pc(s.criticalmultiplier), {}},
                {"Dinos:", n(s.dinos), {}},
                {"Bones: ", "----%", {}},
                {"Goldammount: ", pc(s.golddrop), {}},
                {"Goldcritchance: ", pc(s.goldcritchance), {}},
                {"Goldcritammount: ", pc(s.goldcritammount), {}},
                {"Eggsize: ", "-" + pc(s.clickreduction), {}}};
    case 2:
        return {{"Offlineincome: ", n(roundNearest(s.offlineincome)) + " g/min", {}},
                {"Offlineduration: ", n(roundNearest(s.offlineduration)) + " min", {}},
                {"Piggybank: ", n(roundNearest(s.piggybank)) + " g/sec", {}}};
    case 3:
        return {{"Common Boost: ", pc(s.commonpointboost * kPercent), {}},
                {"Rare Boost: ", pc(s.rarepointboost * kPercent), {}},
                {"Epic Boost: ", pc(s.epicpointboost * kPercent), {}},
                {"Legendary Boost: ", pc(s.legendarypointboost * kPercent), {}},
                {"Points:", pc(s.pointboost * kPercent), {}},
                {"---: ", "-----%", {}},
                {"Rareeggchance: ", pc(s.rareeggchance), {}},
                {"Dinochance: ", pc(s.dinochance), {}},
                {"Double Hatch: ", pc(s.doublehatchchance), {}},
                {"Triple Hatch: ", pc(s.triplehatchchance), {}}};
    default:
        return {};
    }
}

void drawPanel(Canvas& c, const Stage& w, const Sprite& panel, const std::vector<StatLine>& lines) {
    c.sprite(panel, 0, w.width() / 2, kPanelY, {});
    TextStyle label;
    label.font = f_small;
    label.color = palette::kWhite;
    label.valign = VAlign::Middle;
    TextStyle value = label;
    value.color = palette::kBlack;
    const double half = w.width() / 2;
    const bool twoColumns = lines.size() > static_cast<size_t>(kRows);
    value.halign = twoColumns ? HAlign::Right : HAlign::Left;
    // The room a value's chip has: a column's width inside its edges, or on page 2 from the
    // values' start to the panel's edge.
    const double room =
        twoColumns ? half - 2 * kEdge - 2 * kChipPadX : w.width() - kEdge - kPage2ValueX - kChipPadX;

    // Each value as it is, or in the short form where it is wider than its room; a column
    // whose label and value do not fit side by side in one row has its values under the labels.
    std::vector<std::string> shown;
    bool stacked[2] = {false, false};
    for (size_t i = 0; i < lines.size(); ++i) {
        const StatLine& l = lines[i];
        shown.push_back(c.measure(l.value, value).width <= room ? l.value : l.shortValue);
        if (twoColumns &&
            c.measure(l.label, label).width + kGap + c.measure(shown.back(), value).width > room)
            stacked[i / kRows] = true;
    }
    const bool anyStacked = stacked[0] || stacked[1];

    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i) % kRows;
        const bool under = stacked[i / kRows];
        const double column = static_cast<double>(i / kRows) * half;
        const double y =
            anyStacked ? kStackedFirstRowY + kStackedRowHeight * row : kFirstRowY + kRowHeight * row;
        c.text(lines[i].label, column + kEdge, under ? y - kStackedLine : y, label);
        const double vx = twoColumns ? column + half - kEdge : kPage2ValueX;
        const double vy = under ? y + kStackedLine : y;
        const double padY = under ? kStackedChipPadY : kChipPadY;
        const TextSize size = c.measure(shown[i], value);
        const double left = twoColumns ? vx - size.width : vx;
        c.rect(left - kChipPadX, vy - size.height / 2 - padY, left + size.width + kChipPadX,
               vy + size.height / 2 + padY, kChip, 1);
        c.text(shown[i], vx, vy, value);
    }
}
} // namespace

std::vector<StatLine> statsPage(const StatSheet& s, int page, Notation notation) {
    auto lines = pageLines(
        s, page, [notation](double v) { return amounttext(v, notation); }, pct);
    const auto brief = pageLines(
        s, page, [notation](double v) { return bignumber(v, notation); },
        [notation](double v) { return bignumber(v, notation) + "%"; });
    for (size_t i = 0; i < lines.size(); ++i) lines[i].shortValue = brief[i].value;
    return lines;
}

void drawStatsPanel(Canvas& c, const oEgg& egg) {
    if (!egg.onScreen()) return;
    const Stage& w = egg.world();
    const auto lines = statsPage(egg.stats(), egg.tindex, PlayerSettings::of(w).notation);
    if (lines.empty()) return;
    const Sprite& panel = w.pictures().get("spr_statspanel");
    const double panelLeft = w.width() / 2 - panel.originX;
    // The panel reads the same until a value or the page changes.
    c.steadyGroup(panelLeft, kPanelY - panel.originY, panelLeft + panel.width,
                  kPanelY - panel.originY + panel.height, [&](Canvas& g) { drawPanel(g, w, panel, lines); });
}

} // namespace clutch
