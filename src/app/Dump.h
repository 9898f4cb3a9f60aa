// The state dump: the game's state as JSON, for scenario tests and for looking at a run.
// Fields: step, screen, globals (every global value), egg (look, scale, x, y, stats),
// entities (name, x, y, layer, visible, alpha, bbox), log (the debug log lines of the run).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace clutch {

class Stage;

nlohmann::json dumpState(Stage& world);

// Writes the dump to a file, indented; false when the file cannot be written.
bool writeDump(Stage& world, const std::string& file);

} // namespace clutch
