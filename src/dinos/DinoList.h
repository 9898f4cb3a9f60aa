// What the two dinosaur lists share, the dinos screen (oDinosMain) and the prestige dinos
// screen (oDinosMainPrestige): each opening places the cards, empties the egg's list of
// species whose level rose, works out the total points once, shows them at the foot beside
// the button to the other list, and posts them to the score server 5 steps later. The post's
// reply may bring a new player id.
#pragma once

#include "platform/Services.h"
#include "ui/CardList.h"
#include "ui/DinoCard.h"

namespace clutch {

class DinoListController : public CardListController {
  public:
    static constexpr int kLayer = 20; // the foot draws over the cards sliding under it
    static constexpr int kPostTimer = 0;
    static constexpr int kPostDelay = 5; // steps from the opening to the score post
    // The band in which the list can be touched: below the currency bar, above the foot.
    static constexpr double kListTop = DinoCard::kListTop;
    static constexpr double kFootTop = DinoCard::kFootTop;
    static constexpr double kFootBottom = 1152; // the tab bar's top
    // The button stands at the right of the foot, the total at its left.
    static constexpr double kButtonX = 555, kButtonY = (kFootTop + kFootBottom) / 2;

    RequestId post = kNoRequest; // the pending score post
    double totalpoints = 0;

    void timer(int n) override;
    void httpReply(const HttpReply& r) override;
    void draw(Canvas& c) override;
    Box shieldArea() const override; // the foot: the cards sliding under it are not touched there

  protected:
    // The opening, in order: cards, the egg's level-up list emptied, the total, the post's
    // timer, the button.
    void open();
    virtual void placeCards() = 0;
    virtual void placeButton() = 0;
};

// The foot's button to the other list. Both lists' buttons read "PRESTIGE DINOS".
class DinosButton : public Entity {
  public:
    static constexpr const char* kLabel = "PRESTIGE DINOS";
    static constexpr int kUsableLook = 0;
    static constexpr int kUnusableLook = 1;

    void create() override;
    void draw(Canvas& c) override;
};

} // namespace clutch
