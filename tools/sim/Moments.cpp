/*
 * Turns the event lists of the runs into a table of first times, one Moment for each thing that
 * happened and one hour for each run. Every kind of moment goes through the same search, firstOf,
 * with its own test for an event. The hours keep the order of the runs, so an index means the same
 * seed in every Moment.
 */
#include "Moments.h"

#include "achievements/Achievements.h"
#include "stats/Catalogue.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace clutch::sim {

std::vector<Moment> keyMoments(const std::vector<Result>& runs) {
    const size_t n = runs.size();
    const double none = std::nan("");
    std::vector<Moment> out;
    // Takes the first matching event of each run, which is the earliest as long as the events are
    // in time order. A moment that no run reached is not added.
    auto firstOf = [&](const std::string& name, auto&& matches) {
        Moment m{name, std::vector<double>(n, none)};
        bool any = false;
        for (size_t k = 0; k < n; ++k)
            for (const Event& e : runs[k].events)
                if (matches(e)) {
                    m.hours[k] = e.hours;
                    any = true;
                    break;
                }
        if (any) out.push_back(std::move(m));
    };
    for (auto [name, rarity] : {std::pair{"first rare", kRarityRare}, std::pair{"first epic", kRarityEpic},
                                std::pair{"first legendary", kRarityLegendary}})
        firstOf(name, [rarity = rarity](const Event& e) {
            return e.kind == "species" && dinoRarity(static_cast<int>(e.what)) == rarity;
        });
    firstOf("first prestige", [](const Event& e) { return e.kind == "prestige"; });
    // Used as a sorted set: each size appears once, smallest first, whatever order the runs met
    // them in.
    std::map<double, bool> sizes;
    for (const auto& r : runs)
        for (const Event& e : r.events)
            if (e.kind == "eggsize") sizes[e.what] = true;
    for (const auto& [size, _] : sizes) {
        char name[64];
        std::snprintf(name, sizeof name, "egg of %.0f clicks", size);
        firstOf(name, [size = size](const Event& e) { return e.kind == "eggsize" && e.what == size; });
    }
    for (int a = 0; a < kAchievementCount; ++a)
        firstOf("achievement " + std::to_string(a) + ": " + achievementTitle(a),
                [a](const Event& e) { return e.kind == "achievement" && static_cast<int>(e.what) == a; });
    return out;
}

} // namespace clutch::sim
