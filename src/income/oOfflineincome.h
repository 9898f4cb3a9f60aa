// The offline-income popup: how long the player was away and what the piggybank gained
// meanwhile, over the darkened screen. A press anywhere fades it; the press also reaches
// whatever lies under it. The Escape key fades it too, and goes no further.
#pragma once

#include "platform/Entity.h"

#include <string>
#include <string_view>

namespace clutch {

class oOfflineincome final : public Entity {
    CLUTCH_ENTITY(oOfflineincome)
  public:
    static constexpr int kLayer = 500; // over everything
    static constexpr double kFade = 0.05;

    double amount = 0;
    double minutes = 0;
    std::string timeText; // composed once, on the first step
    bool fading = false;

    void create() override;
    void step() override;
    void pressAnywhere(double x, double y) override;
    bool key(std::string_view name) override; // Escape fades it as a press does
    void draw(Canvas& c) override;
};

// "1d 1h" for a day or more away, else "2 h 5m".
std::string offlineTimeText(double minutes);

} // namespace clutch
