// The stat refresh: `updatevalues` recomputes the run's whole stat sheet from scratch. It runs
// when the egg is created, at every start of the egg screen and at the end of every dinosaur
// grant, and at no other moment. The sheet is a part of the run (World::part): the egg's first
// refresh makes it, and a restart discards it with the egg.
#pragma once

namespace clutch {

class Stage;
struct StatSheet;

void updatevalues(Stage& w);

// The run's stat sheet, which every press, reward and income rule reads; null until the egg's
// first refresh has made it.
StatSheet* statSheet(const Stage& w);

} // namespace clutch
