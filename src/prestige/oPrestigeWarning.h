// The prestige screen's warning: the heading and, below it, what a prestige takes away and
// what it leaves. It only draws, and the presses on its text go no further.
#pragma once

#include "platform/Entity.h"

#include <array>
#include <string_view>

namespace clutch {

class oPrestigeWarning final : public Entity {
    CLUTCH_ENTITY(oPrestigeWarning)
  public:
    static constexpr std::string_view kHeading = "PRESTIGE";
    static constexpr std::array<std::string_view, 8> kLines{
        "WARNING! You will lose the Following Progress:", "- Standard Upgrades", "-Dinos",        "", "",
        "You will Keep the Following progress:",          "Premium Upgrades",    "PrestigeDinos",
    };

    static constexpr int kLayer = 20; // over whatever lasting entity stands behind the text

    void draw(Canvas& c) override;
    Box shieldArea() const override;
};

} // namespace clutch
