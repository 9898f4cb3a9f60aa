// The whole online loop against real servers on loopback: a new player registers with the
// game's own score server and finds itself highlighted on the leaderboard; and the failure
// paths with a server that is down, too slow, or answering garbage: play starts all the same.
#include "TempDir.h"
#include "app/Game.h"
#include "app/Rig.h"
#include "online/Registration.h"
#include "online/ScoreServer.h"
#include "online/SettingsPanel.h"
#include "online/oLeaderboardMain.h"
#include "platform/CurlHttpClient.h"
#include "platform/FakeServices.h"
#include "platform/IniFile.h"
#include "startup/oInitialize.h"
#include "state/Account.h"
#include "state/PlayerSettings.h"
#include "ui/Screens.h"

#include <clutch_scores/EmbeddedServer.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace clutch;

namespace {

// Deadline in real time, not in steps. A wait ends as soon as its condition holds, so this length
// is spent in full only by a run that fails.
constexpr auto kPatience = std::chrono::seconds(10);
// For replies that must change nothing: with no change to wait for, the test steps this long and
// then looks.
constexpr auto kShortWait = std::chrono::milliseconds(300);

// A game whose posts go over real HTTP to `url`.
struct LiveGame {
    // Must stay the first member: the references and the pointer below are taken from it, and
    // members are initialised in the order they are declared.
    Rig rig;
    DebugLog& log = rig.log();
    SaveStore& store = rig.store();
    FakeTextDialog& dialog = rig.dialog<FakeTextDialog>();
    Stage* world = &rig.stage();

    LiveGame(const std::string& url, HttpSettings hs = {}) : rig(parts(url, hs)) {}

    // Static because it runs while the rig is still being built, when no other member may be used
    // yet.
    static Rig::Wiring parts(const std::string& url, const HttpSettings& hs) {
        Rig::Wiring p;
        p.pictures = std::make_shared<Pictures>(Pictures::fromManifest(CLUTCH_SOURCE_PICTURES).value());
        p.http = std::make_unique<CurlHttpClient>(hs);
        p.operatorSettings.scoreServerUrl = url;
        p.seed = 5;
        return p;
    }
    // Steps about a frame apart until the condition holds or patience runs out.
    bool until(const std::function<bool()>& done) {
        // The condition is tested before the first step, so one that already holds costs no step.
        // The short sleep gives transfers and server threads real time to get on; steps alone
        // would use up game time without the network moving.
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world->step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST(OnlineLoop, ANewPlayerRegistersAndFindsItselfHighlighted) {
    TempDir dir;
    std::string why;
    // The database lies in the temporary folder. That folder is declared before the server and so
    // is destroyed after it.
    auto server = scores::EmbeddedServer::start(dir.path / "scores.sqlite", &why);
    ASSERT_TRUE(server) << why;

    // Someone else is already on the board, with more points (the post is done before the game
    // starts).
    CurlHttpClient other;
    // post only starts the request: settle waits for it to finish and poll hands over the replies.
    // Checking the reply here makes sure that Ann's 500 points are in before the game asks for the
    // board.
    other.post(server->url(), message::u("", "Ann", 500));
    ASSERT_TRUE(other.settle(std::chrono::seconds(60)));
    const auto ann = other.poll();
    ASSERT_EQ(ann.size(), 1u);
    ASSERT_TRUE(ann[0].ok) << ann[0].error;

    LiveGame g(server->url());
    g.world->start();
    ASSERT_TRUE(g.dialog.isOpen());
    // The name holds spaces and an ampersand on purpose. In a form body a bare & ends the field,
    // so the name comes back whole from the board below only if it was escaped on the way out.
    g.dialog.answer(true, "Rex & Co");
    ASSERT_TRUE(g.until([&] { return g.world->screen() == screens::kEgg; })) << "never left the start screen";
    const std::string pid = Account::of(*g.world).pid;
    // rfind with position 0 can match only at the very start, so this is a test for the prefix.
    EXPECT_EQ(pid.rfind("ID_", 0), 0u);
    EXPECT_EQ(g.world->saveFile("persistent.ini").text("player", "username"), "Rex & Co");
    for (const auto& line : g.log.lines())
        EXPECT_EQ(line.find(pid), std::string::npos) << line; // never in the clear

    g.world->switchScreen(screens::kLeaderboard);
    g.world->step();
    oLeaderboardMain* lb = g.world->find<oLeaderboardMain>();
    ASSERT_TRUE(lb);
    // The board and the player's own rank come in separate replies. Waiting for received alone
    // could end while ownrank still has its starting "0".
    ASSERT_TRUE(g.until([&] { return lb->received == 1 && lb->ownrank != "0"; }));
    EXPECT_EQ(lb->leaderboard[0][1], "Ann");
    EXPECT_EQ(lb->leaderboard[1][1], "Rex & Co");
    // The row carries the public id made from the player id, which is enough to tell one's own row
    // without the board giving the secret one away.
    EXPECT_EQ(lb->leaderboard[1][0], scores::publicId(pid));
    // Ann's 500 points stand before the new player's 0, hence second place. Rank and points are
    // kept as text.
    EXPECT_EQ(lb->ownrank, "2");
    EXPECT_EQ(lb->ownpoints, "0");
    for (const auto& row : lb->leaderboard) EXPECT_NE(row[0], pid); // rows never carry a player id
}

TEST(OnlineLoop, AServerThatIsDownLetsANewPlayerPlayWithTheNameKept) {
    // A port that was just free: nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then reads
    // back which. The socket is closed before the game starts, so a connection to that port finds
    // no listener.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    ::close(fd);
    LiveGame g(scoreEndpoint("http://127.0.0.1:" + std::to_string(port)));
    g.world->start();
    g.dialog.answer(true, "Rex");
    ASSERT_TRUE(g.until([&] { return g.world->screen() == screens::kEgg; }));
    // No id without a reply, yet the name is saved: keeping the name must not depend on the
    // registration succeeding.
    EXPECT_EQ(Account::of(*g.world).pid, "");
    EXPECT_EQ(g.world->saveFile("persistent.ini").text("player", "username"), "Rex");
}

// The settings panel of the leaderboard screen, opened.
SettingsPanel* openSettings(LiveGame& g) {
    g.world->switchScreen(screens::kLeaderboard);
    // The gear is looked for only after a step on the new screen. Without a gear the caller gets
    // null, which the tests assert against before they use the panel.
    g.world->step();
    const Entity* gear = g.world->find<SettingsGear>();
    if (!gear) return nullptr;
    g.world->input({InputEvent::Kind::Down, 0, gear->x, gear->y, {}});
    g.world->input({InputEvent::Kind::Up, 0, gear->x, gear->y, {}});
    g.world->step();
    return g.world->find<SettingsPanel>();
}

void pressAccountRow(LiveGame& g, const SettingsPanel& panel) {
    // The height is asked of the panel rather than written here, so the tap follows the row if the
    // layout moves. One call is one tap: deleting takes two calls, asking for a new account one.
    const double y = panel.slotY(SettingsPanel::kAccountRow);
    g.world->input({InputEvent::Kind::Down, 0, SettingsPanel::kButtonX, y, {}});
    g.world->input({InputEvent::Kind::Up, 0, SettingsPanel::kButtonX, y, {}});
    g.world->step();
}

// What the server answers to a login with the id: "1" for a player it knows.
std::string login(const std::string& url, const std::string& pid) {
    // A client of its own, so that asking leaves the game's requests and account alone. The two
    // failure texts differ from both "0" and "1", so a lost connection can't pass for the server's
    // verdict on the id.
    CurlHttpClient client;
    client.post(url, message::l(pid));
    if (!client.settle(std::chrono::seconds(60))) return "no answer";
    const auto replies = client.poll();
    return replies.size() == 1 && replies[0].ok ? replies[0].body : "failed";
}

TEST(OnlineLoop, APlayerDeletesTheirAccountWithASecondTapAndPlaysOnOfflineUntilAskingForANewOne) {
    TempDir dir;
    std::string why;
    auto server = scores::EmbeddedServer::start(dir.path / "scores.sqlite", &why);
    ASSERT_TRUE(server) << why;
    LiveGame g(server->url());
    g.world->start();
    g.dialog.answer(true, "Rex");
    ASSERT_TRUE(g.until([&] { return !Account::of(*g.world).pid.empty(); })) << "never registered";
    const std::string pid = Account::of(*g.world).pid;
    // Shows that the server knows the id beforehand; only then does the "0" after the deletion
    // prove anything.
    ASSERT_EQ(login(server->url(), pid), "1");

    SettingsPanel* panel = openSettings(g);
    ASSERT_TRUE(panel);
    pressAccountRow(g, *panel); // the first tap only asks
    EXPECT_TRUE(panel->deleteArmed());
    EXPECT_EQ(panel->status(), "Tap again to delete your online account");
    pressAccountRow(g, *panel);
    ASSERT_TRUE(g.until([&] { return Account::of(*g.world).pid.empty(); })) << panel->status();
    EXPECT_EQ(panel->status(), "Your online account is deleted; you play on offline");
    EXPECT_EQ(login(server->url(), pid), "0"); // the server no longer knows the id
    // The saved id must go as well as the one in memory, or the next start would take up the
    // deleted account again.
    EXPECT_EQ(g.world->saveFile("persistent.ini").text("player", "pid"), "");
    EXPECT_TRUE(loadPlayerSettings(g.store).offline);
    EXPECT_EQ(g.world->saveFile("persistent.ini").text("player", "username"), "Rex"); // the run goes on
    for (const auto& line : g.log.lines()) EXPECT_EQ(line.find(pid), std::string::npos) << line;

    // Offline by choice: the leaderboard opening registers nobody.
    g.world->switchScreen(screens::kEgg);
    g.world->step();
    // Looked up afresh, since the screen has changed twice since the old pointer was found.
    panel = openSettings(g);
    ASSERT_TRUE(panel);
    // Either no registration object or one with no request out counts as registering nobody.
    const Registration* r = g.world->find<Registration>();
    EXPECT_TRUE(!r || r->post == kNoRequest);

    // Asked for: a new account with a new id.
    pressAccountRow(g, *panel);
    // The choice to be offline is lifted by the tap itself, before the server has answered.
    EXPECT_FALSE(loadPlayerSettings(g.store).offline);
    ASSERT_TRUE(g.until([&] { return !Account::of(*g.world).pid.empty(); })) << "never registered again";
    EXPECT_NE(Account::of(*g.world).pid, pid);
    EXPECT_EQ(login(server->url(), Account::of(*g.world).pid), "1");
}

// Answers each post to the score path with the given function, which runs on the server's threads:
// whatever it captures by reference must outlive this object.
struct FakeServer {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    explicit FakeServer(std::function<void(httplib::Response&)> answer) {
        server.Post("/Shellquake/sq_player.php",
                    [answer](const httplib::Request&, httplib::Response& res) { answer(res); });
        // Bound before the thread starts, so the port is known and url() is usable as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~FakeServer() {
        // stop makes listen_after_bind return; without it join would wait for good. The join must
        // come before the members go, because the thread uses the server and a std::thread may not
        // be destroyed while joinable.
        server.stop();
        thread.join();
    }
    std::string url() const { return scoreEndpoint("http://127.0.0.1:" + std::to_string(port)); }
};

TEST(OnlineLoop, ATooSlowServerBecomesAFailureAndPlayStarts) {
    FakeServer slow([](httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        // Looks like a proper id, so a late reply taken by mistake would show up as a pid below.
        res.set_content("ID_late", "text/plain");
    });
    HttpSettings hs;
    // The client gives up after 300 ms while the answer takes 1500 ms, so the timeout decides the
    // outcome.
    hs.totalTimeoutMs = 300;
    LiveGame g(slow.url(), hs);
    g.world->start();
    g.dialog.answer(true, "Rex");
    int steps = 0;
    ASSERT_TRUE(g.until([&] {
        // Counts tests of the condition, one before each step and one at the end. More than 10
        // therefore means at least 10 steps; a game that blocked on the request would manage only
        // a few.
        ++steps;
        return g.world->screen() == 1;
    }));
    EXPECT_GT(steps, 10); // the game went on stepping while it waited
    EXPECT_EQ(Account::of(*g.world).pid, "");
}

TEST(OnlineLoop, GarbageRepliesAreReadAsNothing) {
    // Sent with the default status 200, so the transfer itself succeeds and only the reading of
    // the body can turn it down.
    FakeServer garbage([](httplib::Response& res) { res.set_content("<html>oops</html>", "text/html"); });
    LiveGame g(garbage.url());
    // With a name and an id already saved, the game reaches the egg screen without the name dialog
    // being answered.
    g.world->saveFile("persistent.ini").setText("player", "username", "Rex");
    g.world->saveFile("persistent.ini").setText("player", "pid", "ID_1");
    g.world->start();
    g.world->step();
    ASSERT_EQ(g.world->screen(), screens::kEgg);
    g.world->switchScreen(screens::kLeaderboard);
    g.world->step();
    oLeaderboardMain* lb = g.world->find<oLeaderboardMain>();
    ASSERT_TRUE(g.until([&] { return lb->received == 1; }));
    // Even a reply that can't be read counts as received; the rows then keep the "0" of an empty
    // place.
    for (const auto& row : lb->leaderboard) EXPECT_EQ(row[1], "0");
    const auto end = std::chrono::steady_clock::now() + kShortWait; // the own-rank reply too
    while (std::chrono::steady_clock::now() < end) g.world->step();
    EXPECT_EQ(lb->ownrank, "0");
}

// The body is 3 + 70 * 1024 = 71683 bytes, over the 65536 allowed. It starts like a real id, so
// only its size speaks against it.
TEST(OnlineLoop, AReplyLargerThan64KiBIsAFailure) {
    FakeServer huge(
        [](httplib::Response& res) { res.set_content("ID_" + std::string(70 * 1024, 'x'), "text/plain"); });
    LiveGame g(huge.url());
    g.world->start();
    g.dialog.answer(true, "Rex");
    ASSERT_TRUE(g.until([&] { return g.world->screen() == 1; }));
    EXPECT_EQ(Account::of(*g.world).pid, "");
}

// One case fails by its status, the other arrives as a good 200 whose body doesn't confirm the
// deletion. Both must leave the id in memory, the saved id and the online setting as they were.
TEST(OnlineLoop, AServerThatDoesNotKnowTheDeletionChangesNothing) {
    struct Case {
        const char* what;
        int status;
        const char* body;
    } cases[] = {{"an old server's refusal", 400, "unknown request"},
                 {"an answer that is not done", 200, "0"}};
    for (const Case& c : cases) {
        FakeServer old([&](httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "text/plain");
        });
        LiveGame g(old.url());
        g.world->saveFile("persistent.ini").setText("player", "username", "Rex");
        g.world->saveFile("persistent.ini").setText("player", "pid", "ID_1");
        g.world->start();
        g.world->step();
        SettingsPanel* panel = openSettings(g);
        ASSERT_TRUE(panel) << c.what;
        pressAccountRow(g, *panel);
        pressAccountRow(g, *panel);
        // On failure the id stays, so the status text is the only thing to wait on. This text must
        // match the panel's own wording, or the wait ends at once.
        ASSERT_TRUE(g.until([&] { return panel->status() != "Deleting your online account"; })) << c.what;
        EXPECT_EQ(panel->status(), "Could not reach the server: nothing was deleted") << c.what;
        EXPECT_EQ(Account::of(*g.world).pid, "ID_1") << c.what;
        EXPECT_EQ(g.world->saveFile("persistent.ini").text("player", "pid"), "ID_1") << c.what;
        EXPECT_FALSE(loadPlayerSettings(g.store).offline) << c.what;
    }
}

TEST(ScoreUrls, PlainHttpOnlyToThisMachine) {
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {{"https://scores.example/Shellquake/sq_player.php?", true},
                 {"https://203.0.113.7:8443/x", true},
                 {"http://127.0.0.1:8080/x", true},
                 {"http://localhost/x", true},
                 {"http://[::1]:9/x", true},
                 {"http://127.1.2.3/x", true},
                 {"http://127.attacker.example/x", false},
                 {"http://127.0.0.1.attacker.example/x", false},
                 {"http://localhost.attacker.example/x", false},
                 {"http://scores.example/x", false},
                 {"http://10.0.0.2/x", false},
                 {"ftp://127.0.0.1/x", false},
                 {"not a url", false}};
    for (const auto& c : cases) EXPECT_EQ(urlAllowed(c.url).ok(), c.allowed) << c.url;
}

// This machine's first IPv4 address that is not a loopback one, or nothing.
std::string outsideAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string out;
    for (ifaddrs* i = list; i && out.empty(); i = i->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if ((ntohl(a->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text)) out = text;
    }
    ::freeifaddrs(list);
    return out;
}

// Plain HTTP is judged on the address the connection reached, not on the name: "localhost"
// made to resolve to an outside address sends nothing there.
TEST(ScoreUrls, PlainHttpIsCheckedOnTheAddressConnected) {
    const std::string outside = outsideAddress();
    if (outside.empty()) GTEST_SKIP() << "no address but loopback on this machine";
    int served = 0;
    httplib::Server server;
    server.Post("/x", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("1", "text/plain");
    });
    // Listens on every interface, so the outside address really has a server behind it. On
    // loopback alone the first case would fail for want of a listener and prove nothing about the
    // check.
    const int port = server.bind_to_any_port("0.0.0.0");
    std::thread thread([&] { server.listen_after_bind(); });
    struct Case {
        const char* what;
        std::string address;
        bool ok;
    };
    const Case cases[] = {{"an outside address", outside, false}, {"loopback", "127.0.0.1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpSettings hs;
        // An entry in libcurl's host:port:address form, which answers for that name and port in
        // place of a lookup. Each case has its own client, so one case's entry doesn't reach the
        // next.
        hs.resolve = {"localhost:" + std::to_string(port) + ":" + c.address};
        CurlHttpClient http(hs);
        const std::string url = "http://localhost:" + std::to_string(port) + "/x";
        // The check on the URL passes in both cases, since the name is localhost; the refusal has
        // to come from the address connected to.
        ASSERT_TRUE(urlAllowed(url));
        const RequestId id = http.post(url, "f=l&pid=ID_secret");
        ASSERT_TRUE(http.settle(kPatience));
        const auto replies = http.poll();
        // A refused request still gives exactly one reply with its own id, so a caller waiting for
        // it is not left hanging.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].id, id);
        EXPECT_EQ(replies[0].ok, c.ok) << replies[0].error;
        if (!c.ok) {
            // The exact text tells this refusal from an ordinary failure to connect.
            EXPECT_EQ(replies[0].error, "plain http to an address not on this machine");
        }
    }
    EXPECT_EQ(served, 1); // only the loopback one reached the server
    server.stop();
    thread.join();
}

} // namespace
