// The moderation commands.
#include "Moderation.h"

#include <cstdio>

#include "Form.h"

namespace clutch::scores {

namespace {

// Two units are shown, the smaller cut off and not rounded: 93600000 ms (26 hours) gives "1d02h"
// and 5400000 ms gives "1h30m". A negative age counts as zero, "0h00m".
std::string age(int64_t millis) {
    constexpr int64_t kMinute = 60000, kHour = 60 * kMinute, kDay = 24 * kHour;
    char text[64];
    int64_t m = std::max<int64_t>(0, millis);
    if (m >= kDay)
        std::snprintf(text, sizeof text, "%lldd%02lldh", static_cast<long long>(m / kDay),
                      static_cast<long long>(m % kDay / kHour));
    else
        std::snprintf(text, sizeof text, "%lldh%02lldm", static_cast<long long>(m / kHour),
                      static_cast<long long>(m % kHour / kMinute));
    return text;
}

ModerationResult bad(std::string why) {
    return {2, why + "\n" + Moderation::usage()};
}

} // namespace

Moderation::Moderation(Store& store, const PlausibilityBound* bound, Changed changed)
    : store_(store), bound_(bound), changed_(std::move(changed)) {}

const char* Moderation::usage() {
    return "usage: clutch-scores players list [--held] [--top N] | show ID | hide ID | unhide ID | "
           "rename ID NAME | delete ID\n";
}

// The comparison is added when it is asked for and a bound was given: 500 points against a bound
// of 200 ends in "bound 200: 2.5 times it". A bound of zero or less prints 0.0 times, which avoids
// dividing by zero.
std::string Moderation::describe(const PlayerDetails& p, bool againstBound) const {
    std::string line = p.publicId + "  " + std::to_string(p.record.points) + " points  age " +
                       age(p.ageMillis) + "  \"" + p.record.name + "\"";
    if (p.held) line += "  held";
    if (p.hidden) line += "  hidden";
    if (againstBound && bound_) {
        double b = bound_->bound(p.ageMillis);
        char text[96];
        std::snprintf(text, sizeof text, "  bound %.0f: %.1f times it", b,
                      b > 0 ? static_cast<double>(p.record.points) / b : 0.0);
        line += text;
    }
    return line + "\n";
}

ModerationResult Moderation::run(const ModerationRequest& r) {
    if (r.args.empty()) return bad("players wants a command");
    const std::string& command = r.args[0];
    if (command == "list") {
        if (r.args.size() != 1) return bad("players list takes no id");
        ModerationResult out;
        // held both picks the rows and adds the comparison with the bound to their lines.
        for (const auto& p : store_.top(r.top, r.held)) out.text += describe(p, r.held);
        return out;
    }
    // The count includes the command itself, so "rename ID NAME" makes 3. The command's name is
    // checked before the count, so a mistyped command is reported as unknown and not as lacking an
    // id.
    const size_t wanted = command == "rename" ? 3 : 2;
    if (command != "show" && command != "hide" && command != "unhide" && command != "rename" &&
        command != "delete")
        return bad("unknown players command " + command);
    if (r.args.size() != wanted)
        return bad("players " + command + (wanted == 3 ? " wants ID NAME" : " wants ID"));
    const std::string& id = r.args[1];
    std::vector<PlayerDetails> found = store_.byPublicId(id);
    if (found.empty()) return {1, "no player " + id + "\n"};
    // A public id can belong to several players, and nothing here tells which is meant, so none of
    // them is shown or changed.
    if (found.size() > 1)
        return {1, id + " is the public id of " + std::to_string(found.size()) + " players\n"};
    const PlayerDetails& p = found.front();
    const int64_t seq = p.record.seq;
    if (command == "show") {
        const PlayerRecord& x = p.record;
        return {0, describe(p, true) + "  egg presses " + std::to_string(x.presses) + ", eggs hatched " +
                       std::to_string(x.eggs) + ", videos " + std::to_string(x.videos) + "\n"};
    }
    std::string line;
    bool done = false;
    // What changed_ will be told: hiding, unhiding and renaming leave the points as they were
    // looked up, while deleting empties this.
    std::optional<int64_t> points = p.record.points;
    if (command == "hide" || command == "unhide") {
        done = store_.setHidden(seq, command == "hide");
        line = (command == "hide" ? "hidden " : "unhidden ") + id;
    } else if (command == "rename") {
        // The reply quotes the sanitized name, so the operator sees what was handed to the store,
        // which may differ from what was typed.
        std::string name = sanitizeName(r.args[2]);
        done = store_.rename(seq, name);
        line = "renamed " + id + " to \"" + name + "\"";
    } else {
        done = store_.remove(seq);
        points.reset();
        line = "deleted " + id;
    }
    // The player was found above but may have gone before the change was made. Returning here
    // means a change that did not happen is neither audited nor passed to changed_.
    if (!done) return {1, "no player " + id + "\n"};
    store_.audit(command, id);
    if (changed_) changed_(seq, points);
    return {0, line + "\n"};
}

} // namespace clutch::scores
