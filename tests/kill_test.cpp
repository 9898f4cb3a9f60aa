// A game killed at any instant leaves both save files whole and its state consistent: the
// real binary plays headless (autoclicker and a tapping player) and is killed with SIGKILL
// at random moments, again and again on the same save folder.
#include "platform/DebugLog.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace clutch;

namespace {

constexpr int kKills = 30;
constexpr int kMinRunMs = 30, kMaxRunMs = 400;

TEST(Kill, SaveFilesSurviveAKillAtAnyMoment) {
    const auto dir = std::filesystem::temp_directory_path() / ("clutch-kill-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(dir / "save");
    std::ofstream(dir / "save" / "persistent.ini") << "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n"; // a returning player
    const auto script = dir / "taps.txt";
    {
        std::ofstream s(script);
        for (int step = 2; step < 4000; step += 2) s << step << " press 360 690\n";
    }
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> runMs(kMinRunMs, kMaxRunMs);
    double lastEggclicks = 10;
    for (int k = 0; k < kKills; ++k) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string d = (dir / "save").string(), sc = script.string();
            ::execl(CLUTCH_TEST_BINARY, CLUTCH_TEST_BINARY, "--headless", "--data-dir", d.c_str(), "--script",
                    sc.c_str(), "--steps", "100000000", "--seed", std::to_string(k).c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself: " << status;

        MemoryDisk disk;
        for (const char* name : {"persistent.ini", "temporary.ini"}) {
            std::ifstream in(dir / "save" / name);
            if (in) disk.files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        DebugLog log;
        SaveStore store(disk, &log);
        const IniFile& t = store.file("temporary.ini");
        const IniFile& p = store.file("persistent.ini");
        EXPECT_TRUE(log.lines().empty()) << "a save file was torn after kill " << k << ": " << log.lines()[0];
        if (!disk.files.count("temporary.ini")) continue; // killed before the first save
        const double eggclicks = t.number("player", "eggclicks", -1);
        const double left = t.number("player", "eggclicksleft", -1);
        EXPECT_GE(eggclicks, lastEggclicks) << "a kill took a hatch back";
        EXPECT_EQ(std::fmod(eggclicks, 10), 0) << eggclicks; // below 5000 every egg is 10 more
        EXPECT_GE(left, 0);
        EXPECT_LE(left, 10 * eggclicks);
        EXPECT_GE(t.number("player", "gold", -1), 100);
        auto dinos = decodeList(t.raw("player", "dinolist").value_or(""));
        ASSERT_TRUE(dinos.has_value());
        EXPECT_GE(dinos->size(), 31u);
        EXPECT_TRUE(decodeList(p.raw("player", "dinoprestige").value_or("")).has_value());
        lastEggclicks = eggclicks;
    }
    EXPECT_GT(lastEggclicks, 10) << "no hatch was ever saved: the kills came too early to test anything";
    std::filesystem::remove_all(dir);
}

} // namespace
