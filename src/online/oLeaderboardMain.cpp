/*
 * Shows a page of scores fetched from a server and lets two arrows turn the page. A press changes
 * the offset and raises a flag; the next step turns the flag into one request. The reply is
 * matched by its request id and copied into the table, which draw reads along with the separately
 * fetched own rank.
 */
#include "online/oLeaderboardMain.h"

#include "online/Registration.h"
#include "online/ScoreServer.h"
#include "platform/Canvas.h"
#include "platform/DebugLog.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <clutch_scores/PublicId.h>

namespace clutch {

namespace {
constexpr int kPlainRow = 0, kOwnRow = 1, kHeaderRow = 2;
constexpr double kArrowInset = 50;
// Columns across a row, from the screen's left edge.
constexpr double kRankX = 90, kNameX = 150, kScoreX = 660;
constexpr const char* kFailed = "couldnt download Leaderboard";
} // namespace

void oLeaderboardMain::create() {
    for (auto& row : leaderboard) row.fill("0");
    offset = 0;
    received = 0;
    pageRequest = 0;
    Stage& w = world();
    w.create<oLeaderboardArrows>(kArrowInset, kArrowsY, layer + 1);
    // The mirrored scale is more than looks: forward() tests its sign, so this line decides which
    // way a press turns the page.
    w.create<oLeaderboardArrows>(w.width() - kArrowInset, kArrowsY, layer + 1).xscale = -1;
    lbPost = postScore(w, message::lb(0));
    grPost = postScore(w, message::gr(Account::of(w).pid));
    registerInBackground(w);
}

void oLeaderboardMain::step() {
    if (!pageRequest) return;
    // Lowering the flag before posting makes several presses between two steps cost one request:
    // two forward presses from 0 post offset 20 once.
    pageRequest = 0;
    lbPost = postScore(world(), message::lb(offset));
    world().log().line("UPDATING LEADERBOARD");
}

void oLeaderboardMain::httpReply(const HttpReply& r) {
    Stage& w = world();
    if (r.id == lbPost) {
        if (!r.ok) {
            w.log().line(kFailed);
            return;
        }
        const auto rows = parseLeaderboardPage(r.body);
        for (size_t i = 0; i < rows.size() && i < leaderboard.size(); ++i)
            leaderboard[i] = {rows[i].id, rows[i].name, rows[i].score};
        received = 1;
    } else if (r.id == grPost) {
        if (!r.ok) {
            w.log().line(kFailed);
            return;
        }
        // A reply that yields no rank leaves the former values, at first "0", on the own line.
        if (auto own = parseOwnRank(r.body)) {
            ownrank = own->first;
            ownpoints = own->second;
        }
    }
}

void oLeaderboardMain::draw(Canvas& c) {
    Stage& w = world();
    const Sprite& rows = w.pictures().get("spr_leaderboard_rows");
    const double cx = w.width() / 2;
    TextStyle st;
    st.font = f_body;
    st.valign = VAlign::Middle;
    // The style is captured by reference, so the font set before a call applies to that row;
    // colour and alignment are set anew inside.
    auto row = [&](double y, int picture, Color color, const std::string& rank, const std::string& name,
                   const std::string& score) {
        c.sprite(rows, picture, cx, y, {});
        st.color = color;
        st.halign = HAlign::Center;
        c.text(rank, kRankX, y, st);
        st.halign = HAlign::Left;
        c.text(name, kNameX, y, st);
        st.halign = HAlign::Right;
        c.text(score, kScoreX, y, st);
    };
    st.font = f_title;
    row(kHeaderY, kHeaderRow, palette::kWhite, "#", "NAME", "POINTS");
    st.font = f_body;
    if (received) {
        // Rows carry public ids: the player's own is the one derived from its own id.
        const std::string own = scores::publicId(Account::of(w).pid);
        // Ranks come from the position and the offset, not from the reply: at offset 20 the third
        // row (i = 2) shows 23.
        for (int i = 0; i < kRows; ++i) {
            const auto& cells = leaderboard[static_cast<size_t>(i)];
            // Without the test for an empty pid, an account that has none would still be compared
            // by an id derived from nothing.
            const bool mine = !Account::of(w).pid.empty() && cells[0] == own;
            row(kHeaderY + kRowHeight * (i + 1), mine ? kOwnRow : kPlainRow,
                mine ? palette::kWhite : palette::kBlack, numbertext(i + 1 + offset), cells[1], cells[2]);
        }
    }
    row(kOwnLineY, kOwnRow, palette::kWhite, ownrank, Account::of(w).username, ownpoints);
}

void oLeaderboardArrows::create() {
    setSprite("spr_leaderboard_arrow");
}

void oLeaderboardArrows::press(double, double) {
    oLeaderboardMain* lb = world().find<oLeaderboardMain>();
    if (!lb) return;
    if (forward()) {
        lb->offset += lb->pagesize;
        lb->pageRequest = 1;
    } else if (lb->offset >= lb->pagesize) {
        lb->offset = std::max(0.0, lb->offset - lb->pagesize);
        lb->pageRequest = 1;
    }
}

} // namespace clutch
