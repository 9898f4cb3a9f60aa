#include "app/ScriptPlayer.h"

#include "app/Dump.h"
#include "app/Session.h"

#include <fstream>

namespace clutch {

bool ScriptPlayer::load(const std::string& file, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read the script " + file;
        return false;
    }
    std::string why;
    if (!parseScript(in, events_, why)) {
        error = file + ": " + why;
        return false;
    }
    next_ = 0;
    return true;
}

bool ScriptPlayer::playDue(std::int64_t step, Session& session, const Shoot& shoot) {
    bool ok = true;
    for (; next_ < events_.size() && events_[next_].step == step; ++next_) {
        const ScriptEvent& e = events_[next_];
        if (e.verb == ScriptEvent::Verb::Screenshot)
            ok = shoot(e.arg) && ok;
        else if (e.verb == ScriptEvent::Verb::Dump)
            ok = writeDump(session.world(), e.arg) && ok;
        else
            session.deliver(e);
    }
    return ok;
}

} // namespace clutch
