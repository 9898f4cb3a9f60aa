// A post never holds a step: with a score server on loopback that answers only after five
// seconds, the game keeps stepping while its posts wait, and no step takes long.
#include "BenchSupport.h"
#include "app/Session.h"
#include "online/ScoreServer.h"
#include "platform/CurlHttpClient.h"
#include "platform/SaveDisk.h"
#include "platform/SaveStore.h"
#include "platform/World.h"
#include "ui/Screens.h"

#include <httplib.h>

#include <atomic>
#include <thread>

using namespace clutch;
using namespace clutch::bench;

namespace {

constexpr int kSlowReplySeconds = 5;

void BM_StepsWhileTheScoreServerIsSlow(benchmark::State& state) {
    httplib::Server slow;
    std::atomic<int> answered{0};
    slow.Post("/Shellquake/sq_player.php", [&](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::seconds(kSlowReplySeconds));
        res.set_content("1", "text/plain");
        ++answered;
    });
    const int port = slow.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { slow.listen_after_bind(); });

    GameRig rig(pictureList());
    CurlHttpClient http;
    // The rig's world posts through its fake client; this benchmark drives the real one itself.
    const std::string url = scoreEndpoint("http://127.0.0.1:" + std::to_string(port));
    Percentiles pct;
    int replies = 0;
    for (auto _ : state) {
        for (int i = 0; i < 8; ++i) http.post(url, message::u("ID_bench", "Bench", 100)); // a burst of posts
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSlowReplySeconds + 2);
        while (std::chrono::steady_clock::now() < until) {
            const auto t0 = std::chrono::steady_clock::now();
            for (const auto& r : http.poll()) replies += r.ok;
            rig.step();
            pct.add(elapsedUs(t0));
            std::this_thread::sleep_for(std::chrono::microseconds(16667 - 1000)); // about one frame apart
        }
    }
    pct.report(state);
    state.counters["replies"] = replies;
    slow.stop();
    serving.join();
}
BENCHMARK(BM_StepsWhileTheScoreServerIsSlow)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A returning player with the game's own score server: the server starts with the game, and
// the egg screen follows the first frame of the start screen within a step (the greeting's
// reply is not waited for).
void BM_ReturningPlayerReachesTheEgg(benchmark::State& state) {
    for (auto _ : state) {
        TempDir dir;
        {
            FolderDisk disk(dir.path);
            SaveStore store(disk, nullptr);
            store.file("persistent.ini").setText("player", "username", "Bench");
            store.file("persistent.ini").setText("player", "pid", "ID_bench");
            store.flush(true);
        }
        Options o;
        o.dataDir = dir.path.string();
        const auto t0 = std::chrono::steady_clock::now();
        Session session;
        if (const Status opened = session.open(o, true); !opened) {
            state.SkipWithError(opened.message().c_str());
            return;
        }
        const double openMs = elapsedUs(t0) / 1000;
        World& w = session.world();
        w.start(); // the start screen's first frame can be drawn now
        int steps = 0;
        while (w.screen() != screens::kEgg && steps < 600) {
            w.step();
            ++steps;
        }
        state.counters["open_with_server_ms"] = openMs;
        state.counters["steps_to_egg_screen"] = steps;
        state.counters["first_frame_to_egg_ms_at_60Hz"] = steps * 1000.0 / kStepsPerSecond;
    }
}
BENCHMARK(BM_ReturningPlayerReachesTheEgg)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
