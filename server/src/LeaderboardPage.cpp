/*
 * Renders the ranked top players as a complete HTML page, a fixed number of rows at a time. The
 * requested page number is parsed and clamped, the whole top list is read from the board, and
 * names are fetched from the store for the chosen rows only, matched to them by seq. The page
 * grows as one string: a constant head, the table or a line saying there are no scores, the page
 * links, a constant tail. Names and public ids pass through escapeHtml on the way in, so a name
 * with markup in it shows as text.
 */
#include "LeaderboardPage.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

#include "clutch_scores/PublicId.h"

namespace clutch::scores {

namespace {
// The colours are the game's own leaderboard screen's: its backdrop, its ink, its gold and green.
constexpr std::string_view kHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="theme-color" content="#2e7d4f">
<meta name="description" content="The top 100 players of Clutch.">
<title>Clutch leaderboard</title>
<style>
body { margin: 0; font: 18px/1.4 "DejaVu Sans", sans-serif; color: #283440; min-height: 100vh;
       background: #a8b4d4 linear-gradient(#e4e8f4, #a8b4d4) fixed; }
main { max-width: 40em; margin: 0 auto; padding: 1em; }
header { display: flex; flex-wrap: wrap; align-items: center; justify-content: space-between; gap: 0.5em; }
h1 { font-size: 1.6em; margin: 0.3em 0; }
table { width: 100%; border-collapse: collapse; table-layout: fixed; margin-top: 0.6em; }
th, td { padding: 0.45em 0.4em; text-align: left; border-bottom: 1px solid rgba(40, 52, 64, 0.3); overflow-wrap: anywhere; }
th { font-size: 0.85em; }
td.rank, th.rank { width: 3em; text-align: right; }
td.points, th.points { width: 7em; text-align: right; font-weight: bold; }
.id { display: block; font-size: 0.75em; font-family: "DejaVu Sans Mono", monospace; }
nav { display: flex; flex-wrap: wrap; gap: 0.5em; margin: 1em 0; }
a.button, nav span { padding: 0.5em 0.8em; border-radius: 0.4em; background: #007000; color: #fff; text-decoration: none; }
nav span { background: #f5b83d; color: #283440; font-weight: bold; }
p.asof { padding: 0.5em 0.8em; border-radius: 0.4em; background: #f5b83d; font-weight: bold; }
</style>
</head>
<body>
<main>
<header><h1>Clutch leaderboard</h1>)";
// Closes the main, body and html elements that kHead opens; the header element, also left open
// there, is closed in handle().
constexpr std::string_view kTail = "</main>\n</body>\n</html>\n";

std::string pageLink(int page) {
    return "/leaderboard?page=" + std::to_string(page);
}
} // namespace

// Each input byte is looked at once, so an ampersand written here is not escaped again: a&b
// becomes a&amp;b. Multi-byte UTF-8 characters pass unchanged, since none of their bytes equals
// one of the five ASCII characters replaced.
std::string escapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

WebResponse LeaderboardPage::handle(const WebRequest& req) {
    if (req.method != "GET" && req.method != "HEAD")
        return {405, {{"Allow", "GET, HEAD"}, {"Content-Type", "text/plain; charset=utf-8"}}, "use GET"};
    int page = 1;
    const std::string asked = req.query("page");
    if (!asked.empty()) {
        auto [p, ec] = std::from_chars(asked.data(), asked.data() + asked.size(), page);
        // from_chars stops at the first character that is no digit and still reports success, so
        // the end is compared too: without that, 3abc would show page 3 instead of page 1.
        if (ec != std::errc() || p != asked.data() + asked.size()) page = 1;
    }
    // The whole hundred is one cheap ranking look-up; it says how many pages there are. Names
    // are looked up for the page shown only.
    const std::vector<RankEntry> top = board_.page(0, kLeaderboardTop);
    // Rounded up, so 26 entries make (26 + 24) / 25 = 2 pages; an empty board still has one, which
    // the clamp below needs as its upper bound.
    const int pages =
        std::max<int>(1, static_cast<int>((top.size() + kLeaderboardPageRows - 1) / kLeaderboardPageRows));
    page = std::clamp(page, 1, pages);
    const int64_t offset = static_cast<int64_t>(page - 1) * kLeaderboardPageRows;
    // Both ends are cut to the list's size: with 30 entries, page 2 takes positions 25 to 29.
    const std::vector<RankEntry> rows(
        top.begin() + std::min<size_t>(top.size(), static_cast<size_t>(offset)),
        top.begin() + std::min<size_t>(top.size(), static_cast<size_t>(offset + kLeaderboardPageRows)));
    std::vector<int64_t> seqs;
    for (const auto& e : rows) seqs.push_back(e.seq);
    // Keyed by seq, so the order in which the store returns the names does not matter.
    std::unordered_map<int64_t, BoardName> bySeq;
    for (auto& n : store_.names(seqs)) bySeq.emplace(n.seq, std::move(n));

    std::string body(kHead);
    if (linksGame_) body += "<a class=\"button\" href=\"/\">Play Clutch</a>";
    body += "</header>\n";
    if (rows.empty()) {
        body += "<p>No scores yet.</p>\n";
    } else {
        body += "<table>\n<thead><tr><th class=\"rank\">#</th><th>Player</th><th "
                "class=\"points\">Points</th></tr></thead>\n"
                "<tbody>\n";
        int64_t rank = offset;
        for (const auto& e : rows) {
            // Counted before the look-up, so a skipped entry still uses up its place: if the
            // second row of page 2 is skipped, the ranks shown run 26, 28.
            ++rank;
            auto it = bySeq.find(e.seq);
            if (it == bySeq.end()) continue; // ranked but not stored: a foreign entry in a shared rank set
            // An entry stored without a public id gets one derived from its player id.
            body += "<tr><td class=\"rank\">" + std::to_string(rank) + "</td><td>" +
                    escapeHtml(it->second.name) + "<span class=\"id\">" +
                    escapeHtml(it->second.publicId.empty() ? publicId(it->second.id) : it->second.publicId) +
                    "</span></td><td class=\"points\">" + std::to_string(e.points) + "</td></tr>\n";
        }
        body += "</tbody>\n</table>\n";
    }
    body += "<nav>";
    if (page > 1) body += "<a class=\"button\" href=\"" + pageLink(page - 1) + "\" rel=\"prev\">Previous</a>";
    // A label gives the page's full span of ranks, however few players it holds: page 2 is 26–50
    // even with 30 entries. A single page gets no links.
    for (int p = 1; p <= pages && pages > 1; ++p) {
        const std::string label = std::to_string((p - 1) * kLeaderboardPageRows + 1) + "–" +
                                  std::to_string(std::min(p * kLeaderboardPageRows, kLeaderboardTop));
        body += p == page ? "<span>" + label + "</span>"
                          : "<a class=\"button\" href=\"" + pageLink(p) + "\">" + label + "</a>";
    }
    if (page < pages) body += "<a class=\"button\" href=\"" + pageLink(page + 1) + "\" rel=\"next\">Next</a>";
    body += "</nav>\n";
    body += kTail;
    // The policy blocks scripts, images and outside styles; 'unsafe-inline' is what lets the style
    // block in kHead apply. Anything new that the page loads needs its own entry here.
    return {200,
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Cache-Control", "no-cache"},
             {"X-Content-Type-Options", "nosniff"},
             {"Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'"}},
            std::move(body)};
}

} // namespace clutch::scores
