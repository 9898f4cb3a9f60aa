// Helpers shared by the benchmarks: a game World on real save files in a temporary folder,
// and percentiles of per-iteration times reported as counters.
#pragma once

#include "app/Game.h"
#include "egg/oEgg.h"
#include "platform/FakeServices.h"
#include "platform/World.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace clutch::bench {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        path = std::filesystem::temp_directory_path() /
               ("clutch-bench-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

struct GameRig {
    TempDir dir;
    FolderDisk disk{dir.path};
    DebugLog log;
    SaveStore store{disk, &log};
    ManualClock clock{20000.5};
    Pictures pictures;
    FakeHttpClient http;
    FakeTextDialog dialog;
    NullAdService ads;
    Settings settings;
    std::unique_ptr<World> world;

    explicit GameRig(const std::filesystem::path& manifest) : pictures(Pictures::fromManifest(manifest)) {
        WorldServices svc{&store, &clock, &log, &pictures, &http, &dialog, &ads, &settings};
        world = std::make_unique<World>(svc, makeScreenTable(), 1);
        // A returning player: a new one would wait on the name dialog for ever.
        std::string why;
        disk.replace("persistent.ini", "[player]\nusername=\"Bench\"\npid=\"ID_bench\"\n", false, why);
        world->start();
        while (world->screen() != 1) step();
    }
    void step() {
        world->step();
        clock.advanceSeconds(1.0 / kStepsPerSecond);
    }
    oEgg& egg() { return *world->find<oEgg>(); }
};

// The reference that `save` is held against: write each file to a temporary name, sync it,
// rename it over the old one, sync the folder: what any crash-safe writer must do at the least.
inline void bareReplace(const std::filesystem::path& dir, const std::string& name, const std::string& data) {
    const auto tmp = dir / (name + ".tmp"), target = dir / name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, data.data(), data.size()) < 0) std::abort();
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), target.c_str());
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(d);
    ::close(d);
}

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The two save files as they stand in a folder, to write back over themselves by the bare
// reference: the same folder, names and sizes as the game's own writes.
struct SaveFileCopies {
    std::filesystem::path dir;
    std::string persistent, temporary;

    explicit SaveFileCopies(const std::filesystem::path& folder)
        : dir(folder), persistent(slurp(folder / "persistent.ini")),
          temporary(slurp(folder / "temporary.ini")) {}
    void bareReplaceOfBoth() const {
        bareReplace(dir, "persistent.ini", persistent);
        bareReplace(dir, "temporary.ini", temporary);
    }
};

// Records one duration per iteration and reports the median and the 99th percentile.
class Percentiles {
public:
    void add(double microseconds) { samples_.push_back(microseconds); }
    void report(benchmark::State& state) {
        if (samples_.empty()) return;
        std::sort(samples_.begin(), samples_.end());
        auto at = [&](double q) { return samples_[std::min(samples_.size() - 1, static_cast<size_t>(q * samples_.size()))]; };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = samples_.back();
    }

private:
    std::vector<double> samples_;
};

inline double elapsedUs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

} // namespace clutch::bench
