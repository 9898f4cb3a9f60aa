/*
 * Holds a parsed script and a cursor into it, and sends each event on as its step comes up.
 * RunLoop calls playDue before each step with the world's step count, and the cursor moves forward
 * only, so no event is played twice.
 */
#include "app/ScriptPlayer.h"

#include "app/Dump.h"
#include "app/Session.h"
#include "app/WindowInput.h"
#include "platform/World.h"

#include <cstdio>
#include <fstream>

namespace clutch {

Status ScriptPlayer::load(const std::string& file) {
    std::ifstream in(file);
    if (!in) return Failure{"cannot read the script " + file};
    auto events = parseScript(in);
    if (!events) return Failure{file + ": " + events.message()};
    // Replaced only once the whole file has parsed, so a failed load leaves the earlier events and
    // cursor as they were.
    events_ = std::move(*events);
    next_ = 0;
    return {};
}

bool ScriptPlayer::playDue(std::int64_t step, Session& session, const Shoot& shoot) {
    bool ok = true;
    // Only an exact match of the step moves the cursor, so the caller must ask for the steps in
    // order and leave none out. A second call for the same step finds nothing left to play.
    for (; next_ < events_.size() && events_[next_].step == step; ++next_) {
        const ScriptEvent& e = events_[next_];
        // The call stands before "&& ok" so that an earlier failure does not keep this one from
        // being made.
        if (e.verb == ScriptEvent::Verb::Screenshot)
            ok = shoot(e.arg) && ok;
        else if (e.verb == ScriptEvent::Verb::Dump)
            ok = writeDump(session.world(), e.arg) && ok;
        else if (e.verb == ScriptEvent::Verb::Key) {
            // The same event as the key in a window.
            if (auto ev = WindowInput::keyEvent(SDL_GetKeyFromName(e.arg.c_str())))
                session.world().input(*ev);
        } else if (const Result<ScriptEvent> at = placed(e, session.world()); at)
            session.deliver(*at);
        else {
            std::fprintf(stderr, "clutch: %s\n", at.message().c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace clutch
