// Golden runs: seeded headless scripts whose state dumps are kept under tests/golden/ and
// must come out byte for byte the same. They pin what the game does while its code is moved
// around; a change that means to alter play records them again with
//   CLUTCH_GOLDEN_RECORD=1 build/clutch_tests --gtest_filter='Runs/Golden*'
// and the diff of the .json files shows what changed.
//
// A case is a folder: the save files to start from (persistent.ini, temporary.ini, and
// settings.ini, where every case has seen the first-time hints, which only look), the
// script (script.txt, where @OUT@ names the folder its dumps go to), the command line (args),
// and the dumps: final.json at the end and one file per `dump` line of the script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenDir = fs::path(CLUTCH_SOURCE_DIR) / "tests" / "golden";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::set<std::string> jsonFilesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") names.insert(e.path().filename().string());
    return names;
}

class Golden : public testing::TestWithParam<const char*> {};

TEST_P(Golden, DumpsAreUnchanged) {
    const fs::path cas = kGoldenDir / GetParam();
    const fs::path work = fs::temp_directory_path() /
                          ("clutch-golden-" + std::string(GetParam()) + "-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work / "save");
    fs::create_directories(work / "out");
    for (const char* save : {"persistent.ini", "temporary.ini", "settings.ini"})
        if (fs::exists(cas / save)) fs::copy_file(cas / save, work / "save" / save);
    std::ofstream(work / "script.txt")
        << replaceAll(readFile(cas / "script.txt"), "@OUT@", (work / "out").string());

    std::string args = readFile(cas / "args");
    args.erase(args.find_last_not_of(" \n") + 1);
    const std::string command = std::string("'") + CLUTCH_TEST_BINARY +
                                "' --headless --score-server off --data-dir '" + (work / "save").string() +
                                "' --script '" + (work / "script.txt").string() + "' --dump-state '" +
                                (work / "out" / "final.json").string() + "' " + args;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const auto made = jsonFilesIn(work / "out");
    if (std::getenv("CLUTCH_GOLDEN_RECORD")) {
        for (const auto& old : jsonFilesIn(cas)) fs::remove(cas / old);
        for (const auto& name : made) fs::copy_file(work / "out" / name, cas / name);
    }
    EXPECT_EQ(made, jsonFilesIn(cas)) << "the run's dumps are not the recorded ones";
    for (const auto& name : made)
        EXPECT_TRUE(readFile(work / "out" / name) == readFile(cas / name))
            << GetParam() << "/" << name << " differs from the recorded dump; compare with\n  diff "
            << (cas / name).string() << " " << (work / "out" / name).string();
    if (!HasFailure()) fs::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, testing::Values("first-hatches", "shop", "prestige", "every-screen"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
