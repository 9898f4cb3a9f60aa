// The look rules the collection, prestige and achievements screens share: no text smaller
// than 20 px, whatever the save puts on them.
#include "Harness.h"
#include "PlayerSave.h"
#include "state/Flock.h"

#include <gtest/gtest.h>

using namespace clutch;
using clutch::test::Harness;
using clutch::test::PlayerSave;

namespace {

constexpr double kMinTextPx = 20;

TEST(Layout, NoTextOnTheseScreensIsSmallerThan20Px) {
    // Long names, high levels and the widest numbers the save can hold.
    AchievementTable everything(kAchievementCount, TableRow{2, 0});
    for (int first = 0; first < kAchievementCount; first += kAchievementTiers)
        everything[static_cast<size_t>(first)][1] = 1e12;
    for (int screen : {2, 3, 4, 5}) {
        Harness h;
        PlayerSave()
            .owning(std::vector<double>(kSpeciesCount, 5050))
            .prestiged(std::vector<double>(kSpeciesCount, 99))
            .with(everything)
            .writeTo(h);
        h.startOnEggScreen();
        Flock::of(*h.world).selected = 20; // Metriacanthosaurus, the longest name
        h.world->switchScreen(screen);
        h.step(2);
        ASSERT_EQ(h.world->screen(), screen);
        auto c = h.draw();
        int texts = 0;
        for (const auto& call : c.calls) {
            if (call.kind != DrawCall::Kind::Text || call.what.empty()) continue;
            ++texts;
            EXPECT_GE(call.text.font.size * call.text.scale, kMinTextPx)
                << "screen " << screen << ": " << call.what;
        }
        EXPECT_GT(texts, 0) << screen;
    }
}

} // namespace
