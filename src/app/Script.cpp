/*
 * Turns script text into events sorted by step, and later turns a point named by an entity into
 * plain coordinates. parseScript splits each line into step and verb, and readVerb fills in the
 * rest, going through readPoint and, for a word starting with @, readEntityPoint. Failures while
 * parsing carry the line's number up to the caller, and the first one ends the parse. placed runs
 * separately, as an event is delivered, because the box it needs is known only then.
 */
#include "app/Script.h"

#include "platform/Entity.h"
#include "platform/Stage.h"

#include <SDL.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace clutch {

namespace {
std::string at(int lineNo) {
    return "line " + std::to_string(lineNo) + ": ";
}

// @NAME[N] DX DY: a point by an entity; DX DY may be left out together.
Status readEntityPoint(std::istringstream& ss, const std::string& verb, int lineNo, ScriptEvent& e) {
    std::string word;
    ss >> word;
    std::smatch m;
    static const std::regex kName(R"(@([A-Za-z_][A-Za-z0-9_]*)(?:\[([1-9][0-9]*)\])?)");
    if (!std::regex_match(word, m, kName))
        return Failure{at(lineNo) + verb + " needs @NAME or @NAME[N], not " + word};
    // "@sprEgg[2]" gives the name sprEgg and 2, and "@sprEgg" gives 1. The pattern wants a first
    // digit of 1 to 9, so [0] is refused.
    e.arg = m[1];
    e.nth = m[2].matched ? std::stoi(m[2]) : 1;
    // With nothing after the name, x and y keep their 0 and the point is the centre itself. A
    // single number is refused, since both are read or neither.
    if (!(ss >> std::ws).eof() && !(ss >> e.x >> e.y))
        return Failure{at(lineNo) + verb + " " + word + " takes DX DY or nothing"};
    return {};
}

// X Y, or a point by an entity.
Status readPoint(std::istringstream& ss, const std::string& verb, int lineNo, ScriptEvent& e) {
    // The @ is only peeked at, so readEntityPoint still reads the whole word.
    if (ss >> std::ws && ss.peek() == '@') return readEntityPoint(ss, verb, lineNo, e);
    if (!(ss >> e.x >> e.y)) return Failure{at(lineNo) + verb + " needs X Y"};
    return {};
}

// The verb and what follows it.
Status readVerb(std::istringstream& ss, const std::string& verb, int lineNo, ScriptEvent& e) {
    using V = ScriptEvent::Verb;
    if (verb == "press" || verb == "down" || verb == "move" || verb == "up") {
        e.verb = verb == "press" ? V::Press : verb == "down" ? V::Down : verb == "move" ? V::Move : V::Up;
        return readPoint(ss, verb, lineNo, e);
    }
    if (verb == "text") {
        e.verb = V::Text;
        std::getline(ss, e.arg);
        // Only the one space that separates the verb goes; further spaces belong to the text. An
        // empty text is accepted.
        if (!e.arg.empty() && e.arg.front() == ' ') e.arg.erase(0, 1);
        return {};
    }
    if (verb == "cancel") {
        e.verb = V::Cancel;
        return {};
    }
    if (verb == "key") {
        e.verb = V::Key;
        // The rest of the line is taken because SDL's key names can hold spaces, as in "Left
        // Shift". Blanks left before a cut comment are trimmed, or SDL would not know the name.
        std::getline(ss >> std::ws, e.arg);
        e.arg.erase(e.arg.find_last_not_of(" \t") + 1);
        if (SDL_GetKeyFromName(e.arg.c_str()) == SDLK_UNKNOWN)
            return Failure{at(lineNo) + "key needs a key's name (Space, Escape, 1)"};
        return {};
    }
    if (verb == "sleep") {
        // The milliseconds travel in x, where Session::deliver reads them.
        e.verb = V::Sleep;
        if (!(ss >> e.x) || e.x < 0) return Failure{at(lineNo) + "sleep needs a number of milliseconds"};
        return {};
    }
    if (verb == "screenshot" || verb == "dump") {
        e.verb = verb == "dump" ? V::Dump : V::Screenshot;
        ss >> e.arg;
        if (e.arg.empty()) return Failure{at(lineNo) + verb + " needs a file"};
        return {};
    }
    return Failure{at(lineNo) + "unknown verb " + verb};
}
} // namespace

Result<std::vector<ScriptEvent>> parseScript(std::istream& in) {
    std::vector<ScriptEvent> out;
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = raw;
        // "#" starts a comment, except inside the text of a "text" event.
        std::istringstream probe(line);
        // The verb must be known before a comment is cut: "5 text #1" keeps its "#1", while "5
        // press 10 20 # tap" loses "# tap".
        std::string stepWord, verbWord;
        probe >> stepWord >> verbWord;
        if (verbWord != "text")
            if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ss(line);
        ScriptEvent e;
        e.line = lineNo;
        std::string verb;
        if (!(ss >> e.step)) {
            // A blank line, or one holding only a comment, is skipped but still counted, so later
            // messages name the right line.
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            return Failure{at(lineNo) + "expected a step number"};
        }
        if (e.step < 0 || !(ss >> verb)) return Failure{at(lineNo) + "expected STEP VERB ARGS"};
        if (const Status read = readVerb(ss, verb, lineNo, e); !read) return Failure{read.message()};
        out.push_back(std::move(e));
    }
    // The sort is stable, so events of one step keep their order in the file, such as a down
    // before its up. ScriptPlayer::playDue walks the list once and relies on ascending steps.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.step < b.step; });
    return out;
}

Result<ScriptEvent> placed(const ScriptEvent& e, const Stage& w) {
    const bool point = e.verb == ScriptEvent::Verb::Press || e.verb == ScriptEvent::Verb::Down ||
                       e.verb == ScriptEvent::Verb::Move || e.verb == ScriptEvent::Verb::Up;
    // For the other verbs arg is a text, a key or a file, never an entity, so they pass through
    // unchanged, as does a plain X Y.
    if (!point || e.arg.empty()) return e;
    int seen = 0;
    for (const Entity* at : w.entities())
        if (at->name() == e.arg && ++seen == e.nth) {
            const Box b = at->bbox();
            ScriptEvent out = e;
            // x and y are offsets here: a box from 100 to 140 with DX 5 gives 125. The result goes
            // into a copy and the script's own event keeps its offsets.
            out.x = (b.left + b.right) / 2 + e.x;
            out.y = (b.top + b.bottom) / 2 + e.y;
            return out;
        }
    return Failure{"script line " + std::to_string(e.line) + ": there is no " + e.arg +
                   (e.nth > 1 ? "[" + std::to_string(e.nth) + "]" : "") + " to point at"};
}

} // namespace clutch
