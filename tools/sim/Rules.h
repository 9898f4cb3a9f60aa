// The rule tables the economy plays by, as one JSON document with names: the species, the
// abilities they give, the upgrade cards and their curves, the achievement tiers and their
// rewards. `clutch-sim --print-rules` prints it; a run's manifest holds its SHA-256, so two
// runs can be told apart by the rules they played.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace clutch::sim {

nlohmann::json rulesDocument();
// SHA-256 of rulesDocument() as --print-rules writes it.
std::string rulesSha256();
// The document as --print-rules writes it: indented, ending with a line break.
std::string rulesText();

} // namespace clutch::sim
