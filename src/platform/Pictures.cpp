/*
 * Turns a JSON picture list into sprites looked up by name. fromManifest opens and parses the
 * file, and read makes one Sprite per entry, numbering the slots from 0 as it goes. A missing size
 * or a value of the wrong type makes the JSON library throw inside read, which fromManifest turns
 * into a Failure.
 */
#include "platform/Pictures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace clutch {

Result<Pictures> Pictures::fromManifest(const std::filesystem::path& manifest) {
    std::ifstream in(manifest);
    if (!in) return Failure{"cannot open the picture list " + manifest.string()};
    // The list is parsed by a library that throws; its complaint is this function's failure.
    try {
        return read(nlohmann::json::parse(in), manifest.parent_path());
    } catch (const nlohmann::json::exception& e) {
        return Failure{"the picture list " + manifest.string() + " is damaged: " + e.what()};
    }
}

Pictures Pictures::read(const nlohmann::json& j, const std::filesystem::path& dir) {
    Pictures p;
    p.dir_ = dir;
    int slot = 0;
    for (const auto& [name, e] : j.at("sprites").items()) {
        Sprite s;
        s.name = name;
        s.frames = e.value("frames", 1);
        s.width = e.at("size").at(0).get<double>();
        s.height = e.at("size").at(1).get<double>();
        if (e.contains("origin")) {
            s.originX = e["origin"].at(0).get<double>();
            s.originY = e["origin"].at(1).get<double>();
        }
        s.density = e.value("density", 1.0);
        s.file = e.value("file", name + ".png");
        // Keeps the row length between 1 and the number of sub-images: 6 frames with columns 8
        // give 6, and columns 0 gives 1. The inner max keeps the upper bound at 1 or more when
        // frames is 0, as std::clamp needs ordered bounds.
        s.columns = std::clamp(e.value("columns", s.frames), 1, std::max(1, s.frames));
        s.slot = slot++;
        p.sprites_.emplace(name, std::move(s));
    }
    return p;
}

const Sprite& Pictures::get(std::string_view name) const {
    auto it = sprites_.find(name);
    if (it == sprites_.end()) throw std::out_of_range("no picture named " + std::string(name));
    return it->second;
}

bool Pictures::has(std::string_view name) const {
    return sprites_.find(name) != sprites_.end();
}

void Pictures::add(Sprite s) {
    s.slot = static_cast<int>(sprites_.size());
    sprites_[s.name] = std::move(s);
}

} // namespace clutch
