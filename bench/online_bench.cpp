// A post never holds a step: with a score server on loopback that answers only after five
// seconds, the game keeps stepping while its posts wait, and no step takes long.
#include "BenchSupport.h"
#include "online/ScoreServer.h"
#include "platform/CurlHttpClient.h"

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

} // namespace
