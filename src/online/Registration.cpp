#include "online/Registration.h"

#include "online/ScoreServer.h"
#include "platform/DebugLog.h"
#include "platform/Stage.h"
#include "state/GameState.h"
#include "state/SaveFiles.h"

namespace clutch {

void Registration::create() {
    lasting = true;
}

void Registration::send() {
    if (post != kNoRequest || !awaitingId(world())) return;
    const GameState& gs = world().state();
    post = postScore(world(), message::u("", gs.username, 0));
}

void Registration::httpReply(const HttpReply& r) {
    if (post == kNoRequest || r.id != post) return;
    post = kNoRequest;
    Stage& w = world();
    if (!r.ok || !isAccountReply(r.body) || !awaitingId(w)) return; // tried again at the next start
    w.log().line(maskPlayerId(r.body));
    w.log().line("Account created");
    w.state().pid = r.body;
    storeAccount(w.store(), w.state());
}

bool awaitingId(const Stage& w) {
    return w.state().pid.empty() && !w.state().username.empty() && !w.state().prefs.offline;
}

void registerInBackground(Stage& w) {
    if (!awaitingId(w)) return;
    Registration* r = w.find<Registration>();
    if (!r) r = &w.create<Registration>(0, 0, 0);
    r->send();
}

} // namespace clutch
