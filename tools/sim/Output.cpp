/*
 * Looks after run folders and the processes that work for a run. A manifest written as running is
 * also kept in memory, and Workers uses that list to mark the runs as interrupted when a stop
 * signal comes. Workers blocks the stop and child signals from its construction until restore, and
 * takes them in wait and finish, so stopping happens at known points and not inside a handler.
 * Child processes undo the blocking before they do their work.
 */
#include "Output.h"

#include "Sim.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace clutch::sim {

namespace fs = std::filesystem;

namespace {

// The manifests of the runs under way, by folder, to be marked when the process is stopped.
std::map<fs::path, Manifest>& watched() {
    static std::map<fs::path, Manifest> m;
    return m;
}

// SIGCHLD is in the set so that wait() can sleep for a finished child and a stop request in one
// call.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    return set;
}

// In a child: the signals as a plain process has them.
void plainSignals() {
    const sigset_t set = stopSignals();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// readManifest looks up these same keys, so a renamed key must change in both places.
std::string manifestText(const Manifest& m) {
    nlohmann::json j = {{"tool", "clutch-sim"},
                        {"build", CLUTCH_VERSION},
                        {"command", m.command},
                        {"rules_sha256", m.rulesSha256},
                        {"rules_changed", m.rulesChanged},
                        {"policy", m.policy},
                        {"hours", m.hours},
                        {"first_seed", m.firstSeed},
                        {"seeds", m.seeds},
                        {"status", m.status}};
    return j.dump(2) + "\n";
}

} // namespace

// Leaves an empty folder that can be written in, or says why not. A folder with files but no
// manifest is refused even with force, so a mistyped path does not wipe someone's other files.
Status prepareRunFolder(const fs::path& dir, bool force) {
    std::error_code ec;
    const auto st = fs::status(dir, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st)) return Failure{dir.string() + " is not a folder"};
        bool empty = true;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) empty = false;
        if (ec) return Failure{"cannot read the folder " + dir.string() + ": " + ec.message()};
        if (!empty) {
            if (!fs::exists(dir / kManifest))
                return Failure{dir.string() +
                               " holds files that are not a simulator run; name a new or empty folder"};
            if (!force)
                return Failure{dir.string() + " holds another run; --force clears it, or name a new folder"};
            // Clears what is in the folder but keeps the folder itself, and stops at the first
            // entry that cannot be removed.
            for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
                std::error_code rm;
                fs::remove_all(it->path(), rm);
                if (rm) return Failure{"cannot clear " + it->path().string() + ": " + rm.message()};
            }
            if (ec) return Failure{"cannot read the folder " + dir.string() + ": " + ec.message()};
        }
    } else {
        fs::create_directories(dir, ec);
        if (ec) return Failure{"cannot make the folder " + dir.string() + ": " + ec.message()};
    }
    // A folder the run can write in: found now, before any seed runs.
    const fs::path probe = dir / ".write-test";
    if (Status s = writeFile(probe, ""); !s) return Failure{"cannot write in " + dir.string()};
    fs::remove(probe, ec);
    return {};
}

// The in-memory list changes only after the file is written. Any status but running takes the
// folder off it, so a finished run is not marked as interrupted later.
Status writeManifest(const fs::path& dir, const Manifest& m) {
    if (Status s = writeFile(dir / kManifest, manifestText(m)); !s) return s;
    if (m.status == "running")
        watched()[dir] = m;
    else
        watched().erase(dir);
    return {};
}

// A missing key or a value of the wrong type throws inside the try and comes back as a Failure.
// Only rules_changed may be absent; it then reads as an empty list.
clutch::Result<Manifest> readManifest(const fs::path& dir) {
    std::ifstream in(dir / kManifest);
    if (!in) return Failure{"no run in " + dir.string() + " (no " + kManifest + ")"};
    try {
        const auto j = nlohmann::json::parse(in);
        Manifest m;
        m.command = j.at("command").get<std::vector<std::string>>();
        m.rulesSha256 = j.at("rules_sha256").get<std::string>();
        m.rulesChanged = j.value("rules_changed", std::vector<std::string>{});
        m.policy = j.at("policy").get<std::string>();
        m.hours = j.at("hours").get<double>();
        m.firstSeed = j.at("first_seed").get<std::uint64_t>();
        m.seeds = j.at("seeds").get<int>();
        m.status = j.at("status").get<std::string>();
        return m;
    } catch (const nlohmann::json::exception& e) {
        return Failure{"the manifest of " + dir.string() + " cannot be read: " + e.what()};
    }
}

// A gnuplot expression that skips what a log axis cannot show: column 4 gives ($4>0?$4:NaN).
std::string positiveColumn(int column) {
    const std::string c = std::to_string(column);
    return "($" + c + ">0?$" + c + ":NaN)";
}

Status runGnuplot(const fs::path& dir, const std::string& script, const std::string& log) {
    // Empties the output buffers before the fork; otherwise the child would hold a copy of any
    // waiting text.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return Failure{std::string("cannot start gnuplot: ") + std::strerror(errno)};
    if (pid == 0) {
        plainSignals();
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        // Opened after the chdir, so the log lands in the run's folder. The copy made by dup2
        // stays open through exec, while the original descriptor closes.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) ::dup2(fd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) ::dup2(null, STDOUT_FILENO);
        char* const argv[] = {const_cast<char*>("gnuplot"), const_cast<char*>(script.c_str()), nullptr};
        ::execvp("gnuplot", argv);
        ::_exit(127);
    }
    int status = 0;
    // A signal can break off the wait while gnuplot still runs, so EINTR means try again.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return Failure{std::string("cannot wait for gnuplot: ") + std::strerror(errno)};
    // The child exits with 127 when execvp returns, which it does only on failure.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Failure{"gnuplot is not installed"};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return Failure{"gnuplot failed (see " + (dir / log).string() + ")"};
    return {};
}

// ---------------------------------------------------------------- workers

Workers::Workers() {
    // Blocked signals stay pending until wait() or finish() takes them, so one that comes between
    // two calls is not lost.
    const sigset_t set = stopSignals();
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

Workers::~Workers() {
    restore();
}

// Acts once, so the destructor may call it again after finish().
void Workers::restore() {
    if (restored_) return;
    restored_ = true;
    const sigset_t set = stopSignals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The parent gets the child's pid, or a negative number if the fork failed. The child does not
// return from here: it runs the work and exits with its result.
int Workers::start(const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (pid > 0) pids_.push_back(pid);
        return pid;
    }
    plainSignals();
    // Stopped with the parent however the parent goes (even SIGKILL), and at once if it
    // went before this line.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid shows that case.
    if (::getppid() != parent) ::_exit(1);
    const int code = work();
    std::fflush(nullptr);
    ::_exit(code);
}

// Gives back one ended worker per call and should be called only while one is running, since
// without a child it sleeps until a stop signal.
Workers::Ended Workers::wait() {
    const sigset_t set = stopSignals();
    for (;;) {
        int status = 0;
        // Looks for an ended child before sleeping, because several SIGCHLD can merge into one.
        // When two workers end together, the next call finds the second here.
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            std::erase(pids_, pid);
            Ended e;
            e.pid = pid;
            e.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (WIFSIGNALED(status)) e.why = std::string("stopped by ") + strsignal(WTERMSIG(status));
            return e;
        }
        siginfo_t info;
        if (::sigwaitinfo(&set, &info) < 0) continue;
        if (info.si_signo == SIGINT || info.si_signo == SIGTERM) interrupt(info.si_signo);
    }
}

void Workers::finish() {
    const sigset_t set = stopSignals();
    const timespec now{0, 0};
    siginfo_t info;
    // A zero timeout takes just the signals already pending. A stop that came after the last
    // wait() is thus handled by interrupt() before the signals are unblocked.
    for (int sig; (sig = ::sigtimedwait(&set, &info, &now)) > 0;)
        if (sig == SIGINT || sig == SIGTERM) interrupt(sig);
    restore();
}

// The workers are stopped and waited for before the manifests change, so none is still writing
// when its run is marked.
void Workers::interrupt(int signal) {
    for (int pid : pids_) ::kill(pid, SIGTERM);
    for (int pid : pids_) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pids_.clear();
    // A copy, because writeManifest erases each folder from the watched list, which would break a
    // loop over the list itself.
    auto runs = watched();
    for (auto& [dir, m] : runs) {
        m.status = "interrupted";
        (void)writeManifest(dir, m);
    }
    std::fprintf(stderr, "clutch-sim: interrupted (%s); the run is marked so in its manifest\n",
                 strsignal(signal));
    std::fflush(stderr);
    // With the default action back and the signal unblocked, raising it ends the process by that
    // signal, so the caller sees the true cause. The exit after it is a fallback, with 130 for
    // SIGINT.
    std::signal(signal, SIG_DFL);
    restore();
    ::raise(signal);
    ::_exit(128 + signal);
}

} // namespace clutch::sim
