// The game at its edges, through the real binary: presses that reach only what the player
// touches, a new player with no score server, one game per save folder, no display, a fast
// close and headless runs that come out the same every time.
#include "Binary.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <numeric>
#include <thread>

using namespace clutch::test;

namespace {

constexpr const char* kReturningPlayer = "[player]\nusername=\"Rex\"\npid=\"ID_1\"\n";
constexpr double kNewGold = 100;

// Runs a script headless on a save folder and returns the dump at the end.
nlohmann::json play(const Scratch& s, const std::string& script, int steps,
                    std::vector<std::string> extra = {}) {
    const std::string saves = (s / "save").string();
    std::vector<std::string> args{
        "--headless",          "--data-dir", saves, "--script",     s.write("script.txt", script), "--steps",
        std::to_string(steps), "--seed",     "7",   "--dump-state", (s / "dump.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto [status, err] = runClutch(args);
    EXPECT_EQ(status, 0) << err;
    return s.dump("dump.json");
}

double levelsBought(const nlohmann::json& dump) {
    double sum = 0;
    for (const auto& l : dump["upgrades"]) sum += l.get<double>();
    return sum;
}

// The shop's cards run under the currency bar and the tab bar; a card's price buys on a tap.
TEST(Presses, ReachOnlyWhatThePlayerTouches) {
    struct Case {
        const char* what;
        const char* script; // after the upgrades tab has been pressed at step 2
        int screen;
        bool buys;
    };
    const Case cases[] = {
        {"a tap on a price buys", "10 press 650 140\n", 6, true},
        {"the tab bar's upper edge over the 7th card", "10 press 650 1170\n", 8, false},
        {"the bones counter over a card scrolled up",
         "10 down 360 600\n11 move 360 580\n12 move 360 540\n13 move 360 500\n14 up 360 500\n20 press 650 "
         "40\n",
         6, false},
        {"a drag that starts on a price", "10 down 650 140\n11 move 650 120\n12 move 650 60\n13 up 650 60\n",
         6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s("presses");
        std::filesystem::create_directories(s / "save");
        s.write("save/persistent.ini", kReturningPlayer);
        const auto dump =
            play(s, std::string("2 press 214 1216\n") + c.script, 40, {"--score-server", "off"});
        ASSERT_TRUE(dump.is_object());
        EXPECT_EQ(dump["screen"], c.screen);
        EXPECT_EQ(levelsBought(dump) > 0, c.buys) << dump["upgrades"];
        EXPECT_EQ(dump["globals"]["gold"].get<double>() < kNewGold, c.buys);
    }
}

// A score server on loopback that answers every post with the given status and text.
struct RefusingServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    RefusingServer(int status, std::string text) {
        server.Post("/Shellquake/sq_player.php",
                    [status, text](const httplib::Request&, httplib::Response& res) {
                        res.status = status;
                        res.set_content(text, "text/plain");
                    });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~RefusingServer() {
        server.stop();
        thread.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

// A new player whose name cannot be registered plays at once, with the name kept.
TEST(NoServer, ANewPlayerPlaysWithTheNameKept) {
    RefusingServer refusing(429, "too many registrations from this address");
    struct Case {
        const char* what;
        std::string server;
    };
    // A server that takes the connection and never answers: the registration times out.
    const int mute = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(mute, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(mute, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(mute, reinterpret_cast<sockaddr*>(&addr), &len);
    const Case cases[] = {
        {"no server", "off"},
        {"a refused registration", refusing.url()},
        {"a server that never answers", "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s("noserver");
        const auto dump = play(s, "1 text Rex\n", 30, {"--score-server", c.server});
        ASSERT_TRUE(dump.is_object());
        EXPECT_EQ(dump["screen"], 1);
        EXPECT_EQ(dump["globals"]["username"], "Rex");
        EXPECT_EQ(dump["globals"]["pid"], "");
        const std::string saved = s.read("save/persistent.ini");
        EXPECT_NE(saved.find("username=\"Rex\""), std::string::npos) << saved;
    }
    ::close(mute);
}

// The id the server issued, wherever the dump shows it, is the one thing two runs may differ in.
nlohmann::json withoutIds(nlohmann::json dump) {
    const std::string pid = dump["globals"]["pid"];
    dump["globals"]["pid"] = pid.empty() ? "" : "ID";
    for (auto& line : dump["log"])
        if (line.get<std::string>().rfind("ID_", 0) == 0) line = "ID";
    if (dump.contains("leaderboard"))
        for (auto& row : dump["leaderboard"]["rows"]) row[0] = "id";
    return dump;
}

// Headless, a reply comes at a defined step: the same save, seed and script give the same run.
TEST(Headless, TwoIdenticalRunsWithTheEmbeddedServerGiveTheSameDump) {
    // Registers, hatches a little, opens the leaderboard and the dinosaurs, taps the egg on.
    std::string script = "1 text Rex\n20 press 650 1216\n60 press 360 1216\n90 press 72 1216\n";
    for (int step = 100; step < 300; step += 3) script += std::to_string(step) + " press 360 690\n";
    script += "300 press 650 1216\n";
    nlohmann::json dumps[2];
    for (auto& d : dumps) {
        Scratch s("repro");
        d = play(s, script, 340, {"--start-time", "20000.5"});
        ASSERT_TRUE(d.is_object());
        ASSERT_NE(d["globals"]["pid"], "") << "the registration never landed";
    }
    EXPECT_EQ(withoutIds(dumps[0]), withoutIds(dumps[1]));
    EXPECT_EQ(dumps[0]["screen"], 8);
}

// The files of a folder and of the folders in it (the backups), with their contents.
std::map<std::string, std::string> contents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path());
        out[std::filesystem::relative(e.path(), dir).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// A save folder the game cannot use is named with the reason, and nothing is written to it.
TEST(SaveFolder, AnUnusableOneIsNamedAndLeftAsItWas) {
    struct Case {
        const char* what;
        std::filesystem::perms perms;
    };
    using P = std::filesystem::perms;
    const Case cases[] = {{"read-only", P::owner_read | P::owner_exec | P::group_read | P::group_exec |
                                            P::others_read | P::others_exec},
                          {"no permission at all", P::none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s("unusable");
        const auto saves = s / "save";
        std::filesystem::create_directories(saves);
        s.write("save/persistent.ini", kReturningPlayer);
        s.write("save/clutch.lock", ""); // left by an earlier game, writable by anyone
        std::filesystem::permissions(saves / "clutch.lock", std::filesystem::perms::all);
        std::filesystem::permissions(saves / "persistent.ini", std::filesystem::perms::all);
        const auto before = contents(saves);
        std::filesystem::permissions(saves, c.perms);
        // The pictures where the other user can read them (the build may sit in root's home).
        const auto pictures = s / "pictures";
        std::filesystem::copy(std::filesystem::path(CLUTCH_TEST_BINARY).parent_path() / "assets", pictures,
                              std::filesystem::copy_options::recursive);
        auto [status, err] =
            runClutch({"--headless", "--data-dir", saves.string(), "--score-server", "off", "--assets",
                       pictures.string(), "--steps", "100", "--dump-state", (s / "dump.json").string()},
                      {}, true);
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find(saves.string()), std::string::npos) << err;
        EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
        std::filesystem::permissions(saves, P::owner_all);
        EXPECT_EQ(contents(saves), before);
    }
}

// A second game on a folder in use says so, ends and writes nothing; the first plays on.
TEST(SaveFolder, OneGameAtATime) {
    Scratch s("twice");
    const auto saves = (s / "save").string();
    std::filesystem::create_directories(saves);
    s.write("save/persistent.ini", kReturningPlayer);
    Child first({"--headless", "--data-dir", saves, "--score-server", "off", "--steps", "100000000"});
    // The first game holds the folder once it has written its first save (a loaded machine may
    // take a while to start it).
    for (int i = 0; i < 3000 && !std::filesystem::exists(s / "save" / "temporary.ini"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(s / "save" / "temporary.ini"))
        << "the first game never saved: " << first.stderrText();
    // Nothing moves in the folder while the second one tries.
    ASSERT_TRUE(first.stop()) << "the first game ended: " << first.stderrText();
    const auto before = contents(s / "save");
    auto [status, err] =
        runClutch({"--headless", "--data-dir", saves, "--score-server", "off", "--steps", "10"});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "clutch: another Clutch is using " + saves + "\n");
    EXPECT_EQ(contents(s / "save"), before);
    ::kill(first.pid(), SIGCONT);
    EXPECT_FALSE(first.wait(std::chrono::milliseconds(100)))
        << "the first game ended: " << first.stderrText();

    // Once the first is gone, however it went, the folder is free again.
    ::kill(first.pid(), SIGKILL);
    first.wait();
    EXPECT_EQ(runClutch({"--headless", "--data-dir", saves, "--score-server", "off", "--steps", "10"}).first,
              0);
}

// A window with nowhere to show it ends at once and says what to do.
TEST(Window, NoDisplayEndsAtOnce) {
    Scratch s("nodisplay");
    auto [status, err] = runClutch({"--data-dir", (s / "save").string(), "--score-server", "off"},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(
        err.find("clutch: no display to show the game on: start it from a desktop session, or set DISPLAY\n"),
        std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(s / "save"));
}

// SIGTERM ends a headless run between two steps with the game saved as it stands, as on a
// window close (the clicks taken off the egg included). How fast: bench/close.sh.
TEST(Headless, SigtermSavesAndEnds) {
    Scratch s("sigterm");
    const auto saves = (s / "save").string();
    std::filesystem::create_directories(saves);
    s.write("save/persistent.ini", kReturningPlayer);
    const std::string script = s.write("taps.txt", "2 press 360 690\n4 press 360 690\n6 press 360 690\n");
    Child game({"--headless", "--data-dir", saves, "--script", script, "--steps", "100000000", "--dump-state",
                (s / "dump.json").string()});
    for (int i = 0; i < 500 && !std::filesystem::exists(s / "save" / "temporary.ini"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // thousands of steps on
    ::kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.wait(), 0) << game.stderrText();
    const auto dump = s.dump("dump.json");
    ASSERT_TRUE(dump.is_object());
    const std::string saved = s.read("save/temporary.ini");
    for (const char* key : {"eggclicksleft", "eggclicks", "gold"}) {
        const std::string line =
            std::string(key) + "=" + std::to_string(dump["globals"][key].get<long long>()) + "\n";
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    }
}

// A run that ends because its steps have run saves as a window close does: the last taps'
// values are in the files, not only in the dump.
TEST(Headless, TheEndOfARunSavesIt) {
    Scratch s("end-saves");
    std::filesystem::create_directories(s / "save");
    s.write("save/persistent.ini", kReturningPlayer);
    std::string taps;
    for (int step = 300; step < 400; step += 10) taps += std::to_string(step) + " press 360 690\n";
    const auto dump = play(s, taps, 400, {"--score-server", "off"});
    ASSERT_TRUE(dump.is_object());
    const std::string saved = s.read("save/temporary.ini");
    for (const char* key : {"eggclicksleft", "eggclicks", "gold"}) {
        const std::string line =
            std::string(key) + "=" + std::to_string(dump["globals"][key].get<long long>()) + "\n";
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    }
}

// A rewarded video closed before its end grants nothing and leaves the chest ready for the
// next video.
TEST(Headless, AVideoClosedEarlyLeavesTheChestWorking) {
    Scratch s("video");
    std::filesystem::create_directories(s / "save");
    s.write("save/persistent.ini", kReturningPlayer);
    // The chest at step 40, the close control at 100, the chest again at 200.
    const auto dump = play(s, "40 press 610 1055\n100 press 660 60\n200 press 610 1055\n", 560,
                           {"--score-server", "off", "--os", "android"});
    ASSERT_TRUE(dump.is_object());
    int opened = 0, watched = 0;
    for (const auto& line : dump["log"]) {
        opened += line == "Rewards Video Opened";
        watched += line == "Rewards Video Watched";
    }
    EXPECT_EQ(opened, 2) << dump["log"];
    EXPECT_EQ(watched, 1) << dump["log"]; // the second one, watched to its end
}

} // namespace
