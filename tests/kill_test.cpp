// A game killed at any instant leaves both save files whole and its state consistent: the
// real binary plays headless (autoclicker and a tapping player) and is killed with SIGKILL
// at random moments, again and again on the same save folder. Each launch takes a backup
// generation (so kills land in the rotation too), and every fifth run is an import of an
// exported save, killed as it replaces the files. The newest backup is always whole.
#include "platform/DebugLog.h"
#include "platform/ListSerializer.h"
#include "platform/SaveStore.h"
#include "state/Backups.h"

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

constexpr int kKills = 200;
constexpr int kMinRunMs = 30, kMaxRunMs = 300;
constexpr int kImportEvery = 5;

// Whether the files are what the commit record holds: no write of them was cut short.
bool recordHoldsTheFiles(const std::filesystem::path& dir) {
    FolderDisk folder(dir);
    std::string error;
    const auto record = readCommitRecord(folder.read(kCommitRecord).value_or(""), error);
    return !record || record->files == readSaveFiles(folder);
}

TEST(Kill, SaveFilesSurviveAKillAtAnyMoment) {
    const auto dir = std::filesystem::temp_directory_path() / ("clutch-kill-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(dir / "save");
    std::ofstream(dir / "save" / "persistent.ini")
        << "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n"; // a returning player
    const auto script = dir / "taps.txt";
    {
        std::ofstream s(script);
        for (int step = 2; step < 4000; step += 2) s << step << " press 360 690\n";
    }
    // The save to import: a player a few eggs on.
    std::string dinolist = "[2,1";
    for (int i = 2; i < 31; ++i) dinolist += ",0";
    const auto imported = dir / "import.txt";
    std::ofstream(imported) << makeSaveText(
        {std::string("[player]\nusername=\"Rex\"\npid=\"ID_1\"\ngems=5\ndinoprestige=[1]\n"),
         "[player]\neggclicks=30\neggclicksleft=30\ngold=500\ndinolist=" + dinolist + "]\n"});
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> runMs(kMinRunMs, kMaxRunMs);
    // The first import runs to its end; it tells how long one takes in this build, and later
    // ones are killed anywhere from their start to half again that long.
    double importTookMs = -1;
    double lastEggclicks = 10;
    int imports = 0;
    bool importPending = false;
    for (int k = 0; k < kKills; ++k) {
        const bool import = k % kImportEvery == kImportEvery - 1;
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string d = (dir / "save").string(), sc = script.string(), im = imported.string();
            if (import)
                ::execl(CLUTCH_TEST_BINARY, CLUTCH_TEST_BINARY, "--data-dir", d.c_str(), "--import-save",
                        im.c_str(), static_cast<char*>(nullptr));
            else
                ::execl(CLUTCH_TEST_BINARY, CLUTCH_TEST_BINARY, "--headless", "--data-dir", d.c_str(),
                        "--script", sc.c_str(), "--steps", "100000000", "--seed", std::to_string(k).c_str(),
                        "--score-server", "off", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        if (import && importTookMs < 0) {
            ::waitpid(pid, &status, 0);
            importTookMs =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        } else {
            const double ms =
                import ? std::uniform_real_distribution<double>(0, 1.5 * importTookMs)(rng) : runMs(rng);
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        if (import) {
            imports += WIFEXITED(status) && WEXITSTATUS(status) == 0;
            ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself: " << status;
        }

        // The newest backup is whole, and no more than one beyond the kept ones is left.
        FolderDisk folder(dir / "save");
        const auto backups = backupNames(folder);
        EXPECT_LE(backups.size(), static_cast<size_t>(kBackupGenerations) + 1);
        if (!backups.empty()) {
            std::string error;
            EXPECT_TRUE(readSaveText(folder.read(backups.front()).value_or(""), error).has_value())
                << "the newest backup was torn after kill " << k << ": " << error;
        }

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
        {
            // A kill never looks like damage to the next launch: a file unlike the commit
            // record is one a write cut short left as the record's generation before.
            MemoryDisk launch;
            launch.files = disk.files;
            if (std::ifstream in(dir / "save" / kCommitRecord); in)
                launch.files[kCommitRecord] = std::string(std::istreambuf_iterator<char>(in), {});
            DebugLog launchLog;
            SaveStore launched(launch, &launchLog);
            followCommitRecord(launched, &launchLog);
            for (const auto& line : launchLog.lines())
                EXPECT_EQ(line.find("not as the game last wrote it"), std::string::npos)
                    << "kill " << k << ": " << line;
        }
        const bool wasPending = importPending;
        // An import's record stays pending until a start completes it, and a run killed
        // before its start got that far leaves it pending for the next one.
        importPending = (import || wasPending) && !recordHoldsTheFiles(dir / "save");
        if (!disk.files.count("temporary.ini")) continue; // killed before the first save
        const double eggclicks = t.number("player", "eggclicks", -1);
        const double left = t.number("player", "eggclicksleft", -1);
        // An import may go back, and so may the start after an import stopped once its
        // commit record was written: that start completes the import.
        if (!import && !wasPending) {
            EXPECT_GE(eggclicks, lastEggclicks) << "a kill took a hatch back";
        }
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
    EXPECT_GT(imports, 0) << "every import was killed: none was seen to finish";
    FolderDisk folder(dir / "save");
    EXPECT_GE(backupNames(folder).size(), static_cast<size_t>(kBackupGenerations))
        << "the rotation was never reached";
    std::filesystem::remove_all(dir);
}

} // namespace
