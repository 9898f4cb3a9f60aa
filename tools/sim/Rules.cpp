#include "Rules.h"

#include "Sim.h"
#include "achievements/Achievements.h"
#include "platform/Digest.h"
#include "stats/Catalogue.h"
#include "stats/Upgrades.h"

namespace clutch::sim {

namespace {

const char* curveName(CurveKind k) {
    switch (k) {
    case CurveKind::Straight:
        return "straight"; // level × factor
    case CurveKind::Growth:
        return "growth"; // base ^ level
    case CurveKind::RoundedGrowth:
        return "rounded-growth"; // round(base ^ level × factor × level)
    }
    return "?";
}

const char* rarityName(int rarity) {
    switch (rarity) {
    case kRarityCommon:
        return "common";
    case kRarityRare:
        return "rare";
    case kRarityEpic:
        return "epic";
    case kRarityLegendary:
        return "legendary";
    }
    return "none";
}

} // namespace

nlohmann::json rulesDocument() {
    using nlohmann::json;
    json species = json::array();
    for (const auto& s : kSpecies)
        species.push_back({{"index", s.species},
                           {"name", std::string(s.name)},
                           {"rarity", rarityName(s.rarity)},
                           {"points", s.points},
                           {"ability", s.ability},
                           {"value_per_level", s.valuePerLevel},
                           {"prestige_ability", s.prestigeAbility},
                           {"prestige_value_per_level", s.prestigeValuePerLevel}});
    json abilities = json::array();
    for (const auto& a : kAbilities)
        abilities.push_back({{"index", a.ability}, {"name", std::string(a.description)}});
    json curves = json::array();
    for (const auto& c : kUpgradeCurves)
        curves.push_back(
            {{"index", c.index}, {"kind", curveName(c.kind)}, {"base", c.base}, {"factor", c.factor}});
    json cards = json::array();
    for (const auto& c : kUpgradeCards)
        cards.push_back({{"index", c.index},
                         {"name", upgradeName(c.index)},
                         {"price_factor", c.factor},
                         {"base_cost", c.baseCost},
                         {"max_level", c.maxLevel},
                         {"currency", c.currency == Currency::Gems ? "gems" : "gold"}});
    json achievements = json::array();
    for (const auto& a : kAchievements)
        achievements.push_back({{"index", a.index},
                                {"name", achievementTitle(a.index)},
                                {"requirement", a.requirement},
                                {"reward", a.reward}});
    return {{"species", species},
            {"abilities", abilities},
            {"upgrade_curves", curves},
            {"upgrade_cards", cards},
            {"achievements", achievements}};
}

std::string rulesText() {
    return rulesDocument().dump(2) + "\n";
}

std::string rulesSha256() {
    return sha256Hex(rulesText());
}

} // namespace clutch::sim
