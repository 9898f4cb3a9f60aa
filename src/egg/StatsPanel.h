// The egg's stats panel under the page buttons: the stat sheet on five pages (pages 1 to 3
// hold stats, 4 and 5 are empty), each stat with its label and value. A value stands beside
// its label; where one of a column's values does not fit there, that column's values stand
// under their labels, and a value too wide even for that is written in the short form. Drawn
// by the egg, and only while the egg is on screen.
#pragma once

#include "state/PlayerSettings.h"

#include <string>
#include <vector>

namespace clutch {

class Canvas;
class oEgg;
struct StatSheet;

// A stat's label and value, and the value in the short form (1.50K, 2.50B%) for when the
// value as it is would not fit its place on the panel.
struct StatLine {
    std::string label, value, shortValue;
};

// The rows of a page, left column then right column; empty for pages without stats.
// Amounts follow the notation; percentages are number text.
std::vector<StatLine> statsPage(const StatSheet& s, int page, Notation notation = Notation::Short);

void drawStatsPanel(Canvas& c, const oEgg& egg);

} // namespace clutch
