/*
 * Registers a named player through a single entity that keeps the handle of its request, so a
 * second call while one is out sends nothing. The reply is matched by that handle, and an accepted
 * one becomes the stored player id.
 */
#include "online/Registration.h"

#include "online/ScoreServer.h"
#include "platform/DebugLog.h"
#include "platform/Stage.h"
#include "state/Account.h"
#include "state/PlayerSettings.h"
#include "state/SaveFiles.h"

namespace clutch {

void Registration::create() {
    lasting = true;
}

void Registration::send() {
    if (post != kNoRequest || !awaitingId(world())) return;
    const Account& account = Account::of(world());
    post = postScore(world(), message::u("", account.username, 0));
}

void Registration::httpReply(const HttpReply& r) {
    if (post == kNoRequest || r.id != post) return;
    post = kNoRequest;
    Stage& w = world();
    // The state is tested again because the player may have gone offline or received an id while
    // the request was out.
    if (!r.ok || !isAccountReply(r.body) || !awaitingId(w)) return; // tried again at the next start
    w.log().line(maskPlayerId(r.body));
    w.log().line("Account created");
    Account::of(w).pid = r.body;
    storeAccount(w.store(), w.state());
}

bool awaitingId(const Stage& w) {
    return Account::of(w).pid.empty() && !Account::of(w).username.empty() && !PlayerSettings::of(w).offline;
}

void registerInBackground(Stage& w) {
    if (!awaitingId(w)) return;
    Registration* r = w.find<Registration>();
    if (!r) r = &w.create<Registration>(0, 0, 0);
    r->send();
}

} // namespace clutch
