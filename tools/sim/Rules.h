// The rules the economy plays by, as one JSON document with names: the egg's growth, the odds,
// the stats' starting values, the income, the prestige, the species, the upgrade curves and
// cards, the achievement tiers (and, to read by, the abilities the species' numbers refer to).
// `clutch-sim --print-rules` prints the game's own; `--rules FILE` reads a changed copy of that
// document and `--set PATH=VALUE` changes one value of it; the run then plays by those rules
// (World::economy). A run's folder keeps the document it played by (rules.json) and its
// manifest the document's SHA-256, so two runs can be told apart by the rules they played.
#pragma once

#include "achievements/Achievements.h"
#include "dinos/DinoRules.h"
#include "egg/EggRules.h"
#include "platform/Result.h"
#include "stats/StatRules.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace clutch {
class World;
}

namespace clutch::sim {

// Every section of the World's rules, the game's own by default.
struct RuleBook {
    EggRules egg;
    DinoRules dinos;
    StatRules stats;
    AchievementRules achievements;
};

inline constexpr const char* kRulesFile = "rules.json";

nlohmann::ordered_json rulesDocument(const RuleBook& rules = RuleBook{});
// The document as --print-rules writes it: indented, ending with a line break.
std::string rulesText(const RuleBook& rules = RuleBook{});
// SHA-256 of rulesText(rules).
std::string rulesSha256(const RuleBook& rules = RuleBook{});

// The rules a document gives. It must have the printed document's shape: every rule there,
// none other, a number where a number is, finite and in the rule's range, whole where whole,
// and the names and indices as printed. A failure lists every fault, a line each, by its path
// ("egg.growth needs a number from 0 to 1e+06, not -1").
clutch::Result<RuleBook> rulesFromDocument(const nlohmann::ordered_json& doc);

// `--rules FILE`: the file's document (as above); a failure names the file.
clutch::Result<nlohmann::ordered_json> readRulesFile(const std::string& file);

// `--set PATH=VALUE` on a document: PATH is the dotted path of one rule ("egg.growth",
// "upgrade_cards.0.base_cost": a list's entries by their place from 0), VALUE a number (or the
// name of a curve's kind). Checked when the document is read (rulesFromDocument); fails here
// on a path the document does not have.
Status setRule(nlohmann::ordered_json& doc, const std::string& assignment);

// The rules that differ between two rule books, a line each ("egg.growth: 1 -> 2").
std::vector<std::string> rulesChanged(const RuleBook& from, const RuleBook& to);

// Gives the World these rules: it plays by them from then on, restarts included.
void installRules(World& w, const RuleBook& rules);

} // namespace clutch::sim
