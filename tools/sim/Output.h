// Where a run's files go and what vouches for them: a fresh run folder with its manifest
// (the command line, the rules' hash, the build, the seeds, and whether the run finished),
// the workers stopped with the parent on SIGINT or SIGTERM, and gnuplot run without a shell.
#pragma once

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace clutch::sim {

inline constexpr const char* kManifest = "manifest.json";

// Makes `dir` ready for a new run: a folder that does not exist is made, an empty one is used.
// A folder holding another run (its manifest) is refused unless `force`, which clears it first;
// a folder holding other files is refused whatever `force` says (it is not the simulator's to
// clear).
Status prepareRunFolder(const std::filesystem::path& dir, bool force);

// What the manifest says about a run.
struct Manifest {
    std::vector<std::string> command;      // the command line, word by word
    std::string rulesSha256;               // of the rules the run played by (its rules.json)
    std::vector<std::string> rulesChanged; // where they differ from the game's own, a line each
    std::string policy;
    double hours = 0;
    std::uint64_t firstSeed = 0;
    int seeds = 0;
    std::string status = "running"; // running, complete, failed, interrupted
};

// Writes (or rewrites) DIR/manifest.json. While its status is "running" the folder is watched:
// when the process is stopped by SIGINT or SIGTERM during a batch, its manifest is marked
// "interrupted".
Status writeManifest(const std::filesystem::path& dir, const Manifest& m);
clutch::Result<Manifest> readManifest(const std::filesystem::path& dir);

// gnuplot's expression for a data column on a log scale: the value, or no point where it is
// 0 or below.
std::string positiveColumn(int column);

// Runs `gnuplot SCRIPT` in `dir` as a child process (no shell), its messages into the file `log`.
Status runGnuplot(const std::filesystem::path& dir, const std::string& script, const std::string& log);

// The workers of a batch, each a forked child. While a Workers lives, SIGINT and SIGTERM do
// not stop the parent at once: the next wait() or finish() stops every worker, marks the
// watched manifests "interrupted", and ends the process by the same signal. A worker dies
// with its parent, whatever stops the parent.
class Workers {
  public:
    Workers();
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Forks a worker that runs `work` and exits with its result; its pid, or -1.
    int start(const std::function<int()>& work);

    struct Ended {
        int pid = -1;
        bool ok = false;
        std::string why; // for a worker stopped by a signal; a worker that failed said why itself
    };
    // Waits for one worker to end (there must be one running).
    Ended wait();
    int running() const { return static_cast<int>(pids_.size()); }
    // After the last worker: a signal that came meanwhile ends the run as in wait().
    void finish();

  private:
    [[noreturn]] void interrupt(int signal);
    std::vector<int> pids_;
    bool restored_ = false;
    void restore();
};

} // namespace clutch::sim
