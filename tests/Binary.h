// The real `clutch` binary for tests: started with a command line and an environment, its
// stderr collected, waited for with a time limit. A scratch folder per test holds saves,
// scripts and dumps.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace clutch::test {

// A folder of its own under the system's temporary folder, removed at the end.
struct Scratch {
    std::filesystem::path dir;
    explicit Scratch(const std::string& name) {
        dir = std::filesystem::temp_directory_path() / ("clutch-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        for (auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return dir / name; }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    nlohmann::json dump(const std::string& name) const {
        const std::string text = read(name);
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
};

// One running game.
class Child {
  public:
    // `unset` names environment variables the game does not get.
    // `unprivileged`: run as a user the folder permissions hold for (root ignores them).
    // `set`: environment variables the game gets besides the test's own.
    Child(const std::vector<std::string>& args, const std::vector<std::string>& unset = {},
          bool unprivileged = false, const std::vector<std::pair<std::string, std::string>>& set = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        static std::string binary = CLUTCH_TEST_BINARY;
        // Opened before the user changes: the build may sit in a folder only its owner enters
        // (root's home is mode 700), while the game itself may be run by anyone.
        const bool drop = unprivileged && ::geteuid() == 0;
        const int exe = drop ? ::open(binary.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDERR_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            for (const auto& name : unset) ::unsetenv(name.c_str());
            constexpr uid_t kNobody = 65534;
            if (drop &&
                (exe < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(126);
            ::setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : set) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(binary.data());
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            if (drop)
                ::fexecve(exe, argv.data(), environ);
            else
                ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        if (exe >= 0) ::close(exe);
        ::close(fds[1]);
        err_ = fds[0];
        ::fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status, or nothing when the game still runs after `limit`.
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            drain();
            int st = 0;
            const pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        drain();
        return status_;
    }
    // Stops the game (SIGSTOP) and returns once it has stopped: kill() only asks, and a game
    // still running might be halfway through writing a save.
    bool stop() {
        if (::kill(pid_, SIGSTOP) != 0) return false;
        int st = 0;
        const pid_t r = ::waitpid(pid_, &st, WUNTRACED);
        if (r == pid_ && WIFSTOPPED(st)) return true;
        if (r == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    // Everything the game wrote on stderr so far.
    const std::string& stderrText() {
        drain();
        return errText_;
    }

  private:
    void drain() {
        char buf[4096];
        ssize_t n;
        while (err_ >= 0 && (n = ::read(err_, buf, sizeof buf)) > 0)
            errText_.append(buf, static_cast<size_t>(n));
    }
    pid_t pid_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string errText_;
};

// Runs the game to its end: the exit status and its stderr.
inline std::pair<int, std::string>
runClutch(const std::vector<std::string>& args, const std::vector<std::string>& unset = {},
          bool unprivileged = false, const std::vector<std::pair<std::string, std::string>>& set = {}) {
    Child c(args, unset, unprivileged, set);
    const auto status = c.wait();
    return {status.value_or(-1), c.stderrText()};
}

} // namespace clutch::test
