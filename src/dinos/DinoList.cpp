#include "dinos/DinoList.h"

#include "dinos/Collection.h"
#include "dinos/DinoRules.h"
#include "dinos/Grant.h"
#include "online/ScoreServer.h"
#include "platform/Canvas.h"
#include "platform/DebugLog.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "state/SaveFiles.h"
#include "ui/DinoCard.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

#include <algorithm>

namespace clutch {

namespace {
constexpr double kFrameLeft = 10, kFrameRight = 395;
constexpr double kFrameInset = 8; // the frame's top and bottom stand this far inside the foot
constexpr double kLabelTop = 16, kTotalTop = 48;
constexpr double kLabelPadding = 24; // the button's label keeps clear of its rounded ends
constexpr double kUnusableLabelAlpha = 0.55;
constexpr double kFaceLift = 4; // the button's face stands above its darker base
constexpr const char* kTotalLabel = "Total Points";
constexpr const char* kPostingLine = "Posting Score";
constexpr const char* kAccountLine = "Account created";
constexpr const char* kUpdatedLine = "Score updated";
constexpr const char* kFailedLine = "Something went wront updating score";
} // namespace

void DinoListController::open() {
    Stage& w = world();
    drag = 0;
    placeCards();
    const auto cards = w.findAll<DinoCard>();
    setExtent(static_cast<int>(std::count_if(cards.begin(), cards.end(),
                                             [&](const DinoCard* c) { return c->list == this; })),
              kFootTop);
    if (LevelUps* marks = w.findPart<LevelUps>()) marks->newdinolist.clear();
    totalpoints = TotalPoints(w.store(), w.state(), collectionRules(w));
    setTimer(kPostTimer, kPostDelay);
    placeButton();
}

void DinoListController::timer(int n) {
    if (n != kPostTimer) return;
    Stage& w = world();
    const Account& account = Account::of(w);
    if (account.pid.empty()) return; // the score waits for the player's id
    post = postScore(w, message::u(account.pid, account.username, totalpoints));
    w.log().line(kPostingLine);
}

void DinoListController::httpReply(const HttpReply& r) {
    if (post == kNoRequest || r.id != post) return;
    Stage& w = world();
    if (!r.ok) {
        w.log().line(kFailedLine);
        return;
    }
    // The reply is the player's id, the one secret that authorises score updates: it goes to
    // the save file and nowhere near the log.
    if (isAccountReply(r.body)) {
        w.log().line(kAccountLine);
        Account::of(w).pid = r.body;
        storeAccount(w.store(), w.state());
    } else if (isAcknowledgement(r.body)) {
        w.log().line(kUpdatedLine);
    }
}

Box DinoListController::shieldArea() const {
    return {0, kFootTop, world().width(), kFootBottom};
}

void DinoListController::draw(Canvas& c) {
    // An opaque band of the screen's own colour, so the cards slide under the foot.
    const int s = world().screen();
    const Color band = palette::kBackdrops[s >= 0 && s < screens::kCount ? s : 0].bottom;
    c.rect(0, kFootTop, world().width(), kFootBottom, band, 1);

    const double top = kFootTop + kFrameInset;
    c.sprite(world().pictures().get("spr_totalpanel"), 0, kFrameLeft, top, {}); // the cards' own face
    const double centre = (kFrameLeft + kFrameRight) / 2;
    TextStyle label;
    label.font = f_small;
    label.color = palette::kInk;
    label.halign = HAlign::Center;
    label.valign = VAlign::Top;
    c.text(kTotalLabel, centre, kFootTop + kLabelTop, label);
    TextStyle total = label;
    total.font = f_title;
    const FittedText t = fitNumberText(c, numbertext(totalpoints), bignumber(totalpoints), total,
                                       kFrameRight - kFrameLeft - kLabelPadding);
    c.text(t.text, centre, kFootTop + kTotalTop, t.style);
}

void DinosButton::create() {
    setSprite("spr_button");
}

void DinosButton::draw(Canvas& c) {
    drawSelf(c);
    TextStyle st;
    st.font = f_title;
    st.color = palette::kInk; // the face is light
    st.halign = HAlign::Center;
    st.valign = VAlign::Middle;
    if (subimage == kUnusableLook) st.alpha = kUnusableLabelAlpha;
    c.text(kLabel, x, y - kFaceLift, fitText(c, kLabel, st, sprite->width - kLabelPadding));
}

} // namespace clutch
