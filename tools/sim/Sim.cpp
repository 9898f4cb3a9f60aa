#include "Sim.h"

#include "Policy.h"
#include "achievements/Achievements.h"
#include "app/Game.h"
#include "app/Session.h"
#include "dinos/Collection.h"
#include "platform/ListSerializer.h"
#include "state/SaveFiles.h"
#include "stats/Upgrades.h"

#include <chrono>
#include <cmath>
#include <cstdio>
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
// the folder ends as a plain run would leave it.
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
        return true;
    }
    bool remove(const std::string& name, bool) override {
        files_.erase(name);
        changed_.erase(name);
        removed_.insert(name);
        return true;
    }
    std::string keepAside(const std::string& name) override {
        files_.erase(name);
        return folder_.keepAside(name);
    }

    // Writes every file that changed, durably, and deletes those that went.
    bool flush(std::string& why) {
        bool ok = true;
        for (const auto& name : removed_) folder_.remove(name, true);
        for (const auto& name : changed_) ok = folder_.replace(name, files_[name], true, why) && ok;
        removed_.clear();
        changed_.clear();
        return ok;
    }

  private:
    FolderDisk folder_;
    std::map<std::string, std::string> files_;
    std::set<std::string> changed_, removed_;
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

void writeRichSave(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    AchievementTable all(kAchievementCount, TableRow{kUnlocked + 1, 0}); // unlocked and seen
    std::ofstream p(dir / keys::kPersistent);
    p << "[player]\n"
      << keys::kUsername << "=\"" << kPlayerName << "\"\n"
      << keys::kPid << "=\"ID_sim\"\n"
      << keys::kAchievements << '=' << encodeTable(all) << '\n';
    std::ofstream t(dir / keys::kTemporary);
    t << "[player]\n"
      << keys::kDinolist << '=' << encodeList(std::vector<double>(kSpeciesCount, kRichCopies)) << '\n';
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

void Run::event(const std::string& kind, double what) {
    result.events.push_back({hours(), kind, what});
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

void Run::record() {
    World& w = world();
    GameState& gs = w.state();
    SaveStore& store = w.store();
    Row row{};
    row.hours = hours();
    row.gold = gs.gold;
    row.gems = gs.gems;
    row.bones = gs.bones;
    row.dinos = sum(gs.dinolist);
    row.totalpoints = TotalPoints(store, gs);
    row.eggclicks = gs.eggclicks;
    row.prestiges = sum(gs.dinoprestige);
    row.achievements = unlockedAchievements(store);
    row.upgrades = sum(load_upgrade_levels(store));
    result.rows.push_back(row);
}

void Run::watch() {
    World& w = world();
    const GameState& gs = w.state();
    // Egg sizes by powers of ten: the first time the egg reaches each.
    while (gs.eggclicks >= nextEggSize_) {
        event("eggsize", nextEggSize_);
        nextEggSize_ *= 10;
    }
    for (int s = 0; s < kSpeciesCount; ++s) {
        const auto i = static_cast<size_t>(s);
        if (!seenSpecies_[i] && (gs.dinolist[i] > 0 || gs.dinoprestige[i] > 0)) {
            seenSpecies_[i] = true;
            event("species", s);
        }
    }
    const auto table = load_achievements(w.store());
    if (seenAchievements_.size() != table.size()) seenAchievements_.assign(table.size(), false);
    for (size_t i = 0; i < table.size(); ++i) {
        const bool on = table[i][0] >= kUnlocked;
        if (on && !seenAchievements_[i]) event("achievement", static_cast<double>(i));
        seenAchievements_[i] = on;
    }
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
    std::filesystem::create_directories(dir);
    if (c.rich) writeRichSave(dir);
    // A new game: no name yet, only the premium levels bought before the start.
    if (!std::filesystem::exists(dir / keys::kPersistent) && !c.boughtAtStart.empty()) {
        std::ofstream p(dir / keys::kPersistent);
        std::vector<double> levels(kUpgradeCount, 0.0);
        double gems = keys::kNewGems;
        for (auto [index, level] : c.boughtAtStart) {
            for (int l = 0; l < level; ++l) gems -= upgradePrice(index, l);
            levels[static_cast<size_t>(index)] = level;
        }
        p << "[player]\n"
          << keys::kUpgrades << '=' << encodeList(levels) << '\n'
          << keys::kGems << '=' << formatStoredNumber(gems) << '\n';
    }

    Options o;
    o.headless = true;
    o.seed = seed;
    o.scoreServer = "off";
    o.startTime = c.startTime;
    o.dataDir = dir.string();
    o.os = c.os;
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

    Run run(session, r);
    w.start();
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
        w.step();
        session.advanceClock();
        ++r.steps;
        if (++sinceRow == kStepsPerMinute) {
            sinceRow = 0;
            run.record();
            run.watch();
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

void writeCsv(const Result& r, const std::filesystem::path& file) {
    std::ofstream out(file);
    out << kCsvHeader << '\n';
    for (const Row& x : r.rows)
        out << num(x.hours) << ',' << num(x.gold) << ',' << num(x.gems) << ',' << num(x.bones) << ','
            << num(x.dinos) << ',' << num(x.totalpoints) << ',' << num(x.eggclicks) << ',' << num(x.prestiges)
            << ',' << num(x.achievements) << ',' << num(x.upgrades) << '\n';
}

void writeEvents(const Result& r, const std::filesystem::path& file) {
    std::ofstream out(file);
    out << "hours,kind,what\n";
    for (const Event& e : r.events) out << num(e.hours) << ',' << e.kind << ',' << num(e.what) << '\n';
}

bool readCsv(const std::filesystem::path& file, Result& r) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) return false;
    while (std::getline(in, line)) {
        Row x{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &x.hours, &x.gold, &x.gems,
                        &x.bones, &x.dinos, &x.totalpoints, &x.eggclicks, &x.prestiges, &x.achievements,
                        &x.upgrades) != 10)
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
        if (!std::getline(ss, h, ',') || !std::getline(ss, e.kind, ',') || !std::getline(ss, what))
            return false;
        e.hours = std::stod(h);
        e.what = std::stod(what);
        r.events.push_back(e);
    }
    return true;
}

} // namespace clutch::sim
