// Helpers shared by the benchmarks: a game World on real save files in a temporary folder,
// and percentiles of per-iteration times reported as counters.
#pragma once

#include "../tests/TempDir.h"
#include "app/Game.h"
#include "app/Rig.h"
#include "egg/oEgg.h"
#include "platform/FakeServices.h"
#include "platform/IniFile.h"
#include "platform/Stage.h"
#include "ui/Screens.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace clutch::bench {

struct GameRig {
    TempDir dir{"clutch-bench"};
    Rig rig;
    DebugLog& log = rig.log();
    SaveStore& store = rig.store();
    Pictures& pictures = rig.pictures();
    ManualClock& clock = rig.clock<ManualClock>();
    FakeHttpClient& http = rig.http<FakeHttpClient>();
    Stage* world = &rig.stage();

    // Save files in a temporary folder, or in memory (to see what play costs besides the disk).
    explicit GameRig(const std::filesystem::path& manifest, bool inMemory = false)
        : rig(parts(dir.path, manifest, inMemory)) {
        // A returning player: start-up goes straight to the egg screen.
        world->saveFile("persistent.ini").setText("player", "username", "Bench");
        world->saveFile("persistent.ini").setText("player", "pid", "ID_bench");
        world->start();
        while (world->screen() != screens::kEgg) step();
    }
    static Rig::Wiring parts(const std::filesystem::path& dir, const std::filesystem::path& manifest,
                             bool inMemory) {
        Rig::Wiring p;
        if (!inMemory) p.disk = std::make_unique<FolderDisk>(dir);
        p.pictures = std::make_shared<Pictures>(Pictures::fromManifest(manifest).value());
        p.ads = std::make_unique<NullAdService>();
        return p;
    }
    void step() {
        world->step();
        clock.advanceSeconds(1.0 / kStepsPerSecond);
    }
    oEgg& egg() { return *world->find<oEgg>(); }
};

// Records one duration per iteration and reports the median and the 99th percentile.
class Percentiles {
  public:
    void add(double microseconds) { samples_.push_back(microseconds); }
    void report(benchmark::State& state) {
        if (samples_.empty()) return;
        std::sort(samples_.begin(), samples_.end());
        auto at = [&](double q) {
            return samples_[std::min(samples_.size() - 1, static_cast<size_t>(q * samples_.size()))];
        };
        state.counters["p50_us"] = at(0.50);
        state.counters["p99_us"] = at(0.99);
        state.counters["max_us"] = samples_.back();
    }

  private:
    std::vector<double> samples_;
};

// The reference for every save figure: write the file to a temporary name (synced when
// durable), rename it over the old one, sync the folder: the least any crash-safe writer does.
inline void bareReplace(const std::filesystem::path& dir, const std::string& name, const std::string& data,
                        bool durable) {
    const auto tmp = dir / (name + ".tmp"), target = dir / name;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, data.data(), data.size()) < 0) std::abort();
    if (durable) ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), target.c_str());
    if (durable) {
        int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(d);
        ::close(d);
    }
}

inline std::string slurp(const std::filesystem::path& p) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    std::string out;
    if (!f) return out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
}

inline const std::filesystem::path& pictureList() {
    static const std::filesystem::path generated =
        std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) / "sprites.json";
    static const std::filesystem::path list =
        std::filesystem::exists(generated) ? generated : CLUTCH_SOURCE_PICTURES;
    return list;
}

inline double elapsedUs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - since).count();
}

// The microseconds one durable bare replace of both save files takes, with their contents as
// they are now: the baseline a save of both files is held against.
inline double bareReplaceOfBothUs(const std::filesystem::path& dir) {
    const std::string p = slurp(dir / "persistent.ini"), t = slurp(dir / "temporary.ini");
    const auto t0 = std::chrono::steady_clock::now();
    bareReplace(dir, "persistent.ini", p, true);
    bareReplace(dir, "temporary.ini", t, true);
    return elapsedUs(t0);
}

} // namespace clutch::bench
