#include "Sim.h"

#include "Policy.h"
#include "Rules.h"
#include "achievements/Achievements.h"
#include "achievements/Unlocks.h"
#include "app/Game.h"
#include "app/Session.h"
#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "platform/ListSerializer.h"
#include "platform/SaveDisk.h"
#include "platform/SaveStore.h"
#include "platform/World.h"
#include "state/SaveFiles.h"
#include "stats/Catalogue.h"
#include "stats/GoldEarned.h"
#include "stats/Refresh.h"
#include "stats/StatSheet.h"
#include "stats/Upgrades.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <unistd.h>

namespace clutch::sim {

namespace {

constexpr std::int64_t kStepsPerMinute = 60 * 60;
constexpr double kSecondsPerHour = 3600;
constexpr double kRichCopies = 1000;
constexpr int kUnlocked = 1;

// The save files in memory for the whole run, read from the seed's folder on first use and
// written back to it once, at the end: the game's saves cost no disk access meanwhile, and
// the folder ends as a plain run would leave it (the backups too: the game lists them to keep
// the newest few).
class SimDisk final : public SaveDisk {
  public:
    explicit SimDisk(const std::filesystem::path& dir) : folder_(dir) {}

    std::optional<std::string> read(const std::string& name) override {
        if (auto it = files_.find(name); it != files_.end()) return it->second;
        if (removed_.count(name)) return std::nullopt;
        auto data = folder_.read(name);
        if (data) files_[name] = *data;
        return data;
    }
    bool replace(const std::string& name, std::string_view data, bool, std::string&) override {
        files_[name] = std::string(data);
        removed_.erase(name);
        changed_.insert(name);
        listsChange(name);
        return true;
    }
    bool remove(const std::string& name, bool) override {
        files_.erase(name);
        changed_.erase(name);
        removed_.insert(name);
        listsChange(name);
        return true;
    }
    std::string keepAside(const std::string& name) override {
        files_.erase(name);
        listsChange(name);
        return folder_.keepAside(name);
    }
    // The game lists the backups at every save: a folder's list is made again only after a
    // file in it came or went.
    std::vector<std::string> list(const std::string& folder) override {
        auto kept = lists_.find(folder);
        if (kept == lists_.end()) kept = lists_.emplace(folder, listNow(folder)).first;
        return kept->second;
    }

    // Writes every file that changed and deletes those that went; not synced, since a
    // simulated save is no player's to lose.
    bool flush(std::string& why) {
        bool ok = true;
        for (const auto& name : removed_) folder_.remove(name, false);
        for (const auto& name : changed_) ok = folder_.replace(name, files_[name], false, why) && ok;
        removed_.clear();
        changed_.clear();
        listed_.clear();
        lists_.clear();
        return ok;
    }

  private:
    // A file came or went: the lists it is in are made again.
    void listsChange(const std::string& name) {
        for (auto it = lists_.begin(); it != lists_.end();) {
            const auto& atStart = listed_[it->first];
            const bool in = name.rfind(it->first + "/", 0) == 0 ||
                            std::find(atStart.begin(), atStart.end(), name) != atStart.end();
            it = in ? lists_.erase(it) : std::next(it);
        }
    }

    std::vector<std::string> listNow(const std::string& folder) {
        std::set<std::string> names;
        // The folder holds what it held at the start until the end of the run: read it once.
        auto listed = listed_.find(folder);
        if (listed == listed_.end()) listed = listed_.emplace(folder, folder_.list(folder)).first;
        for (auto& name : listed->second)
            if (!removed_.count(name)) names.insert(name);
        const std::string prefix = folder + "/";
        for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.rfind(prefix, 0) == 0;
             ++it)
            names.insert(it->first);
        return {names.begin(), names.end()};
    }

    FolderDisk folder_;
    std::map<std::string, std::string> files_;
    std::set<std::string> changed_, removed_;
    std::map<std::string, std::vector<std::string>> listed_; // what the folders held at the start
    std::map<std::string, std::vector<std::string>> lists_;  // what they hold now
};

int unlockedAchievements(SaveStore& store) {
    int n = 0;
    for (const auto& row : load_achievements(store))
        if (row[0] >= kUnlocked) ++n;
    return n;
}

double sum(const std::vector<double>& v) {
    return std::accumulate(v.begin(), v.end(), 0.0);
}

struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(std::uint64_t seed) {
        path = std::filesystem::temp_directory_path() /
               ("clutch-sim-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
        std::filesystem::remove_all(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

Status writeRichSave(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return Failure{"cannot make the folder " + dir.string() + ": " + ec.message()};
    AchievementTable all(kAchievementCount, TableRow{kUnlocked + 1, 0}); // unlocked and seen
    std::ostringstream p, t;
    p << "[player]\n"
      << keys::kUsername << "=\"" << kPlayerName << "\"\n"
      << keys::kPid << "=\"ID_sim\"\n"
      << keys::kAchievements << '=' << encodeTable(all) << '\n';
    t << "[player]\n"
      << keys::kDinolist << '=' << encodeList(std::vector<double>(kSpeciesCount, kRichCopies)) << '\n';
    if (Status s = writeFile(dir / keys::kPersistent, p.str()); !s) return s;
    return writeFile(dir / keys::kTemporary, t.str());
}

Status writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
        const int e = errno;
        return Failure{"cannot write " + file.string() + ": " + (e ? std::strerror(e) : "the write failed")};
    }
    return {};
}

Run::Run(Session& s, Result& r) : session(s), result(r) {}

World& Run::world() {
    return session.world();
}

std::int64_t Run::ticks() const {
    return result.steps + awayTicks_;
}

double Run::hours() const {
    return static_cast<double>(ticks()) / kStepsPerSecond / kSecondsPerHour;
}

void Run::event(const std::string& kind, double what, std::string name) {
    result.events.push_back({hours(), kind, what, std::move(name)});
}

void Run::tap(double x, double y) {
    ScriptEvent e;
    e.verb = ScriptEvent::Verb::Press;
    e.x = x;
    e.y = y;
    session.deliver(e);
}

void Run::away(std::int64_t ticks) {
    session.advanceClock(static_cast<double>(ticks) / kStepsPerSecond);
    awayTicks_ += ticks;
}

void Run::gather() {
    World& w = world();
    if (GoldEarned* g = w.findPart<GoldEarned>()) {
        earned_.eggs += g->eggs;
        earned_.criticals += g->criticals;
        earned_.piggybank += g->piggybank;
        earned_.offline += g->offline;
        *g = GoldEarned{};
    } else {
        w.part<GoldEarned>(); // the run's first step, or the first after a restart
    }
    if (AchievementUnlocks* u = w.findPart<AchievementUnlocks>(); u != unlocks_ || !u) {
        unlocks_ = &w.part<AchievementUnlocks>();
        lookAgain_ = true;
        sheet_ = nullptr; // a restart's parts are new
    }
}

void Run::record() {
    World& w = world();
    GameState& gs = w.state();
    SaveStore& store = w.store();
    gather();
    Row row{};
    row.hours = hours();
    row.gold = gs.gold;
    row.gems = gs.gems;
    row.bones = gs.bones;
    row.dinos = sum(gs.dinolist);
    row.totalpoints = TotalPoints(store, gs, collectionRules(w));
    row.eggclicks = gs.eggclicks;
    row.prestiges = sum(gs.dinoprestige);
    row.achievements = unlockedAchievements(store);
    row.upgrades = sum(load_upgrade_levels(store, w.economy<StatRules>()));
    row.earnedEggs = earned_.eggs;
    row.earnedCriticals = earned_.criticals;
    row.earnedPiggybank = earned_.piggybank;
    row.earnedOffline = earned_.offline;
    result.rows.push_back(row);
}

void Run::watch(bool atStart) {
    World& w = world();
    const GameState& gs = w.state();
    // Egg sizes by powers of ten: the first time the egg reaches each.
    while (gs.eggclicks >= nextEggSize_) {
        if (!atStart) event("eggsize", nextEggSize_);
        nextEggSize_ *= 10;
    }
    // The species not seen yet, each looked at until it comes. A species comes only with a
    // grant, which refreshes the stat sheet: they are looked at when its count of dinosaurs
    // moved (and after a restart, which makes a new sheet).
    if (!sheet_) sheet_ = statSheet(w);
    const double dinos = sheet_ ? sheet_->dinos : -1;
    const bool granted = atStart || dinos != lastDinos_;
    lastDinos_ = dinos;
    for (size_t k = 0; granted && k < unseenSpecies_.size();) {
        const int s = unseenSpecies_[k];
        const auto i = static_cast<size_t>(s);
        if (gs.dinolist[i] > 0 || gs.dinoprestige[i] > 0) {
            if (!atStart) event("species", s, std::string(dinoName(s)));
            unseenSpecies_.erase(unseenSpecies_.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            ++k;
        }
    }
    // The table is looked at when a tier was unlocked since the last look (or the count went
    // with a restart, which may have come after an unlock in the same step).
    if (!atStart && !lookAgain_ && unlocks_ && unlocks_->count == lastUnlocks_) return;
    lookAgain_ = false;
    if (unlocks_) lastUnlocks_ = unlocks_->count;
    static const std::string persistent = keys::kPersistent, player = keys::kPlayer,
                             achievements = keys::kAchievements;
    const auto& table = w.store().file(persistent).table(player, achievements);
    if (seenAchievements_.size() < static_cast<size_t>(kAchievementCount))
        seenAchievements_.resize(kAchievementCount, false);
    for (size_t i = 0; i < table.size() && i < seenAchievements_.size(); ++i) {
        const bool on = table[i][0] >= kUnlocked;
        if (on && !seenAchievements_[i] && !atStart)
            event("achievement", static_cast<double>(i), achievementTitle(static_cast<int>(i)));
        seenAchievements_[i] = seenAchievements_[i] || on;
    }
}

std::string upgradeName(int index) {
    const UpgradeCard* c = upgradeCard(index);
    // The card's title is followed by " Lv": the name is what comes before.
    return c ? std::string(c->title).substr(0, c->title.size() - 3) : "upgrade " + std::to_string(index);
}

bool knownPolicy(const std::string& name) {
    return makePolicy(name, Config{}) != nullptr;
}

Result runSeed(const Config& c, std::uint64_t seed) {
    Result r;
    r.seed = seed;
    const auto wallStart = std::chrono::steady_clock::now();
    auto policy = makePolicy(c.policy, c);
    if (!policy) {
        r.error = "unknown policy " + c.policy;
        return r;
    }
    std::optional<TempFolder> temp;
    std::filesystem::path dir = c.dataDir;
    if (dir.empty()) {
        temp.emplace(seed);
        dir = temp->path;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        r.error = "cannot make the folder " + dir.string() + ": " + ec.message();
        return r;
    }
    if (c.rich)
        if (Status s = writeRichSave(dir); !s) {
            r.error = s.message();
            return r;
        }
    // A new game: no name yet, only the premium levels bought before the start.
    if (!std::filesystem::exists(dir / keys::kPersistent) && !c.boughtAtStart.empty()) {
        std::vector<double> levels(kUpgradeCount, 0.0);
        double gems = keys::kNewGems;
        for (auto [index, level] : c.boughtAtStart) {
            for (int l = 0; l < level; ++l)
                gems -= upgradePrice(c.rules ? c.rules->stats : kGameStatRules, index, l);
            levels[static_cast<size_t>(index)] = level;
        }
        std::ostringstream p;
        p << "[player]\n"
          << keys::kUpgrades << '=' << encodeList(levels) << '\n'
          << keys::kGems << '=' << formatStoredNumber(gems) << '\n';
        if (Status s = writeFile(dir / keys::kPersistent, p.str()); !s) {
            r.error = s.message();
            return r;
        }
    }

    Options o;
    o.headless = true;
    o.seed = seed;
    o.scoreServer = "off";
    o.startTime = c.startTime;
    o.dataDir = dir.string();
    o.os = c.os;
    o.assetDir = c.assetDir;
    Session session;
    SimDisk* disk = nullptr;
    if (c.fast) {
        auto d = std::make_unique<SimDisk>(dir);
        disk = d.get();
        session.useDisk(std::move(d));
    }
    if (const Status opened = session.open(o, true); !opened) {
        r.error = opened.message();
        return r;
    }
    World& w = session.world();
    w.setDrawing(!c.fast);
    // Fast: the files are written when the game saves (a hatch, a purchase, a close), not at
    // the end of every step; the policies write them before anything reads them back.
    w.setSavingEachStep(!c.fast);
    // Fast: the disk is memory until the run ends, so a crash loses the run, never a player's
    // progress; a write of both files needs no commit record (its digest is a fifth of a tap).
    if (c.fast) w.store().writeTogether({}, {}, nullptr);
    if (c.rules) installRules(w, *c.rules);

    Run run(session, r);
    w.start();
    run.gather();
    run.watch(true);
    const double endHours = c.hours;
    std::int64_t sinceRow = 0;
    // Time is counted in steps, away or not, so that the rows fall on whole minutes.
    const auto endTicks =
        static_cast<std::int64_t>(std::llround(endHours * kSecondsPerHour * kStepsPerSecond));
    run.record();
    ScriptEvent name;
    name.verb = ScriptEvent::Verb::Text;
    name.arg = kPlayerName;
    bool named = false;
    while (run.ticks() < endTicks) {
        // The new player names themself in the dialog the start screen opens.
        if (!named && r.steps == kNameStep) {
            session.deliver(name);
            named = true;
        }
        const double awaySeconds = policy->act(run, r.steps);
        if (awaySeconds > 0 || w.restartPending()) run.gather(); // the counts go with the World's parts
        if (awaySeconds > 0) {
            // The game is closed: no step runs, the clock moves on; the rows go on each minute.
            suspendGame(w);
            w.store().flush(true);
            std::int64_t left =
                std::min(endTicks - run.ticks(),
                         static_cast<std::int64_t>(std::llround(awaySeconds * kStepsPerSecond)));
            while (left > 0) {
                const std::int64_t chunk = std::min(left, kStepsPerMinute - sinceRow);
                run.away(chunk);
                left -= chunk;
                if ((sinceRow += chunk) == kStepsPerMinute) {
                    sinceRow = 0;
                    run.record();
                }
            }
            continue;
        }
        const bool restarting = w.restartPending();
        w.step();
        session.advanceClock();
        ++r.steps;
        // The gold counts live in a part of the World, which a restart discards: made again at
        // once. (The policies restart the game only by a prestige, before a step.)
        if (restarting) run.gather();
        run.watch();
        if (++sinceRow == kStepsPerMinute) {
            sinceRow = 0;
            run.record();
        }
    }
    suspendGame(w); // the run ends as the game's does: saved as on a window close
    if (disk) {
        std::string why;
        w.store().flush(true);
        if (!disk->flush(why)) r.error = "cannot write the saves: " + why;
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return r;
}

// ---------------------------------------------------------------- files

namespace {
std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}
} // namespace

Status writeCsv(const Result& r, const std::filesystem::path& file) {
    std::string out = std::string(kCsvHeader) + '\n';
    for (const Row& x : r.rows) {
        for (double v : {x.hours, x.gold, x.gems, x.bones, x.dinos, x.totalpoints, x.eggclicks, x.prestiges,
                         x.achievements, x.upgrades, x.earnedEggs, x.earnedCriticals, x.earnedPiggybank})
            out += num(v) + ',';
        out += num(x.earnedOffline) + '\n';
    }
    return writeFile(file, out);
}

Status writeEvents(const Result& r, const std::filesystem::path& file) {
    std::string out = std::string(kEventsHeader) + '\n';
    for (const Event& e : r.events) {
        std::string name = e.name; // a field of its own: no comma, no line break
        std::replace_if(
            name.begin(), name.end(), [](char ch) { return ch == ',' || ch == '\n'; }, ' ');
        out += num(e.hours) + ',' + e.kind + ',' + num(e.what) + ',' + name + '\n';
    }
    return writeFile(file, out);
}

bool readCsv(const std::filesystem::path& file, Result& r) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false;
    while (std::getline(in, line)) {
        Row x{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &x.hours,
                        &x.gold, &x.gems, &x.bones, &x.dinos, &x.totalpoints, &x.eggclicks, &x.prestiges,
                        &x.achievements, &x.upgrades, &x.earnedEggs, &x.earnedCriticals, &x.earnedPiggybank,
                        &x.earnedOffline) != 14)
            return false;
        r.rows.push_back(x);
    }
    return true;
}

bool readEvents(const std::filesystem::path& file, Result& r) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        Event e;
        std::string h, what;
        if (!std::getline(ss, h, ',') || !std::getline(ss, e.kind, ',') || !std::getline(ss, what, ','))
            return false;
        std::getline(ss, e.name);
        char* end = nullptr;
        e.hours = std::strtod(h.c_str(), &end);
        if (*end) return false;
        e.what = std::strtod(what.c_str(), &end);
        if (*end) return false;
        r.events.push_back(e);
    }
    return true;
}

} // namespace clutch::sim
