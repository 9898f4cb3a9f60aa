/*
 * Turns the running game into one JSON object, for tools and tests that inspect it from outside.
 * `dumpState` takes the step, screen and log from the stage, values from the game state, and
 * details from whichever entities are present, with small helpers building the nested objects. The
 * upgrade and achievement tables are instead loaded from the save store. `writeDump` puts the
 * result in a file.
 */
#include "app/Dump.h"

#include "achievements/Achievements.h"
#include "dinos/Grant.h"
#include "egg/oEgg.h"
#include "income/oPiggybank.h"
#include "income/oTreasure.h"
#include "online/SettingsPanel.h"
#include "online/oLeaderboardMain.h"
#include "platform/DebugLog.h"
#include "platform/SaveStore.h"
#include "platform/Stage.h"
#include "state/GameState.h"
#include "state/SaveKeys.h"
#include "stats/StatRules.h"
#include "stats/Upgrades.h"
#include "ui/SaveNotice.h"
#include "ui/oGoldGembar.h"

#include <nlohmann/json.hpp>

#include <fstream>

namespace clutch {

namespace {

using nlohmann::json;

// Every save key that loads into a global value, and the two globals no key holds.
json globalsOf(const GameState& gs) {
    json globals = json::object();
    // Each save key carries pointers to members of GameState, and the one that is set tells which
    // kind of value to copy. A key with none set adds nothing.
    for (const SaveKey& k : saveKeys()) {
        if (k.number) globals[k.key] = gs.*k.number;
        if (k.list) globals[k.key] = gs.*k.list;
        if (k.text) globals[k.key] = gs.*k.text;
    }
    globals["clickpower"] = gs.clickpower;
    // A negative `selected` means no selection and is written as null, so a reader never meets a
    // negative index.
    globals["selected"] = gs.selected < 0 ? json(nullptr) : json(gs.selected);
    return globals;
}

// The open settings panel: its status, and where each row's button stands (for the page's tests).
json panelOf(const SettingsPanel& panel, const PlayerSettings& prefs) {
    json buttons = json::object();
    const std::pair<const char*, int> rows[] = {
        {"sound", SettingsPanel::kSoundRow},       {"motion", SettingsPanel::kMotionRow},
        {"notation", SettingsPanel::kNotationRow}, {"export", SettingsPanel::kExportRow},
        {"import", SettingsPanel::kImportRow},     {"vibration", SettingsPanel::kVibrationRow},
        {"hints", SettingsPanel::kHintsRow},       {"account", SettingsPanel::kAccountRow}};
    // The vibration button is listed only when the panel has that row. Each entry becomes a
    // two-number array, x then y, in the panel's own button coordinates.
    for (const auto& [name, row] : rows)
        if (row != SettingsPanel::kVibrationRow || panel.hasVibrationRow())
            buttons[name] = {SettingsPanel::kButtonX, panel.slotY(row)};
    return {{"status", panel.status()},
            {"armed", panel.importArmed()},
            {"vibration", prefs.vibration},
            {"buttons", buttons}};
}

json eggOf(Stage& w, const oEgg& egg) {
    json stats = json::object();
    egg.stats().forEach([&](const char* name, double v) { stats[name] = v; });
    // Requires the run to hold a LevelUps part whenever an egg is on the stage, as its list is
    // written with the egg's own values.
    return {{"look", egg.look == oEgg::Look::Rare ? "rare" : "normal"},
            {"scale", egg.scale()},
            {"x", egg.x},
            {"y", egg.y},
            {"stats", stats},
            {"newdinolist", w.findPart<LevelUps>()->newdinolist},
            {"tindex", egg.tindex}};
}

json entitiesOf(const Stage& w) {
    json entities = json::array();
    // The array keeps the order in which the stage lists its entities, hidden ones included, with
    // `visible` telling them apart.
    for (const Entity* e : w.entities()) {
        const Box b = e->bbox();
        entities.push_back({{"name", e->name()},
                            {"x", e->x},
                            {"y", e->y},
                            {"layer", e->layer},
                            {"visible", e->visible},
                            {"alpha", e->alpha},
                            {"bbox", {b.left, b.top, b.right, b.bottom}}});
    }
    return entities;
}

} // namespace

// Absent things show in two ways: "hud", "egg" and "notice" are present but null, while "panel",
// "piggybank", "chest" and "leaderboard" are left out altogether. A reader must test for the key
// in the second case. The JSON library sorts object keys by name, so the order of the assignments
// does not show in the output.
nlohmann::json dumpState(Stage& w) {
    json j;
    j["step"] = w.stepCount();
    j["screen"] = w.screen();

    const GameState& gs = w.state();
    j["globals"] = globalsOf(gs);
    const SaveNotice* shown = w.find<SaveNotice>();
    // A notice on screen takes precedence over the one held by the store, and an empty text from
    // either becomes null.
    const std::string& notice = shown ? shown->text : w.store().notice();
    j["notice"] = notice.empty() ? json(nullptr) : json(notice);

    const PlayerSettings& prefs = gs.prefs;
    j["settings"] = {{"sound", prefs.sound},
                     {"reducemotion", prefs.reducemotion},
                     {"notation", notationName(prefs.notation)}};
    if (const SettingsPanel* panel = w.find<SettingsPanel>()) j["panel"] = panelOf(*panel, prefs);
    if (const oGoldGembar* bar = w.find<oGoldGembar>())
        j["hud"] = {{"gold", bar->goldText}, {"gems", bar->gemsText}, {"bones", bar->bonesText}};
    else
        j["hud"] = nullptr;
    const oEgg* egg = w.find<oEgg>();
    j["egg"] = egg ? eggOf(w, *egg) : json(nullptr);

    // The stored tables as they stand, read as their owners read them.
    j["upgrades"] = load_upgrade_levels(w.store(), w.economy<StatRules>());
    json achievements = json::array();
    // Each row is cut to its first two columns, giving [state, counter] pairs. Extra rows beyond
    // the 40th are written too, so the array can be longer than the achievement table.
    for (const auto& row : load_achievements(w.store())) achievements.push_back({row[0], row[1]});
    j["achievements"] = std::move(achievements);

    // These values come from the live entity, not from the save, so the key appears only while a
    // piggybank is on the stage.
    if (const oPiggybank* bank = w.find<oPiggybank>())
        j["piggybank"] = {{"content", bank->content}, {"lastonline", bank->lastTick}};
    if (const oTreasure* chest = w.find<oTreasure>())
        j["chest"] = {{"tleft", chest->tleft}, {"lastopened", chest->lastopened}};

    if (const oLeaderboardMain* lb = w.find<oLeaderboardMain>()) {
        json rows = json::array();
        for (const auto& row : lb->leaderboard) rows.push_back(row);
        j["leaderboard"] = {
            {"rows", rows}, {"offset", lb->offset}, {"ownrank", lb->ownrank}, {"ownpoints", lb->ownpoints}};
    }

    j["entities"] = entitiesOf(w);
    j["log"] = w.log().lines();
    return j;
}

// Returns false when the file cannot be opened, because a failed stream ignores the writes and
// stays failed.
bool writeDump(Stage& w, const std::string& file) {
    std::ofstream out(file);
    // The argument 2 is the indent. The library writes infinite or NaN numbers as null and throws
    // on a string that is not valid UTF-8.
    out << dumpState(w).dump(2) << '\n';
    return static_cast<bool>(out);
}

} // namespace clutch
