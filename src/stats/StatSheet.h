// The stat sheet: the derived values the egg carries and every press, reward and income rule
// reads. `updatevalues` recomputes it whole from the upgrade levels, the owned and prestiged
// dinosaurs and the unlocked achievements; nothing else changes it. The fields are listed in
// the order the refresh assigns them, each with its new-game value.
#pragma once

namespace clutch {

// The sheet's chances, multipliers and boosts are percentages: a chance of 5 is 5 in 100.
inline constexpr double kPercent = 100;

// X(field, new-game value)
#define CLUTCH_STAT_FIELDS(X)                                                                                \
    X(clickpower, 1)                                                                                         \
    X(minclickpower, 1)                                                                                      \
    X(minautoclickpower, 1)                                                                                  \
    X(autoclickerpower, 1)                                                                                   \
    X(maxclickpower, 1)                                                                                      \
    X(criticalchance, 0)                                                                                     \
    X(criticalmultiplier, 100)                                                                               \
    X(autoclickinterval, 60)                                                                                 \
    X(clickreduction, 0)                                                                                     \
    X(golddrop, 100)                                                                                         \
    X(gemchance, 0)                                                                                          \
    X(fossilchance, 0)                                                                                       \
    X(dinochance, 10)                                                                                        \
    X(mysticchance, 0)                                                                                       \
    X(gemammount, 1)                                                                                         \
    X(doublehatchchance, 0)                                                                                  \
    X(triplehatchchance, 0)                                                                                  \
    X(dinos, 0)                                                                                              \
    X(boneminvalue, 1)                                                                                       \
    X(bonemaxvalue, 1)                                                                                       \
    X(goldcritammount, 150)                                                                                  \
    X(goldcritchance, 5)                                                                                     \
    X(rareeggchance, 1)                                                                                      \
    X(commonpointboost, 0)                                                                                   \
    X(rarepointboost, 0)                                                                                     \
    X(epicpointboost, 0)                                                                                     \
    X(legendarypointboost, 0)                                                                                \
    X(pointboost, 1)                                                                                         \
    X(piggybank, 2)                                                                                          \
    X(offlineincome, 1)                                                                                      \
    X(offlineduration, 120)                                                                                  \
    X(bonespawn, 0)

// The field list is expanded three times, into the data members and into both forEach overloads,
// so a field added to CLUTCH_STAT_FIELDS gets its default and its visits without an edit here, and
// the three orders cannot drift apart. A default-made sheet holds the new-game values, for example
// golddrop 100 and dinochance 10. No field is tied to another: writing one recomputes nothing
// else.
struct StatSheet {
// The list's second argument becomes the default initializer, so X(golddrop, 100) turns into
// `double golddrop = 100;`. The semicolon belongs to the macro because the list puts no separator
// between its entries.
#define CLUTCH_STAT_MEMBER(name, value) double name = value;
    CLUTCH_STAT_FIELDS(CLUTCH_STAT_MEMBER)
#undef CLUTCH_STAT_MEMBER

    // Calls f(name, value) for every field in the refresh order.
    template <class F> void forEach(F&& f) const {
// The field's identifier is turned into text, so X(dinochance, 10) becomes f("dinochance",
// dinochance). The new-game value is dropped here: f gets what the sheet holds now. Renaming a
// field therefore also changes the name that callers of forEach receive.
#define CLUTCH_STAT_VISIT(name, value) f(#name, name);
        // Becomes one call after another with no loop, so f cannot stop the visit early by
        // returning something; its result is discarded.
        CLUTCH_STAT_FIELDS(CLUTCH_STAT_VISIT)
#undef CLUTCH_STAT_VISIT
    }
    // Chosen for a sheet that is not const: f receives each field as a modifiable double, so a
    // callable taking `double&` can write into the sheet. On a const sheet the overload above is
    // chosen and the same callable would not compile.
    template <class F> void forEach(F&& f) {
#define CLUTCH_STAT_VISIT(name, value) f(#name, name);
        CLUTCH_STAT_FIELDS(CLUTCH_STAT_VISIT)
#undef CLUTCH_STAT_VISIT
    }
};

} // namespace clutch
