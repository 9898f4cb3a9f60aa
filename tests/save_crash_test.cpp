// The crash checker on the real binary: the game runs a save sequence (play with a hatch, an
// import, a restore) with every file operation it makes on its save folder recorded
// (tests/fs_trace). From the record, a disk that keeps only what was synced builds every state a
// crash (a power loss) may leave after each operation: of the renames, removals and new files
// not yet made lasting by a sync of their folder, any first few (in order) reached the disk; of
// each file's data not yet synced, all or none did. The game is then started on every such
// state. What it finds must be a pair of files the sequence had written whole, not older than
// its last save made lasting, never a mixture; after the sequence ends, only its last pair.
#include "Binary.h"
#include "platform/SaveDisk.h"
#include "state/Backups.h"
#include "state/SaveText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using namespace clutch;
namespace fs = std::filesystem;

namespace {

// A folder's files by path ("backups/save-…"); the debug log is left out (it is no save).
using Files = std::map<std::string, std::string>;

Files readFolder(const fs::path& dir) {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), dir).string();
        if (rel == "debug.log") continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

void writeFolder(const fs::path& dir, const Files& files) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [rel, data] : files) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << data;
    }
}

// Runs the game with the arguments; with `trace`, records its file operations on `folder` there.
int runGame(const std::vector<std::string>& args, const fs::path& folder = {}, const fs::path& trace = {}) {
    std::vector<std::pair<std::string, std::string>> env;
    if (!trace.empty()) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env = {
            {"CLUTCH_TRACE_DIR", folder.string()},
            {"CLUTCH_TRACE_FILE", trace.string()},
            {"LD_PRELOAD", CLUTCH_FS_TRACE},
            // The recorder comes first, ahead of the sanitizers' runtime in their build.
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") + "verify_asan_link_order=0"}};
    }
    return test::runClutch(args, {}, false, env).first;
}

struct Op {
    std::string kind; // open write fsync close rename unlink mkdir other
    int fd = -1;
    std::string path, to;
    bool create = false, truncate = false;
    long long at = 0;
    std::string data;
};

std::vector<Op> readTrace(const fs::path& file) {
    std::vector<Op> ops;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Op op;
        s >> op.kind;
        if (op.kind == "open") {
            int c = 0, t = 0;
            s >> op.fd >> op.path >> c >> t;
            op.create = c, op.truncate = t;
        } else if (op.kind == "write") {
            std::string hex;
            s >> op.fd >> op.at >> hex;
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                op.data += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        } else if (op.kind == "fsync" || op.kind == "close") {
            s >> op.fd;
        } else if (op.kind == "rename") {
            s >> op.path >> op.to;
        } else if (op.kind == "unlink" || op.kind == "mkdir") {
            s >> op.path;
        } else {
            op.path = line; // a change the model does not know
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// A disk that keeps, through a crash, only what a sync made lasting: a file's data once the file
// was synced, a folder's entries (new names, renames, removals) once the folder was.
class SyncedDisk {
  public:
    explicit SyncedDisk(const Files& start) {
        for (const auto& [path, data] : start) {
            names_[path] = lasting_[path] = static_cast<int>(inodes_.size());
            inodes_.push_back({data, data});
        }
    }

    // Applies one operation; false for one the model does not know.
    bool apply(const Op& op) {
        if (op.kind == "open") {
            const auto it = names_.find(op.path);
            if (it != names_.end()) {
                if (op.truncate) inodes_[it->second].now.clear();
                fds_[op.fd] = {it->second, ""};
            } else if (op.create) {
                const int inode = static_cast<int>(inodes_.size());
                inodes_.push_back({});
                names_[op.path] = inode;
                pending_.push_back({folderOf(op.path), "", op.path, inode});
                fds_[op.fd] = {inode, ""};
            } else {
                fds_[op.fd] = {-1, op.path}; // a folder, opened to sync it
            }
        } else if (op.kind == "write") {
            std::string& now = inodes_.at(fds_.at(op.fd).inode).now;
            if (now.size() < static_cast<size_t>(op.at) + op.data.size()) now.resize(op.at + op.data.size());
            now.replace(static_cast<size_t>(op.at), op.data.size(), op.data);
        } else if (op.kind == "fsync") {
            const Fd& f = fds_.at(op.fd);
            if (f.inode >= 0) {
                inodes_[f.inode].lasting = inodes_[f.inode].now;
            } else {
                for (auto it = pending_.begin(); it != pending_.end();)
                    if (it->folder == f.folder) {
                        apply(*it, lasting_);
                        it = pending_.erase(it);
                    } else {
                        ++it;
                    }
            }
        } else if (op.kind == "close") {
            fds_.erase(op.fd);
        } else if (op.kind == "rename") {
            if (folderOf(op.path) != folderOf(op.to)) return false;
            const int inode = names_.at(op.path);
            names_.erase(op.path);
            names_[op.to] = inode;
            pending_.push_back({folderOf(op.path), op.path, op.to, inode});
        } else if (op.kind == "unlink") {
            names_.erase(op.path);
            pending_.push_back({folderOf(op.path), op.path, "", -1});
        } else if (op.kind != "mkdir") {
            return false; // folders are made as their files need them
        }
        return true;
    }

    // The folder as the running process sees it.
    Files now() const {
        Files out;
        for (const auto& [path, inode] : names_) out[path] = inodes_[inode].now;
        return out;
    }

    // Every folder a crash at this moment may leave.
    std::set<Files> crashStates() const {
        std::map<std::string, std::vector<Entry>> byFolder;
        for (const Entry& e : pending_) byFolder[e.folder].push_back(e);
        std::vector<std::map<std::string, int>> namings{lasting_};
        for (const auto& [folder, entries] : byFolder) {
            std::vector<std::map<std::string, int>> more;
            for (const auto& base : namings) {
                std::map<std::string, int> n = base;
                more.push_back(n);
                for (const Entry& e : entries) {
                    apply(e, n);
                    more.push_back(n);
                }
            }
            namings = std::move(more);
        }
        std::set<Files> out;
        for (const auto& n : namings) {
            std::vector<int> unsynced;
            for (const auto& [path, inode] : n)
                if (inodes_[inode].now != inodes_[inode].lasting) unsynced.push_back(inode);
            for (size_t mask = 0; mask < (size_t{1} << unsynced.size()); ++mask) {
                Files f;
                for (const auto& [path, inode] : n) {
                    const auto at = std::find(unsynced.begin(), unsynced.end(), inode);
                    const bool kept = at != unsynced.end() && (mask >> (at - unsynced.begin()) & 1);
                    f[path] = kept ? inodes_[inode].now : inodes_[inode].lasting;
                }
                out.insert(std::move(f));
            }
        }
        return out;
    }

    // Whether the operation synced the save folder itself.
    bool syncsTheFolder(const Op& op) const {
        const auto it = fds_.find(op.fd);
        return op.kind == "fsync" && it != fds_.end() && it->second.inode < 0 && it->second.folder == ".";
    }

  private:
    struct Inode {
        std::string lasting, now;
    };
    struct Fd {
        int inode;
        std::string folder;
    };
    struct Entry {
        std::string folder, from, to;
        int inode;
    };
    static void apply(const Entry& e, std::map<std::string, int>& names) {
        if (!e.from.empty()) names.erase(e.from);
        if (!e.to.empty()) names[e.to] = e.inode;
    }
    std::vector<Inode> inodes_;
    std::map<std::string, int> names_, lasting_;
    std::map<int, Fd> fds_;
    std::vector<Entry> pending_;
};

struct Checker {
    fs::path dir;
    std::map<Files, nlohmann::json> started;
    int starts = 0;
    Files last; // the folder the last sequence left

    // What a start of the game finds in the folder: its values, as the state dump has them.
    const nlohmann::json& start(const Files& files) {
        const auto it = started.find(files);
        if (it != started.end()) return it->second;
        writeFolder(dir / "start", files);
        const fs::path dump = dir / "dump.json";
        fs::remove(dump);
        ++starts;
        EXPECT_EQ(
            runGame({"--headless", "--data-dir", (dir / "start").string(), "--steps", "1", "--seed", "1",
                     "--start-time", "20001", "--score-server", "off", "--dump-state", dump.string()}),
            0);
        std::ifstream in(dump);
        const auto d = nlohmann::json::parse(in, nullptr, false);
        nlohmann::json found;
        for (const char* key : {"globals", "achievements", "upgrades"})
            if (d.is_object() && d.contains(key)) found[key] = d[key];
        return started[files] = found;
    }

    // No write of the files under way: the commit record, if any, holds what the files hold.
    static bool quiet(const Files& f) {
        const auto it = f.find(kCommitRecord);
        if (it == f.end()) return true;
        std::string error;
        const auto record = readCommitRecord(it->second, error);
        auto of = [&](const char* name) {
            const auto at = f.find(name);
            return at == f.end() ? std::nullopt : std::optional<std::string>(at->second);
        };
        return record && record->files == SaveContents{of("persistent.ini"), of("temporary.ini")};
    }

    // Runs the sequence on the folder holding `before`, then starts the game on every state a
    // crash after each of its operations may leave. Returns the crash states tried.
    int check(const char* what, const Files& before, const std::vector<std::string>& args) {
        SCOPED_TRACE(what);
        const fs::path save = dir / "save", trace = dir / "trace";
        writeFolder(save, before);
        fs::remove(trace);
        std::vector<std::string> all = {"--data-dir", save.string()};
        all.insert(all.end(), args.begin(), args.end());
        EXPECT_EQ(runGame(all, save, trace), 0);
        const std::vector<Op> ops = readTrace(trace);
        EXPECT_FALSE(ops.empty());

        // The folder as the process saw it after each operation, and which of them were saved
        // lasting: the start, each sync of the folder with no write of both files under way, the end.
        SyncedDisk disk(before);
        std::vector<Files> seen{before};
        std::vector<bool> lasting{true};
        std::vector<std::set<Files>> crashes{disk.crashStates()};
        for (const Op& op : ops) {
            const bool syncs = disk.syncsTheFolder(op);
            EXPECT_TRUE(disk.apply(op)) << "an operation the checker does not model: " << op.path;
            seen.push_back(disk.now());
            lasting.push_back(syncs && quiet(seen.back()));
            crashes.push_back(disk.crashStates());
        }
        lasting.back() = true; // the sequence has ended: all it wrote was saved
        const Files& after = seen.back();
        last = after;
        EXPECT_TRUE(quiet(after));
        EXPECT_EQ(readFolder(save), after); // the record is what was done

        auto pair = [](const Files& f) {
            auto of = [&](const char* name) {
                const auto it = f.find(name);
                return it == f.end() ? std::string("-") : it->second;
            };
            return of("persistent.ini") + " / " + of("temporary.ini");
        };
        std::set<Files> tried;
        int lastLasting = 0;
        for (size_t k = 0; k < seen.size(); ++k) {
            if (lasting[k] && k + 1 < seen.size()) lastLasting = static_cast<int>(k);
            size_t next = k;
            while (!quiet(seen[next])) ++next;
            // A crash during the last operation's sync may still lose what was not synced: the
            // end counts as saved only for the states after it.
            const int from = k + 1 == seen.size() ? static_cast<int>(k) : lastLasting;
            for (const Files& state : crashes[k]) {
                tried.insert(state);
                const nlohmann::json& found = start(state);
                bool whole = false;
                for (size_t j = next + 1; j-- > static_cast<size_t>(from) && !whole;)
                    whole = quiet(seen[j]) && start(seen[j]) == found;
                EXPECT_TRUE(whole)
                    << "after operation " << k << " of " << ops.size()
                    << ", a start found neither a pair written whole nor a newer one; the files: "
                    << pair(state) << "; the last pair saved: " << pair(seen[from]);
                if (!whole) return static_cast<int>(tried.size());
            }
        }
        return static_cast<int>(tried.size());
    }
};

const std::string kAccount = "[player]\nusername=\"Rex\"\npid=\"ID_1234\"\ngems=350\nupgrades=[3,2,0,1]\n";
const std::string kRun = "[player]\neggclicks=20\neggclicksleft=6\ngold=2400\ndinolist=[0,2,1]\n"
                         "lastonline=20000\n";
const std::string kOtherAccount = "[player]\nusername=\"Rex\"\npid=\"ID_1234\"\ngems=9\nupgrades=[1]\n";
const std::string kOtherRun =
    "[player]\neggclicks=3\neggclicksleft=30\ngold=5\ndinolist=[4]\nlastonline=19999\n";

} // namespace

TEST(CrashStates, EveryStartAfterACrashFindsAWholePairNotOlderThanTheLastSave) {
    const test::Scratch scratch("crash");
    Checker c;
    c.dir = scratch.dir;
    const Files start = {{"persistent.ini", kAccount}, {"temporary.ini", kRun}};

    // Play: taps until the egg hatches and on (a save at the hatch, one per changed step), then the end.
    {
        std::ofstream script(c.dir / "taps.txt");
        for (int step = 2; step <= 40; step += 2) script << step << " press 360 690\n";
    }
    int states = c.check("play", start,
                         {"--headless", "--script", (c.dir / "taps.txt").string(), "--steps", "45", "--seed",
                          "7", "--start-time", "20000.5", "--score-server", "off"});

    // An import, over files that have a backup.
    const fs::path text = c.dir / "import.txt";
    std::ofstream(text) << makeSaveText({kOtherAccount, kOtherRun});
    Files withBackup = start;
    {
        MemoryDisk d;
        d.files = {{"persistent.ini", kOtherAccount}, {"temporary.ini", kOtherRun}};
        ASSERT_TRUE(takeBackup(d, 19990, nullptr));
        for (const auto& [name, data] : d.files)
            if (name.rfind("backups/", 0) == 0) withBackup[name] = data;
    }
    states += c.check("an import", start, {"--import-save", text.string()});
    states += c.check("a restore", withBackup, {"--restore-backup", "1"});

    // A purchase, a prestige and a full reset, each played from its screen.
    auto played = [&](const char* name, const std::string& script, int steps) {
        std::ofstream(c.dir / name) << script;
        return std::vector<std::string>{
            "--headless", "--script", (c.dir / name).string(), "--steps", std::to_string(steps),
            "--seed",     "3",        "--start-time",          "20000",   "--score-server",
            "off"};
    };
    const Files rich = {
        {"persistent.ini", kAccount},
        {"temporary.ini", "[player]\ngold=5000\ndinolist=[40,0,0,6,0,0,0,2]\nlastonline=20000\n"},
        {"settings.ini", "[settings]\nhints=\"tapegg,shop,piggybank,chest,prestige\"\n"}};
    auto holds = [&](const char* name, const std::string& text) {
        const auto it = c.last.find(name);
        return it != c.last.end() && it->second.find(text) != std::string::npos;
    };
    states += c.check("a purchase", rich,
                      played("buy.txt", "5 press @oTabUpgrades\n10 press @oUpgrade 240 -34\n", 15));
    EXPECT_FALSE(holds("temporary.ini", "gold=5000")) << "nothing was bought";
    states += c.check("a prestige", rich,
                      played("prestige.txt",
                             "5 press @oTabDinos\n10 press @oDino 240 -4\n16 press @oPrestigeButton\n", 22));
    EXPECT_TRUE(holds("persistent.ini", "dinoprestige=[1")) << "no prestige was made";
    states += c.check(
        "a full reset", rich,
        played("reset.txt", "5 press @oTabLeaderboard\n10 press @oTabReset\n12 press @oTabReset\n", 16));
    EXPECT_FALSE(holds("persistent.ini", "ID_1234")) << "the game was not reset";
    RecordProperty("crash_states", states);
    RecordProperty("starts", c.starts);
    std::printf("%d crash states, %d starts of the game\n", states, c.starts);
}
