/*
 * Carries the player from launch to the egg screen, moved on by replies rather than by a loop.
 * create() loads the saves, posts a greeting and either leaves at once or opens the name dialog. A
 * confirmed name turns into a registration post, and httpReply() then ends the start screen with
 * or without an id. `registering` tells a failed greeting, which changes nothing, from a failed
 * registration, which starts play.
 */
#include "startup/oInitialize.h"

#include "online/Registration.h"
#include "online/ScoreServer.h"
#include "platform/Canvas.h"
#include "platform/DebugLog.h"
#include "platform/Pictures.h"
#include "platform/Services.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "state/SaveFiles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Screens.h"

namespace clutch {

namespace {
constexpr double kTitleY = 240, kEggY = 560, kRetryY = 900, kCreditsY = 1240;
constexpr const char* kTitle = "Clutch";
constexpr const char* kTagline = "Hatch them all";
constexpr double kTitleScale = 2.2;
} // namespace

void oInitialize::create() {
    Stage& w = world();
    GameState& gs = w.state();
    Account& account = Account::of(w);
    // Has to run before pid and username are read: the greeting carries the one, and the other
    // decides which way the start goes.
    startupLoad(w.store(), gs);
    post = postScore(w, message::l(account.pid));
    if (!account.username.empty()) {
        registerInBackground(w); // a name kept while no server could issue its id
        w.switchScreen(screens::kEgg);
    } else {
        askName();
    }
}

// Also reached from the button's own tap(), which for that reason does nothing after the call.
// Clearing the pointer lets offerRetry() make a new button after another cancel.
void oInitialize::askName() {
    if (retry_) {
        retry_->destroy();
        retry_ = nullptr;
    }
    str = world().dialog().open(kPrompt, "");
}

void oInitialize::offerRetry() {
    if (!retry_ && !world().dialog().isOpen())
        retry_ = &world().create<StartRetry>(world().width() / 2, kRetryY, layer + 1);
}

void oInitialize::dialogReply(const DialogReply& r) {
    if (r.id != str) return;
    if (r.confirmed && !r.text.empty()) {
        Stage& w = world();
        Account::of(w).username = r.text; // in memory until the server issues an id for it
        post = postScore(w, message::u("", r.text, 0));
        registering = true;
    } else {
        offerRetry();
    }
}

// The stored name sends the next launch down the returning player's path in create(), where
// registerInBackground() is called.
void oInitialize::playWithoutId() {
    Stage& w = world();
    w.log().line(kNoIdLine);
    storeAccount(w.store(), w.state()); // the name, with an empty id
    w.switchScreen(screens::kEgg);
}

void oInitialize::httpReply(const HttpReply& r) {
    if (r.id != post) return;
    if (!r.ok) {
        if (registering) playWithoutId();
        return;
    }
    Stage& w = world();
    if (isAccountReply(r.body)) {
        // The whole body is the player id, so it is masked before it reaches the log.
        w.log().line(maskPlayerId(r.body));
        w.log().line("Account created");
        Account::of(w).pid = r.body;
        storeAccount(w.store(), w.state());
        // The greeting may bring the account while the name dialog is still open: it closes
        // with the start screen (its answer would not be acted on anyway).
        if (w.dialog().isOpen()) w.dialog().answer(false, {});
        w.switchScreen(screens::kEgg);
        return;
    }
    w.log().line(r.body);
    if (isAcknowledgement(r.body)) w.log().line("Score updated");
    // Reached by an acknowledgement too: while registering, any answer without an account ends the
    // wait.
    if (registering) playWithoutId(); // no id came for the name: one is asked for later
}

void oInitialize::draw(Canvas& c) {
    const double cx = world().width() / 2;
    TextStyle title;
    title.font = f_title;
    title.scale = kTitleScale;
    title.color = palette::kInk;
    title.halign = HAlign::Center;
    title.valign = VAlign::Middle;
    c.text(kTitle, cx, kTitleY, title);
    TextStyle tag = title;
    tag.scale = 1;
    tag.font = f_body;
    c.text(kTagline, cx, kTitleY + 80, tag);
    c.sprite(world().pictures().get("sprEgg"), 0, cx, kEggY, {});
    TextStyle credits;
    credits.font = f_small;
    credits.color = palette::kInk;
    credits.halign = HAlign::Center;
    // Anchored at the bottom, so wrapped lines grow upwards from kCreditsY.
    credits.valign = VAlign::Bottom;
    credits.wrapWidth = world().width() - 40;
    c.text("Icons: game-icons.net (Lorc, Delapouite and others, CC BY 3.0); Microsoft Fluent Emoji (MIT).",
           cx, kCreditsY, credits);
}

void StartRetry::create() {
    setSprite("spr_button");
}

void StartRetry::tap(double, double) {
    if (auto* init = world().find<oInitialize>()) init->askName();
}

void StartRetry::draw(Canvas& c) {
    drawSelf(c);
    TextStyle st = centred(f_title, palette::kInk);
    c.text(kLabel, x, y, st);
}

} // namespace clutch
