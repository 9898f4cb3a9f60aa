#include "app/Script.h"

#include "platform/World.h"

#include <SDL.h>

#include <algorithm>
#include <regex>
#include <sstream>

namespace clutch {

Result<std::vector<ScriptEvent>> parseScript(std::istream& in) {
    std::vector<ScriptEvent> out;
    std::string error; // why a step or verb is wrong, from the helpers below
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = raw;
        // "#" starts a comment, except inside the text of a "text" event.
        std::istringstream probe(line);
        std::string stepWord, verbWord;
        probe >> stepWord >> verbWord;
        if (verbWord != "text")
            if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream ss(line);
        ScriptEvent e;
        e.line = lineNo;
        std::string verb;
        // @NAME[N] DX DY: a point by an entity; DX DY may be left out together.
        auto entityPoint = [&]() {
            std::string word;
            ss >> word;
            std::smatch m;
            static const std::regex kName(R"(@([A-Za-z_][A-Za-z0-9_]*)(?:\[([1-9][0-9]*)\])?)");
            if (!std::regex_match(word, m, kName)) {
                error =
                    "line " + std::to_string(lineNo) + ": " + verb + " needs @NAME or @NAME[N], not " + word;
                return false;
            }
            e.arg = m[1];
            e.nth = m[2].matched ? std::stoi(m[2]) : 1;
            if (!(ss >> std::ws).eof() && !(ss >> e.x >> e.y)) {
                error =
                    "line " + std::to_string(lineNo) + ": " + verb + " " + word + " takes DX DY or nothing";
                return false;
            }
            return true;
        };
        if (!(ss >> e.step)) {
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            return Failure{"line " + std::to_string(lineNo) + ": expected a step number"};
        }
        if (e.step < 0 || !(ss >> verb)) {
            return Failure{"line " + std::to_string(lineNo) + ": expected STEP VERB ARGS"};
        }
        auto xy = [&]() {
            if (ss >> std::ws && ss.peek() == '@') return entityPoint();
            if (!(ss >> e.x >> e.y)) {
                error = "line " + std::to_string(lineNo) + ": " + verb + " needs X Y";
                return false;
            }
            return true;
        };
        auto rest = [&]() {
            std::string r;
            std::getline(ss, r);
            if (!r.empty() && r.front() == ' ') r.erase(0, 1);
            return r;
        };
        if (verb == "press") {
            e.verb = ScriptEvent::Verb::Press;
            if (!xy()) return Failure{error};
        } else if (verb == "down") {
            e.verb = ScriptEvent::Verb::Down;
            if (!xy()) return Failure{error};
        } else if (verb == "move") {
            e.verb = ScriptEvent::Verb::Move;
            if (!xy()) return Failure{error};
        } else if (verb == "up") {
            e.verb = ScriptEvent::Verb::Up;
            if (!xy()) return Failure{error};
        } else if (verb == "text") {
            e.verb = ScriptEvent::Verb::Text;
            e.arg = rest();
        } else if (verb == "cancel")
            e.verb = ScriptEvent::Verb::Cancel;
        else if (verb == "key") {
            e.verb = ScriptEvent::Verb::Key;
            e.arg = rest();
            e.arg.erase(e.arg.find_last_not_of(" \t") + 1);
            if (SDL_GetKeyFromName(e.arg.c_str()) == SDLK_UNKNOWN) {
                return Failure{"line " + std::to_string(lineNo) +
                               ": key needs a key's name (Space, Escape, 1)"};
            }
        } else if (verb == "sleep") {
            e.verb = ScriptEvent::Verb::Sleep;
            if (!(ss >> e.x) || e.x < 0) {
                return Failure{"line " + std::to_string(lineNo) + ": sleep needs a number of milliseconds"};
            }
        } else if (verb == "screenshot" || verb == "dump") {
            e.verb = verb == "dump" ? ScriptEvent::Verb::Dump : ScriptEvent::Verb::Screenshot;
            ss >> e.arg;
            if (e.arg.empty()) {
                return Failure{"line " + std::to_string(lineNo) + ": " + verb + " needs a file"};
            }
        } else {
            return Failure{"line " + std::to_string(lineNo) + ": unknown verb " + verb};
        }
        out.push_back(std::move(e));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.step < b.step; });
    return out;
}

Result<ScriptEvent> placed(const ScriptEvent& e, const World& w) {
    const bool point = e.verb == ScriptEvent::Verb::Press || e.verb == ScriptEvent::Verb::Down ||
                       e.verb == ScriptEvent::Verb::Move || e.verb == ScriptEvent::Verb::Up;
    if (!point || e.arg.empty()) return e;
    int seen = 0;
    for (const Entity* at : w.entities())
        if (at->name() == e.arg && ++seen == e.nth) {
            const Box b = at->bbox();
            ScriptEvent out = e;
            out.x = (b.left + b.right) / 2 + e.x;
            out.y = (b.top + b.bottom) / 2 + e.y;
            return out;
        }
    return Failure{"script line " + std::to_string(e.line) + ": there is no " + e.arg +
                   (e.nth > 1 ? "[" + std::to_string(e.nth) + "]" : "") + " to point at"};
}

} // namespace clutch
