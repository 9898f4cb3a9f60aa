// The game's web build as static files, and the leaderboard page: plain request in, response
// out, with no HTTP layer in between.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LeaderboardPage.h"
#include "MemoryRanking.h"
#include "SqliteStore.h"
#include "WebFiles.h"
#include "clutch_scores/PublicId.h"
#include "support.h"

namespace clutch::scores {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first, since a file stream won't create them. The temporary stream
// closes at the end of its statement, so the bytes are on disk before a WebFiles is built on the
// folder. Writing an existing path replaces its text.
void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The target goes in as a browser would send it, with its query and percent escapes still in
// place, so decoding is left to the handler under test.
WebRequest get(const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
    return {"GET", target, std::move(headers)};
}

// The root is initialised from the temporary folder, so dir has to be declared before it. A test
// adds its own files before it builds a WebFiles, because the folder is read once, at
// construction.
struct WebFilesTest : ::testing::Test {
    test::TempDir dir;
    fs::path root = dir.path / "site";
    void SetUp() override {
        write(root / "index.html", "<html>page</html>");
        // The copies hold plain words, not real brotli or gzip data: the handler passes them on
        // undecoded, and the distinct texts tell which of the three files was served.
        write(root / "index.wasm", "wasm bytes");
        write(root / "index.wasm.br", "brotli bytes");
        write(root / "index.wasm.gz", "gzip bytes");
        write(root / "index.js", "js");
        write(root / "index.3f9a1c2e.js", "hashed js");
        write(root / "manifest.webmanifest", "{}");
        write(root / "sub" / "a.png", "png");
        write(root / ".hidden", "secret");
        // This sits beside the root, not in it, yet still inside the temporary folder, so it is
        // removed with the rest.
        write(dir.path / "outside.txt", "outside");
        fs::create_symlink(dir.path / "outside.txt", root / "link.txt");
    }
};

TEST_F(WebFilesTest, ServesEachFileWithItsType) {
    WebFiles files(root);
    struct Case {
        std::string target, type, body;
    };
    // The root path stands for index.html, the query plays no part in finding the file, and %61
    // decodes to the letter a, so the last two targets name one file.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "<html>page</html>"},
        {"/index.html?v=2", "text/html; charset=utf-8", "<html>page</html>"},
        {"/index.wasm", "application/wasm", "wasm bytes"},
        {"/index.js", "text/javascript; charset=utf-8", "js"},
        {"/manifest.webmanifest", "application/manifest+json", "{}"},
        {"/sub/a.png", "image/png", "png"},
        {"/sub/%61.png", "image/png", "png"},
    };
    for (const auto& c : cases) {
        const WebResponse r = files.handle(get(c.target));
        EXPECT_EQ(r.status, 200) << c.target;
        EXPECT_EQ(r.header("Content-Type"), c.type) << c.target;
        EXPECT_EQ(r.bodyText(), c.body) << c.target;
        // No Accept-Encoding was sent, so index.wasm has to come plain although both compressed
        // copies lie next to it.
        EXPECT_EQ(r.header("Content-Encoding"), "") << c.target;
    }
}

TEST_F(WebFilesTest, NothingOutsideTheFolderOrHidden) {
    WebFiles files(root);
    // Covers climbing out in plain and escaped form, a dot file, a link that leads out, a missing
    // file, a folder, an escaped NUL, an escape that isn't hexadecimal and a target without its
    // leading slash.
    for (const char* target :
         {"/../outside.txt", "/%2e%2e/outside.txt", "/sub/../../outside.txt", "/.hidden", "/link.txt",
          "/missing.js", "/sub", "/index.html%00.png", "/%zz", "relative"}) {
        const WebResponse r = files.handle(get(target));
        EXPECT_GE(r.status, 400) << target;
        EXPECT_EQ(r.bodyText().find("secret"), std::string::npos) << target;
        // Several of these targets contain the word themselves, so this also fails if an error
        // page repeats the requested path.
        EXPECT_EQ(r.bodyText().find("outside"), std::string::npos) << target;
    }
    EXPECT_EQ(files.handle({"POST", "/index.html", {}}).status, 405);
    // A missing folder is reported by the constructor, before there is an object to serve
    // requests.
    EXPECT_THROW(WebFiles(dir.path / "none"), std::runtime_error);
}

// A compressed copy is a file of the folder like any other: a link that leads out is never served,
// whatever the browser takes; the plain file is.
TEST_F(WebFilesTest, ACompressedCopyLinkedOutsideIsNeverServed) {
    write(root / "evil.txt", "inside");
    fs::create_symlink(dir.path / "outside.txt", root / "evil.txt.gz");
    // A relative link resolves from the folder that holds it, here the root, so it reaches the
    // same file as the absolute link above.
    fs::create_symlink("../outside.txt", root / "evil.txt.br");
    WebFiles files(root);
    for (const char* accept : {"gzip", "br", "br, gzip", "*"}) {
        const WebResponse r = files.handle(get("/evil.txt", {{"Accept-Encoding", accept}}));
        EXPECT_EQ(r.status, 200) << accept;
        EXPECT_EQ(r.bodyText(), "inside") << accept;
        EXPECT_EQ(r.header("Content-Encoding"), "") << accept;
    }
    EXPECT_EQ(files.handle(get("/evil.txt.gz")).status, 404);
}

TEST_F(WebFilesTest, AFolderOverTheLimitIsRefused) {
    // The size is measured instead of written down, so the test survives new fixture files. The
    // limit is inclusive: exactly the held size is accepted, one byte less is refused.
    const size_t held = WebFiles(root).heldBytes();
    EXPECT_NO_THROW(WebFiles(root, held));
    try {
        WebFiles files(root, held - 1);
        // Reached only when the constructor didn't throw. A try block is used because the message
        // is checked too: it has to name the option that sets the limit.
        ADD_FAILURE() << "a folder over the limit was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("--web-limit"), std::string::npos) << e.what();
    }
}

TEST_F(WebFilesTest, OneRangeIsAnsweredWithItsBytes) {
    // Each digit equals its own offset, so an expected body can be read off its range: bytes 2-4
    // are "234".
    write(root / "digits.txt", "0123456789");
    WebFiles files(root);
    const std::string etag = files.handle(get("/digits.txt")).header("ETag");
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        std::string body, contentRange;
    };
    // With 10 bytes the last offset is 9. An end of 100 is clipped to 9, and a suffix of 30
    // becomes the whole file but stays a 206. A start at 10 or a suffix of 0 selects no byte,
    // hence 416, while 5-2 is malformed and so ignored.
    const Case cases[] = {
        {{{"Range", "bytes=2-4"}}, 206, "234", "bytes 2-4/10"},
        {{{"Range", "bytes=7-"}}, 206, "789", "bytes 7-9/10"},
        {{{"Range", "bytes=-3"}}, 206, "789", "bytes 7-9/10"},
        {{{"Range", "bytes=-30"}}, 206, "0123456789", "bytes 0-9/10"},
        {{{"Range", "bytes=8-100"}}, 206, "89", "bytes 8-9/10"},
        {{{"Range", "Bytes=0-0"}}, 206, "0", "bytes 0-0/10"},
        {{{"Range", "bytes=10-"}}, 416, "", "bytes */10"},
        {{{"Range", "bytes=-0"}}, 416, "", "bytes */10"},
        // Several ranges, another unit or a malformed one: the whole file.
        {{{"Range", "bytes=0-1,4-5"}}, 200, "0123456789", ""},
        {{{"Range", "items=0-1"}}, 200, "0123456789", ""},
        {{{"Range", "bytes=5-2"}}, 200, "0123456789", ""},
        {{{"Range", "bytes=x-2"}}, 200, "0123456789", ""},
        // If-Range: the range only while the file is the one named.
        {{{"Range", "bytes=2-4"}, {"If-Range", etag}}, 206, "234", "bytes 2-4/10"},
        {{{"Range", "bytes=2-4"}, {"If-Range", "\"other\""}}, 200, "0123456789", ""},
    };
    for (const auto& c : cases) {
        const WebResponse r = files.handle(get("/digits.txt", c.headers));
        // The Range header comes first in each case, so it serves as the label, even where
        // If-Range follows.
        const std::string what = c.headers[0].second;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.bodyText(), c.body) << what;
        EXPECT_EQ(r.header("Content-Range"), c.contentRange) << what;
        EXPECT_EQ(r.header("Accept-Ranges"), "bytes") << what;
    }
    // A range of a compressed copy is a range of the copy's bytes.
    const WebResponse br =
        files.handle(get("/index.wasm", {{"Accept-Encoding", "br"}, {"Range", "bytes=0-5"}}));
    // Offsets 0 to 5 are six bytes: "brotli" from the copy, where the plain file would have given
    // "wasm b".
    EXPECT_EQ(br.status, 206);
    EXPECT_EQ(br.bodyText(), "brotli");
    EXPECT_EQ(br.header("Content-Encoding"), "br");
}

TEST_F(WebFilesTest, PrecompressedCopyWhenTheBrowserTakesIt) {
    WebFiles files(root);
    struct Case {
        std::string accept, coding, body;
    };
    // Brotli wins over gzip even when it is listed last, q=0 rules a coding out, and coding names
    // and the q parameter match in either case. An empty header gets the plain file.
    const Case cases[] = {
        {"gzip, deflate, br", "br", "brotli bytes"},
        {"gzip", "gzip", "gzip bytes"},
        {"br;q=0, gzip", "gzip", "gzip bytes"},
        {"GZIP", "gzip", "gzip bytes"},
        {"Br;Q=1", "br", "brotli bytes"},
        {"identity", "", "wasm bytes"},
        {"", "", "wasm bytes"},
    };
    for (const auto& c : cases) {
        // The header name is in lower case here and capitalised in other tests, so the lookup has
        // to ignore case.
        const WebResponse r = files.handle(get("/index.wasm", {{"accept-encoding", c.accept}}));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Encoding"), c.coding) << c.accept;
        EXPECT_EQ(r.header("Content-Type"), "application/wasm") << c.accept;
        // Expected on the plain answers as well: a shared cache that stored one without it could
        // give it to browsers that asked for another coding.
        EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
        EXPECT_EQ(r.bodyText(), c.body) << c.accept;
    }
}

TEST_F(WebFilesTest, EtagAnswersARepeatAndHashedNamesAreCachedLong) {
    WebFiles files(root);
    const WebResponse first = files.handle(get("/index.js"));
    const std::string etag = first.header("ETag");
    // Stops the test here, since the comparisons below mean nothing with an empty tag.
    ASSERT_FALSE(etag.empty());
    // Under no-cache a browser may keep the file but must ask again before using it, which the 304
    // below answers without a body.
    EXPECT_EQ(first.header("Cache-Control"), "no-cache");
    const WebResponse again = files.handle(get("/index.js", {{"If-None-Match", etag}}));
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    EXPECT_EQ(files.handle(get("/index.js", {{"If-None-Match", "\"other\""}})).status, 200);
    // The compressed copy is another representation: its own tag.
    EXPECT_NE(files.handle(get("/index.wasm", {{"Accept-Encoding", "br"}})).header("ETag"),
              files.handle(get("/index.wasm")).header("ETag"));

    // The files are read once: a change is served from the next start, with its own tag.
    write(root / "index.js", "js, changed");
    // Moves the time on by 5 seconds, so the file differs from the first one in time as well as in
    // text, even where file times are coarse.
    fs::last_write_time(root / "index.js", fs::last_write_time(root / "index.js") + std::chrono::seconds(5));
    EXPECT_EQ(files.handle(get("/index.js")).bodyText(), "js");
    EXPECT_EQ(WebFiles(root).handle(get("/index.js", {{"If-None-Match", etag}})).status, 200);

    // A name that carries a hash changes with its content, so it can be cached for 31536000
    // seconds, which is 365 days, without asking again.
    EXPECT_EQ(files.handle(get("/index.3f9a1c2e.js")).header("Cache-Control"),
              "public, max-age=31536000, immutable");
}

// Members are destroyed in reverse order, so the store closes its database before dir removes the
// folder. Keep dir declared first.
struct LeaderboardPageTest : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<SqliteStore> store;
    MemoryRanking ranking;
    void SetUp() override { store = std::make_unique<SqliteStore>(dir.path / "s.db", 1); }
    // Adds a player to both the store and the ranking, tied by the sequence number the store
    // returns. The static counter runs on across tests in the process, so ids don't repeat: "ID_",
    // 28 zeros, then 1000, 1001 and so on.
    std::string add(const std::string& name, int64_t points) {
        static int n = 0;
        const std::string id = "ID_" + std::string(28, '0') + std::to_string(1000 + n++);
        const auto seq = store->create({id, name, points});
        EXPECT_TRUE(seq);
        ranking.set(*seq, points);
        return id;
    }
};

TEST_F(LeaderboardPageTest, HostileNamesAreEscapedAndOnlyPublicIdsShow) {
    const std::string id = add("<script>alert(\"x\")</script>;'&", 500);
    add("Ann", 100);
    LeaderboardPage page(*store, ranking);
    const WebResponse r = page.handle(get("/leaderboard"));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), "text/html; charset=utf-8");
    // The whole page is searched, so it can't carry a bare script tag of its own either.
    EXPECT_EQ(r.body.find("<script>"), std::string::npos);
    EXPECT_NE(r.body.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;;&#39;&amp;"), std::string::npos);
    EXPECT_EQ(r.body.find(id), std::string::npos); // the player id authorises posts: never shown
    EXPECT_NE(r.body.find(publicId(id)), std::string::npos);
    EXPECT_LT(r.body.find("500"), r.body.find("Ann")); // best first
    EXPECT_NE(r.body.find("width=device-width"), std::string::npos);
}

TEST_F(LeaderboardPageTest, PagesThroughTheTopHundred) {
    // Points fall as i grows, so P0 leads and Pn stands at place n + 1. P100 to P119 lie beyond
    // the top hundred.
    for (int i = 0; i < 120; ++i) add("P" + std::to_string(i), 1000 - i);
    LeaderboardPage page(*store, ranking);
    struct Case {
        std::string target;
        std::string firstRow, lastRow, absent;
        bool prev, next;
    };
    // At 25 rows a page, page 2 runs from P25 to P49 and page 4 ends at P99. A number past the end
    // gives the last page; a negative or unreadable one gives the first.
    const Case cases[] = {
        {"/leaderboard", ">P0<", ">P24<", ">P25<", false, true},
        {"/leaderboard?page=2", ">P25<", ">P49<", ">P24<", true, true},
        {"/leaderboard?page=4", ">P75<", ">P99<", ">P100<", true, false},
        {"/leaderboard?page=9", ">P75<", ">P99<", ">P100<", true, false}, // the last page
        {"/leaderboard?page=-3", ">P0<", ">P24<", ">P25<", false, true},
        {"/leaderboard?page=x", ">P0<", ">P24<", ">P25<", false, true},
    };
    for (const auto& c : cases) {
        const std::string body = page.handle(get(c.target)).body;
        // Strips the outer brackets from ">P10<" and looks for "<td>P10<". The closing bracket
        // keeps P10 from matching P100.
        const auto cell = [&](const std::string& n) {
            return body.find("<td>" + n.substr(1, n.size() - 2) + "<");
        };
        EXPECT_NE(cell(c.firstRow), std::string::npos) << c.target;
        EXPECT_NE(cell(c.lastRow), std::string::npos) << c.target;
        EXPECT_EQ(cell(c.absent), std::string::npos) << c.target;
        EXPECT_EQ(body.find("rel=\"prev\"") != std::string::npos, c.prev) << c.target;
        EXPECT_EQ(body.find("rel=\"next\"") != std::string::npos, c.next) << c.target;
    }
    EXPECT_NE(page.handle(get("/leaderboard")).body.find("href=\"/leaderboard?page=4\""), std::string::npos);
}

TEST_F(LeaderboardPageTest, LinksOnlyToPagesWithRows) {
    // 30 rows fill one page of 25 and leave P25 to P29 for a second, so no link may name page 3.
    for (int i = 0; i < 30; ++i) add("P" + std::to_string(i), 100 - i);
    LeaderboardPage page(*store, ranking);
    const std::string first = page.handle(get("/leaderboard")).body;
    EXPECT_NE(first.find("href=\"/leaderboard?page=2\""), std::string::npos);
    EXPECT_EQ(first.find("page=3"), std::string::npos);
    const std::string second = page.handle(get("/leaderboard?page=4")).body; // past the end: the last page
    EXPECT_NE(second.find("<td>P29<"), std::string::npos);
    EXPECT_EQ(second.find("rel=\"next\""), std::string::npos);
}

TEST_F(LeaderboardPageTest, EmptyBoard) {
    LeaderboardPage page(*store, ranking);
    const WebResponse r = page.handle(get("/leaderboard"));
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("No scores yet."), std::string::npos);
}

TEST_F(LeaderboardPageTest, LinksToTheGameOnlyWhereTheServerServesIt) {
    for (const bool served : {false, true}) {
        LeaderboardPage page(*store, ranking, served);
        // The closing quote is part of the search, so links to /leaderboard don't count as links
        // to the game.
        EXPECT_EQ(page.handle(get("/leaderboard")).body.find("href=\"/\"") != std::string::npos, served);
    }
}

} // namespace
} // namespace clutch::scores
