// Scripts of input events for the drivers: one event a line, "STEP VERB ARGS", delivered
// before that step runs; "#" starts a comment. Verbs: press X Y (down and up: a press and a
// tap), down X Y, move X Y, up X Y, text STRING (confirm the open name dialog with STRING),
// cancel (cancel the dialog), key NAME (a key going down, by SDL's name: Space, Escape, Return,
// 1), screenshot FILE, dump FILE, sleep MS (wait that long in real time before the step).
// Where a point is wanted, @NAME[N] DX DY names it by an entity instead: the centre of the box
// of the N-th live entity of that name (in creation order, from 1; [N] left out is the first),
// moved by DX, DY (left out: 0 0), found as the event is delivered.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace clutch {

class Stage;

struct ScriptEvent {
    enum class Verb { Press, Down, Move, Up, Text, Cancel, Key, Screenshot, Dump, Sleep };
    std::int64_t step = 0;
    Verb verb = Verb::Press;
    int nth = 1;         // of a point by entity: which of the entities of that name, from 1
    double x = 0, y = 0; // the point; from the entity's centre when it names one
    std::string arg;     // text, a key's name, a file, or the entity a point is taken from (none: X Y)
    int line = 0;
};
// A script of presses is held whole, one event per press: a point by entity costs no more.
static_assert(sizeof(ScriptEvent) <= 72, "an event stays as small as it was");

// Parses a whole script into its events in step order; a bad line fails, naming the line and
// the reason.
Result<std::vector<ScriptEvent>> parseScript(std::istream& in);

// The event with its point taken from the World when it names an entity; fails, naming the
// script line, when there is no such entity.
Result<ScriptEvent> placed(const ScriptEvent& e, const Stage& w);

} // namespace clutch
