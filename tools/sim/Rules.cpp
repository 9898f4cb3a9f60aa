/*
 * Turns a rule book into a JSON document and back, so that its numbers can be printed, edited,
 * compared and put into a world. One template, visitRules, names the rules and their ranges;
 * Writer and Reader are the two visitors it is run with, so both directions share the same keys
 * and order. readRulesFile and setRule work on the bare document and check no ranges;
 * rulesFromDocument does that, and hands out a book only when the document has no fault.
 * installRules then passes the book's four parts to the world.
 */
#include "Rules.h"

#include "Sim.h"
#include "platform/Digest.h"
#include "platform/World.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <type_traits>

namespace clutch::sim {

namespace {

using json = nlohmann::ordered_json;

// A rule's range: from low to high, both included (an int rule must also be whole).
struct Limits {
    double low, high;
};
constexpr Limits kAmount{0, 1e15};       // a size, a price, a count
constexpr Limits kFactor{0, 1e6};        // a multiplier
constexpr Limits kSigned{-1e9, 1e9};     // a value that may take off as well as add
constexpr Limits kDraw{0, 1e6};          // the top of a whole draw
constexpr Limits kUpTo{-1, 1e6};         // a draw's threshold (-1: never)
constexpr Limits kAbility{-1, 1000};     // an ability's index, -1 for none (one without a row gives none)
constexpr Limits kRequirement{0, 1e300}; // an achievement's counter
constexpr Limits kSteps{1, 1e6};         // steps between autoclicks
constexpr Limits kGrowthBase{0, 1e3};    // a curve's or a price's base
// The range checked for an int rule must fit in its type, because Reader::number casts right after
// the check. 1e9 is below the 2147483647 of a 32-bit int.
constexpr Limits kWholeAmount{0, 1e9};   // an int rule

// By CurveKind's order.
const char* const kCurveKinds[] = {"straight", "growth", "rounded-growth"};
// Writer::choice uses the enum's value as an index into the names, and Reader::choice turns the
// index back into the value. With another order a "growth" in a document would quietly select a
// different curve. A kind added to the enum needs its name in the array too.
static_assert(static_cast<int>(CurveKind::Straight) == 0 && static_cast<int>(CurveKind::Growth) == 1 &&
                  static_cast<int>(CurveKind::RoundedGrowth) == 2,
              "the curve kinds' names are in CurveKind's order");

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

// Six significant digits at most, with an exponent for large values: 1000 stays "1000", 1e6
// becomes "1e+06". Used for the ranges in Reader's messages.
std::string shortNumber(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Every rule of the book, in the document's order, for a visitor: group(key, f) for an object,
// list(key, rows, f) for a list of rows, number(key, value, limits) for a rule, choice(key,
// value, names) for a rule named by a word, fixed(key, value) for what names a row and stays.
template <class V> void visitRules(RuleBook& b, V& v) {
    // The book is taken by non-const reference because Reader stores through the fields passed
    // here, while Writer just reads them. Keys and their order are the document's format:
    // renaming, adding or moving one changes rulesText, and with it the digest of the same rules.
    EggRules& egg = b.egg;
    DinoRules& dinos = b.dinos;
    StatRules& stats = b.stats;
    v.group("egg", [&] {
        v.number("growth", egg.growth, kFactor);
        v.number("min_growth", egg.minGrowth, kAmount);
        v.number("growth_share", egg.growthShare, kFactor);
        v.number("rare_roll_top", egg.rareRollTop, kDraw);
        // The lower end is 1 instead of kFactor's 0, so a value of 0.5 is refused here.
        v.number("rare_size_factor", egg.rareSizeFactor, Limits{1, kFactor.high});
        v.number("rare_gold_top", egg.rareGoldTop, kDraw);
        v.number("rare_gold_factor", egg.rareGoldFactor, kFactor);
    });
    v.group("odds", [&] {
        v.number("dino_chance", stats.baseDinoChance, kFactor);
        v.number("gold_drop", stats.baseGoldDrop, kAmount);
        v.number("gold_crit_chance", stats.goldCritChance, kFactor);
        v.number("gold_crit_amount", stats.baseGoldCritAmount, kAmount);
        v.number("critical_multiplier", stats.baseCriticalMultiplier, kAmount);
        v.number("gem_amount", stats.baseGemAmount, kAmount);
        v.number("rare_egg_chance", stats.baseRareEggChance, kFactor);
        v.number("pool_draw_top", dinos.poolDrawTop, kDraw);
        v.number("legendary_up_to", dinos.legendaryUpTo, kUpTo);
        v.number("epic_up_to", dinos.epicUpTo, kUpTo);
        v.number("rare_up_to", dinos.rareUpTo, kUpTo);
        v.number("boosted_legendary_up_to", dinos.boostedLegendaryUpTo, kUpTo);
        v.number("hatch_draw_top", dinos.hatchDrawTop, kDraw);
    });
    v.group("clicks", [&] {
        v.number("power", stats.basePower, kAmount);
        v.number("autoclick_steps", stats.autoclickSteps, kSteps);
        v.number("point_boost", stats.basePointBoost, kFactor);
        v.number("bone_value", stats.baseBoneValue, kAmount);
    });
    v.group("income", [&] {
        v.number("piggybank", stats.basePiggybank, kAmount);
        v.number("offline_duration", stats.baseOfflineDuration, kAmount);
    });
    v.group("prestige", [&] {
        v.number("base_level", dinos.prestigeBaseLevel, kWholeAmount);
        v.number("points_factor", dinos.prestigePointsFactor, kAmount);
    });
    v.list("species", stats.species, [&](SpeciesRow& s) {
        // Rows are matched by position, and the fixed members guard that: if two species trade
        // places in a document, their index no longer equals the book's and each becomes a fault
        // instead of giving its points to the wrong row.
        v.fixed("index", s.species);
        v.fixed("name", std::string(s.name));
        v.fixed("rarity", std::string(rarityName(s.rarity)));
        v.number("points", s.points, kWholeAmount);
        v.number("ability", s.ability, kAbility);
        v.number("value_per_level", s.valuePerLevel, kSigned);
        v.number("prestige_ability", s.prestigeAbility, kAbility);
        v.number("prestige_value_per_level", s.prestigeValuePerLevel, kSigned);
    });
    // The abilities only name what the species' ability numbers mean: nothing here changes.
    std::array<AbilityRow, kAbilities.size()> abilities = kAbilities;
    // A local copy is walked since the callback takes a mutable row, which the constant table
    // can't give. Reader compares these members without storing them, so the copy may be dropped
    // afterwards.
    v.list("abilities", abilities, [&](AbilityRow& a) {
        v.fixed("index", a.ability);
        v.fixed("name", std::string(a.description));
    });
    v.list("upgrade_curves", stats.curves, [&](UpgradeCurveRow& c) {
        v.fixed("index", c.index);
        v.choice("kind", c.kind, kCurveKinds);
        v.number("base", c.base, kGrowthBase);
        v.number("factor", c.factor, kSigned);
    });
    v.list("upgrade_cards", stats.cards, [&](UpgradeCard& c) {
        v.fixed("index", c.index);
        v.fixed("name", upgradeName(c.index));
        v.number("price_factor", c.factor, kGrowthBase);
        v.number("base_cost", c.baseCost, kAmount);
        v.number("max_level", c.maxLevel, kWholeAmount);
        v.fixed("currency", std::string(c.currency == Currency::Gems ? "gems" : "gold"));
    });
    v.list("achievements", b.achievements.tiers, [&](AchievementRow& a) {
        v.fixed("index", a.index);
        v.fixed("name", achievementTitle(a.index));
        v.number("requirement", a.requirement, kRequirement);
        v.number("reward", a.reward, kSigned);
    });
}

// Writes the book as the document.
class Writer {
  public:
    json doc = json::object();

    template <class F> void group(const char* key, F&& f) {
        json* outer = at_;
        // An ordered_json object keeps its members in a vector, so adding one can move the others.
        // The pointer to this member stays good because f adds only inside it; the parent gets its
        // next member after at_ is back on outer.
        at_ = &((*outer)[key] = json::object());
        f();
        at_ = outer;
    }
    template <class Rows, class F> void list(const char* key, Rows& rows, F&& f) {
        json* outer = at_;
        json& array = (*outer)[key] = json::array();
        for (auto& row : rows) {
            // Taken anew for each row, as emplace_back can move the rows before it.
            at_ = &array.emplace_back(json::object());
            f(row);
        }
        at_ = outer;
    }
    // The limits are ignored when writing, so a book's value goes out as it is. The field's type
    // decides the form: a double of 2 is written as 2.0, an int as 2.
    template <class T> void number(const char* key, T& value, Limits) { (*at_)[key] = value; }
    template <class E, std::size_t N> void choice(const char* key, E& value, const char* const (&names)[N]) {
        (*at_)[key] = names[static_cast<std::size_t>(value)];
    }
    template <class T> void fixed(const char* key, const T& value) { (*at_)[key] = value; }

  private:
    // Points into this same object, so a copied Writer would go on writing into the original's
    // doc.
    json* at_ = &doc;
};

// Reads a document into the book, every fault a line of `errors`.
class Reader {
  public:
    // Keeps a pointer, so the document must outlive the reader. A fault leaves its field as it was
    // and reading goes on, which lets one pass report them all.
    explicit Reader(const json& doc) : at_(&doc) {}
    std::vector<std::string> errors;

    // Runs f on the whole document, an object like any group.
    template <class F> void whole(F&& f) { within(at_, "", f); }

    template <class F> void group(const char* key, F&& f) {
        // A missing group is one fault; its rules are not reported one by one.
        if (const json* node = member(key, json::value_t::object, "a group of rules"))
            within(node, key, [&] { f(); });
    }
    template <class Rows, class F> void list(const char* key, Rows& rows, F&& f) {
        const json* node = member(key, json::value_t::array, "a list of " + std::to_string(rows.size()));
        if (!node) return;
        // With another length the positions can't be trusted to name the same rows, so none is
        // read and the list gives a single fault.
        if (node->size() != rows.size()) {
            fault(path(key) + " needs " + std::to_string(rows.size()) + " entries, not " +
                  std::to_string(node->size()));
            return;
        }
        // The path grows at each level: inside the list it is "species", inside a row "species.3",
        // so a points value of 2.5 there is reported as species.3.points.
        within(node, key, [&] {
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const json& entry = (*at_)[i];
                if (!entry.is_object()) {
                    fault(path(std::to_string(i)) + " needs a row of rules, not " + entry.dump());
                    continue;
                }
                within(&entry, std::to_string(i), [&] { f(rows[i]); });
            }
        });
    }
    template <class T> void number(const char* key, T& value, Limits limits) {
        const json* node = member(key);
        if (!node) return;
        constexpr bool whole = std::is_integral_v<T>;
        const bool isNumber = node->is_number();
        const double v = isNumber ? node->get<double>() : 0;
        // The range is tested before the cast, since casting a double that the type can't hold is
        // undefined. A whole rule accepts 3.0 but not 2.5; strings and booleans are no numbers
        // here.
        if (isNumber && std::isfinite(v) && v >= limits.low && v <= limits.high &&
            (!whole || v == std::floor(v))) {
            value = static_cast<T>(v);
            return;
        }
        fault(path(key) + " needs " + (whole ? "a whole number" : "a number") + " from " +
              shortNumber(limits.low) + " to " + shortNumber(limits.high) + ", not " + node->dump());
    }
    template <class E, std::size_t N> void choice(const char* key, E& value, const char* const (&names)[N]) {
        const json* node = member(key);
        if (!node) return;
        std::string all;
        for (std::size_t i = 0; i < N; ++i) {
            if (node->is_string() && node->get<std::string>() == names[i]) {
                value = static_cast<E>(i);
                return;
            }
            all += std::string(i ? ", " : "") + names[i];
        }
        fault(path(key) + " needs one of " + all + ", not " + node->dump());
    }
    template <class T> void fixed(const char* key, const T& value) {
        const json* node = member(key);
        // Compared as JSON values, so an index written 3.0 still equals 3. The book's own value is
        // never replaced.
        if (node && *node != json(value))
            fault(path(key) + " is " + json(value).dump() + " and stays so, not " + node->dump());
    }

  private:
    const json* at_;
    std::string path_;
    std::set<std::string> seen_;

    std::string path(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    void fault(std::string line) { errors.push_back(std::move(line)); }

    // The member `key` of the object at hand, noted as seen; null (and a fault) when missing or,
    // given a type, of another type.
    const json* member(const char* key, std::optional<json::value_t> type = std::nullopt,
                       const std::string& what = {}) {
        // Noted before any check, so that a member of the wrong type is reported once and not
        // again by within as "no rule".
        seen_.insert(key);
        const auto it = at_->find(key);
        if (it == at_->end()) {
            fault(path(key) + " is missing");
            return nullptr;
        }
        if (type && it->type() != *type) {
            fault(path(key) + " needs " + what + ", not " + it->dump());
            return nullptr;
        }
        return &*it;
    }
    // Runs f inside `node` (at `key`); in an object, a member f did not ask for is a fault.
    template <class F> void within(const json* node, const std::string& key, F&& f) {
        const json* outerAt = at_;
        const std::string outerPath = path_;
        std::set<std::string> outerSeen;
        // Each level has its own set of seen names; otherwise an "index" read in one row would
        // count as known in every other object.
        outerSeen.swap(seen_);
        at_ = node;
        path_ = path(key);
        f();
        // Must run before the path and the set are restored, as it needs this node's. It catches
        // misspelt rules, which would otherwise be silently ignored. Arrays are skipped: list has
        // already checked their length.
        if (node->is_object())
            for (const auto& [name, value] : node->items())
                if (!seen_.count(name)) fault(path(name) + " is no rule");
        at_ = outerAt;
        path_ = outerPath;
        seen_.swap(outerSeen);
    }
};

// The leaves where two documents differ, as "path: a -> b".
void differences(const json& a, const json& b, const std::string& at, std::vector<std::string>& out) {
    // Only keys found in both are compared, which loses nothing for two documents from visitRules,
    // since their keys are the same. A first curve's base going from 1.5 to 2.5 gives
    // "upgrade_curves.0.base: 1.5 -> 2.5". Arrays of different lengths are compared whole.
    if (a.is_object() && b.is_object()) {
        for (const auto& [key, value] : a.items())
            if (b.contains(key)) differences(value, b[key], at.empty() ? key : at + "." + key, out);
        return;
    }
    if (a.is_array() && b.is_array() && a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) differences(a[i], b[i], at + "." + std::to_string(i), out);
        return;
    }
    if (a != b) out.push_back(at + ": " + a.dump() + " -> " + b.dump());
}

} // namespace

nlohmann::ordered_json rulesDocument(const RuleBook& rules) {
    // visitRules needs a mutable book, even for writing.
    RuleBook copy = rules;
    Writer w;
    visitRules(copy, w);
    return w.doc;
}

std::string rulesText(const RuleBook& rules) {
    return rulesDocument(rules).dump(2) + "\n";
}

std::string rulesSha256(const RuleBook& rules) {
    // The digest covers the exact text, indentation and last newline included. It is made from the
    // book, not from a file, so a file's spacing or a 2 written for 2.0 makes no difference.
    return sha256Hex(rulesText(rules));
}

clutch::Result<RuleBook> rulesFromDocument(const nlohmann::ordered_json& doc) {
    if (!doc.is_object()) return Failure{"the rules need a JSON object, as --print-rules writes it"};
    // Starts with the default rules, but they can't fill gaps: a missing member is a fault, so a
    // document has to be complete. A partly read book is never returned.
    RuleBook book;
    Reader top(doc);
    top.whole([&] { visitRules(book, top); });
    if (top.errors.empty()) return book;
    std::string all;
    for (const auto& e : top.errors) all += (all.empty() ? "" : "\n") + e;
    return Failure{all};
}

clutch::Result<nlohmann::ordered_json> readRulesFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return Failure{"cannot read the rules " + file};
    std::ostringstream text;
    text << in.rdbuf();
    try {
        return json::parse(text.str());
    } catch (const json::exception& e) {
        return Failure{"the rules " + file + " are not JSON: " + e.what()};
    }
}

Status setRule(nlohmann::ordered_json& doc, const std::string& assignment) {
    const auto eq = assignment.find('=');
    // The first '=' splits path from value. An empty value is let through and stored as an empty
    // string, which Reader then refuses for a numeric rule. On any failure the document is left
    // unchanged.
    if (eq == std::string::npos || eq == 0)
        return Failure{"--set needs PATH=VALUE (egg.growth=2), not " + assignment};
    const std::string path = assignment.substr(0, eq), text = assignment.substr(eq + 1);
    json* at = &doc;
    std::string walked;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '.');) {
        walked += (walked.empty() ? "" : ".") + part;
        // contains comes first because operator[] on a missing key would add it to the document.
        if (at->is_object() && at->contains(part)) {
            at = &(*at)[part];
            continue;
        }
        if (at->is_array()) {
            char* end = nullptr;
            const unsigned long i = std::strtoul(part.c_str(), &end, 10);
            // The whole part must be a number: without the empty check, an empty part would read
            // as 0. A "-1" wraps round to a huge value and fails the size test.
            if (!part.empty() && *end == 0 && i < at->size()) {
                at = &(*at)[i];
                continue;
            }
            return Failure{"--set " + path + ": " + walked + " is no entry (the list has 0 to " +
                           std::to_string(at->size() - 1) + ")"};
        }
        return Failure{"--set " + path + ": " + walked + " is no rule (see --print-rules)"};
    }
    if (at->is_object() || at->is_array()) return Failure{"--set " + path + " names a group, not one rule"};
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan", and turns 1e999 into infinity; JSON has no way to write
    // any of these.
    if (!text.empty() && *end == 0 && !std::isfinite(v))
        return Failure{"--set " + path + " needs a finite number, not " + text};
    // Whole values below 2^53, where a double still holds every whole number exactly, are stored
    // as integers, so 2 reads as 2 in messages. 2.5 stays a double, and what isn't entirely a
    // number becomes a string, as in upgrade_curves.1.kind=growth.
    if (!text.empty() && *end == 0)
        *at = v == std::floor(v) && std::fabs(v) < 9007199254740992.0 ? json(static_cast<std::int64_t>(v))
                                                                      : json(v);
    else
        *at = text;
    return {};
}

std::vector<std::string> rulesChanged(const RuleBook& from, const RuleBook& to) {
    // The old value stands left of the arrow, so the order of the arguments matters. Equal books
    // give an empty list.
    std::vector<std::string> out;
    differences(rulesDocument(from), rulesDocument(to), "", out);
    return out;
}

void installRules(World& w, const RuleBook& rules) {
    // The overload is picked by each part's type. These are the same four parts that visitRules
    // walks; a new part needs a call here too, or its rules would be read and printed without
    // reaching the world.
    w.setEconomy(rules.egg);
    w.setEconomy(rules.dinos);
    w.setEconomy(rules.stats);
    w.setEconomy(rules.achievements);
}

} // namespace clutch::sim
