// Expanding a picture's art into frames; see Art.h and assets/ART.md.
#include "Art.h"

#include <stdexcept>

namespace mkassets {

using nlohmann::json;

namespace {

// A value may name another that names a third; more rounds than this means a loop.
constexpr int kMaxRounds = 8;

const json* lookup(const std::string& key, const std::vector<const json*>& scopes) {
    for (const json* s : scopes)
        if (s && s->is_object() && s->contains(key)) return &(*s)[key];
    return nullptr;
}

// Replaces every string "$key" by the value of that key; returns whether anything changed.
bool substitute(json& node, const std::vector<const json*>& scopes, const std::string& where) {
    bool changed = false;
    if (node.is_string()) {
        const auto& s = node.get_ref<const std::string&>();
        if (s.size() > 1 && s[0] == '$') {
            const json* v = lookup(s.substr(1), scopes);
            if (!v) throw std::runtime_error(where + ": nothing gives a value for " + s);
            node = *v;
            changed = true;
        }
    } else if (node.is_array() || node.is_object()) {
        for (auto& child : node) changed |= substitute(child, scopes, where);
    }
    return changed;
}

// Values left empty (null) switch parts off: a key set to null is dropped, and so is a layer
// whose shape is null (a species without horns has "horns": null).
void dropEmpty(json& node) {
    static const char* shapes[] = {"rect", "circle", "ellipse", "poly", "star", "svg", "icon", "group"};
    if (node.is_array()) {
        json kept = json::array();
        for (json& child : node) {
            if (child.is_null()) continue;
            if (child.is_object()) {
                bool off = false;
                for (const char* s : shapes) off |= child.contains(s) && child[s].is_null();
                if (off) continue;
            }
            dropEmpty(child);
            kept.push_back(std::move(child));
        }
        node = std::move(kept);
    } else if (node.is_object()) {
        for (auto it = node.begin(); it != node.end();) {
            if (it->is_null()) {
                it = node.erase(it);
            } else {
                dropEmpty(*it);
                ++it;
            }
        }
    }
}

} // namespace

std::vector<json> expandFrames(const std::string& name, const json& entry, const json& defs) {
    const int count = entry.value("frames", 1);
    if (!entry.contains("art")) throw std::runtime_error(name + " has no art");
    const json& art = entry["art"];
    const json empty = json::object();
    const json& vars = art.contains("vars") ? art["vars"] : empty;

    // Frames: a list of values per frame, or every row's values with every column's in turn.
    std::vector<json> frames;
    if (art.contains("frames") && art["frames"].is_object()) {
        for (const json& row : art["frames"].at("rows"))
            for (const json& col : art["frames"].at("cols")) {
                json f = row;
                f.update(col);
                frames.push_back(f);
            }
    } else if (art.contains("frames")) {
        for (const json& f : art["frames"]) frames.push_back(f);
    } else {
        frames.assign(count, json::object());
    }
    if (static_cast<int>(frames.size()) != count)
        throw std::runtime_error(name + " has " + std::to_string(count) + " frames but its art describes " +
                                 std::to_string(frames.size()));

    std::vector<json> out;
    for (size_t i = 0; i < frames.size(); ++i) {
        json f = frames[i];
        f["index"] = static_cast<int>(i);
        json layers = f.contains("layers") ? f["layers"] : art.value("layers", json::array());
        const std::vector<const json*> scopes{&f, &vars, &defs};
        const std::string where = name + " frame " + std::to_string(i);
        int rounds = 0;
        while (substitute(layers, scopes, where))
            if (++rounds > kMaxRounds) throw std::runtime_error(where + ": values name each other in a loop");
        dropEmpty(layers);
        out.push_back(std::move(layers));
    }
    return out;
}

} // namespace mkassets
