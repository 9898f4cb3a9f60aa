// The executable as an operator runs it: help, version, settings from flags and the environment,
// HTTPS, the access log, SIGTERM, and SIGKILL under writes.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include "support.h"

namespace clutch::scores::test {
namespace {

using namespace std::chrono_literals;

// Runs the built executable as a child process and judges it from outside: by exit code, printed
// output, files left on disk and replies over HTTP or HTTPS. The fixture gives each test a
// directory of its own and starts the children in it. Tests that serve requests wait for the port
// first, since they listen on port 0 and the system picks the number. The two signal tests stop a
// server and start another with the same arguments to see what the database kept.
const std::string kBinary = CLUTCH_SCORES_BINARY;

// GoogleTest builds a new fixture for every test, so the directory and the run counter are never
// shared between tests, only between the children of one test.
class Cli : public ::testing::Test {
  protected:
    // Puts the binary's path in front of the arguments and numbers the output file, out1.txt then
    // out2.txt, so a restarted server's output stays apart from the first one's.
    std::unique_ptr<Child> start(std::vector<std::string> args, std::vector<std::string> env = {}) {
        args.insert(args.begin(), kBinary);
        auto child = std::make_unique<Child>(args, env, dir.path / ("out" + std::to_string(++runs) + ".txt"));
        return child;
    }
    // The database path is the same on every call within a test, which is what lets a second start
    // find the first one's data. The port may differ each time, so it has to be read again after a
    // restart.
    std::vector<std::string> sqliteArgs() {
        return {"--db",
                "sqlite:" + (dir.path / "scores.db").string(),
                "--listen",
                "127.0.0.1:0",
                "--register-limit",
                "0"};
    }

    TempDir dir;
    int runs = 0;
};

TEST_F(Cli, HelpAndVersion) {
    auto help = start({"--help"});
    EXPECT_EQ(help->wait(10s), 0);
    for (const char* flag :
         {"--listen", "--db", "--rank", "--tls-cert", "--tls-key", "rebuild-ranks", "CLUTCH_SCORES_DB"})
        EXPECT_NE(help->output().find(flag), std::string::npos) << flag;
    auto version = start({"--version"});
    EXPECT_EQ(version->wait(10s), 0);
    EXPECT_TRUE(version->output().starts_with("clutch-scores ")) << version->output();
}

TEST_F(Cli, RefusesBadSettings) {
    // A row passes when the process exits with this code and its output contains the fragment in
    // says. The first argument labels a failure, so args must not be empty.
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* says;
    };
    const Case cases[] = {
        {{"--no-such-flag"}, 2, "unknown option"},
        {{"--listen", "nonsense"}, 2, "--listen"},
        {{"--threads", "-3"}, 2, "--threads"},
        {{"--db", "mysql://x"}, 1, "--db"},
        {{"--listen", "0.0.0.0:0", "--db", "sqlite:" + (dir.path / "a.db").string()}, 1, "loopback"},
        {{"--db", "postgres://127.0.0.1:1/x"}, 1, "PostgreSQL"},
        // The admin listener has no login: only the host itself may reach it.
        {{"--admin-listen", "0.0.0.0:9109"}, 2, "loopback"},
        {{"--admin-listen", "[::]:9109"}, 2, "loopback"},
        {{"players", "list", "--top", "0"}, 2, "--top"},
        {{"players", "frob", "--db", "sqlite:" + (dir.path / "b.db").string()}, 2, "unknown players command"},
        {{"backup"}, 2, "backup wants one FILE"},
        {{"--durability", "sometimes"}, 2, "--durability wants full or normal"},
        {{"--db", "sqlite:" + (dir.path / "b.db").string(), "--web", dir.path.string(), "--web-limit", "1"},
         1,
         "--web-limit"},
    };
    for (const auto& c : cases) {
        auto child = start(c.args);
        // A row that was wrongly accepted would start serving and not exit by itself, hence the
        // bounded wait. Output is read after the exit, when it is complete.
        EXPECT_EQ(child->wait(20s), c.exit) << c.args[0];
        EXPECT_NE(child->output().find(c.says), std::string::npos) << child->output();
    }
}

TEST_F(Cli, SettingsComeFromTheEnvironmentUnlessAFlagIsGiven) {
    auto fromEnv = dir.path / "env.db";
    auto fromFlag = dir.path / "flag.db";
    // The listen address comes only from the environment, while the database is given both ways.
    // Which of the two files exists afterwards shows which setting won.
    auto child = start({"--db", "sqlite:" + fromFlag.string()},
                       {"CLUTCH_SCORES_LISTEN=127.0.0.1:0", "CLUTCH_SCORES_DB=sqlite:" + fromEnv.string(),
                        "CLUTCH_SCORES_ACCESS_LOG=off"});
    int port = child->waitForPort(20s);
    ASSERT_GT(port, 0) << child->output();
    EXPECT_TRUE(std::filesystem::exists(fromFlag));
    EXPECT_FALSE(std::filesystem::exists(fromEnv));
    EXPECT_EQ(postTo(port, "f=l&pid=").status, 200);
}

TEST_F(Cli, SigtermStopsCleanlyAndKeepsEverything) {
    auto args = sqliteArgs();
    auto child = start(args);
    int port = child->waitForPort(20s);
    ASSERT_GT(port, 0) << child->output();
    std::string id = registerAt(port, "Rex", 1520);
    child->signal(SIGTERM);
    EXPECT_EQ(child->wait(10s), 0) << child->output();
    EXPECT_NE(child->output().find("stopped"), std::string::npos);
    // A clean close folds the write-ahead log into the database file.
    EXPECT_FALSE(std::filesystem::exists(dir.path / "scores.db-wal"));

    // The same arguments reopen the same database, now under a new process and probably a new
    // port.
    auto again = start(args);
    port = again->waitForPort(20s);
    ASSERT_GT(port, 0) << again->output();
    // The reply is rank, then points: Rex is the only player, so first with 1520.
    EXPECT_EQ(postTo(port, "f=gr&pid=" + id).body, "1;1520");
}

// SIGKILL can't be caught, so no shutdown code runs and whatever survives was already written when
// the reply went out. Each player is registered with 0 points and then raised, which puts both
// kinds of write to the test.
TEST_F(Cli, SigkillLosesNoAcknowledgedWrite) {
    auto args = sqliteArgs();
    auto child = start(args);
    int port = child->waitForPort(20s);
    ASSERT_GT(port, 0);
    constexpr int kPlayers = 40;
    std::vector<std::pair<std::string, int>> acknowledged;
    for (int i = 0; i < kPlayers; ++i) {
        std::string id = registerAt(port, "p", 0);
        ASSERT_TRUE(id.starts_with("ID_"));
        // Every player gets different points, 1000 to 1039, so the ranks checked below have no
        // ties.
        int points = 1000 + i;
        ASSERT_EQ(postTo(port, "f=u&pid=" + id + "&n=p&s=" + std::to_string(points)).body, "1");
        acknowledged.emplace_back(id, points);
    }
    child->signal(SIGKILL);
    // The killed process must be gone before another opens its database.
    child->wait(10s);
    auto again = start(args);
    port = again->waitForPort(20s);
    ASSERT_GT(port, 0) << again->output();
    for (size_t i = 0; i < acknowledged.size(); ++i) {
        auto& [id, points] = acknowledged[i];
        // Later players have more points, so ranks run backwards: i = 0 expects "40;1000" and i =
        // 39 expects "1;1039".
        EXPECT_EQ(postTo(port, "f=gr&pid=" + id).body,
                  std::to_string(kPlayers - i) + ";" + std::to_string(points));
    }
}

TEST_F(Cli, AccessLogNeverShowsAPlayerId) {
    auto log = dir.path / "access.log";
    auto args = sqliteArgs();
    args.insert(args.end(), {"--access-log", log.string()});
    auto child = start(args);
    int port = child->waitForPort(20s);
    ASSERT_GT(port, 0);
    std::string id = registerAt(port, "Rex", 0);
    // The id travels in ordinary requests, in the place of the command itself, and in an update
    // with negative points, so replies of different kinds are logged.
    for (const std::string& body : {"f=u&pid=" + id + "&n=Rex&s=5", "f=gr&pid=" + id,
                                    "f=cl&pid=" + id + "&s=1", "f=" + id, "f=u&pid=" + id + "&n=Rex&s=-1"})
        postTo(port, body);
    // Here the id is in the path and the query string as well as in the body.
    postTo(port, "f=l&pid=" + id, "/" + id + "?pid=" + id);
    postTo(port, "f=l&pid=" + id, "/Shellquake/sq_player.php?pid=" + id);
    // The log is read only after the server has exited, so no line is still waiting to be written.
    child->signal(SIGTERM);
    ASSERT_EQ(child->wait(10s), 0);
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("f=u 200"), std::string::npos) << text;
    EXPECT_NE(text.find("(other)"), std::string::npos) << text;
    // The search leaves out the "ID_" prefix, so an id logged without it would be found too.
    EXPECT_EQ(text.find(id.substr(3)), std::string::npos) << text;
    EXPECT_EQ(child->output().find(id.substr(3)), std::string::npos);
}

TEST_F(Cli, ServesHttpsWithTheGivenCertificate) {
    auto cert = dir.path / "cert.pem", key = dir.path / "key.pem";
    writeSelfSignedCert(cert, key);
    auto args = sqliteArgs();
    args.insert(args.end(), {"--tls-cert", cert.string(), "--tls-key", key.string()});
    auto child = start(args);
    int port = child->waitForPort(20s);
    ASSERT_GT(port, 0) << child->output();
    EXPECT_NE(child->output().find("HTTPS"), std::string::npos);

    httplib::SSLClient tls("127.0.0.1", port);
    // A self-signed certificate is its own issuer, so the client takes it as the authority. With
    // verification on, the handshake succeeds only if the server presents the certificate it was
    // given.
    tls.set_ca_cert_path(cert.c_str());
    tls.enable_server_certificate_verification(true);
    auto reply =
        tls.Post("/Shellquake/sq_player.php?", "f=u&pid=&n=Rex&s=0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(reply) << httplib::to_string(reply.error());
    EXPECT_TRUE(reply->body.starts_with("ID_"));
    // Plain HTTP to the HTTPS port gets no reply.
    EXPECT_EQ(postTo(port, "f=l&pid=").status, 0);
}

} // namespace
} // namespace clutch::scores::test
