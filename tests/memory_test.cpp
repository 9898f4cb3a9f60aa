// Memory stays flat in play: the real binary pressing the egg for 100,000 steps ends with
// about the peak memory of the same run left idle. (Values changed in the save store used to
// leave a copy behind at every press.) The idle run reads a script of as many events that do
// nothing (a cancel with no dialog open), so the script's own size counts on both sides.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSteps = 100000;
constexpr long kAllowedKb = 6 * 1024;

// Peak resident memory of one headless run, in KiB.
long peakKb(const std::filesystem::path& dir, const std::string& script) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "persistent.ini") << "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string d = dir.string(), steps = std::to_string(kSteps);
        ::execl(CLUTCH_TEST_BINARY, CLUTCH_TEST_BINARY, "--headless", "--data-dir", d.c_str(), "--steps",
                steps.c_str(), "--seed", "1", "--score-server", "off", "--script", script.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return usage.ru_maxrss;
}

TEST(Memory, PressingForAHundredThousandStepsKeepsPeakMemoryFlat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory back, so peak memory says nothing here";
#endif
    // In memory where the system has a memory folder: the runs are about memory, and on a busy disk
    // their saves' syncs made them take minutes.
    std::error_code error;
    const bool shm = ::access("/dev/shm", W_OK) == 0 && std::filesystem::is_directory("/dev/shm", error);
    const std::filesystem::path base =
        shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    const auto dir = base / ("clutch-memory-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto script = dir / "presses.txt", nothing = dir / "nothing.txt";
    {
        std::ofstream s(script), n(nothing);
        for (int step = 2; step < kSteps; step += 2) {
            s << step << " press 360 690\n";
            n << step << " cancel\n";
        }
    }
    const long idle = peakKb(dir / "idle", nothing.string());
    const long pressing = peakKb(dir / "pressing", script.string());
    RecordProperty("idle_peak_kb", static_cast<int>(idle));
    RecordProperty("pressing_peak_kb", static_cast<int>(pressing));
    EXPECT_LE(pressing - idle, kAllowedKb) << "idle " << idle << " KiB, pressing " << pressing << " KiB";
    std::ifstream t(dir / "pressing" / "temporary.ini");
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(t), {}).find("eggclicks="), std::string::npos)
        << "the presses hatched nothing: the run tested nothing";
    std::filesystem::remove_all(dir);
}

} // namespace
