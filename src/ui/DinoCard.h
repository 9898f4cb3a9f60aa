// What the two dinosaur cards share, the collection card (oDino) and the prestige card
// (oDinoPrestige): the species with its texts and points, and the left part of the card that
// both draw alike (face, picture with its rarity badge, title, description, value text). Each
// card fills its right part itself. Cards compute their texts on their first step and draw
// nothing before it.
#pragma once

#include "platform/Canvas.h"
#include "ui/CardList.h"

#include <string>
#include <string_view>
#include <vector>

namespace clutch {

class DinoCard : public ListCard {
  public:
    static constexpr int kCardLayer = 0;
    static constexpr int kFaceLook = 0;     // spr_dinocard: the plain face...
    static constexpr int kPrestigeLook = 1; // ...and the prestige look drawn over it
    // The touch's x that the tap rules compare: the left part clears a badge, the right part
    // leads to the prestige screen.
    static constexpr double kLeftPartEnd = 240;
    static constexpr double kRightPartStart = 510;
    static constexpr double kBadgeMinOpacity = 0.8;
    static constexpr double kPrestigeMinOpacity = 1;
    // The band in which a list of cards can be touched: below the currency bar, above the
    // list's foot.
    static constexpr double kListTop = 80;
    static constexpr double kFootTop = 1040;

    int species = 0;
    int ability = -1;
    double basepoints = 0;
    int rarity = 0;
    std::string title, desc, valuetext;
    double points = 0;
    bool computed = false; // the first step has run

    void create() override;
    // The first step fills the card in; every step it follows its list.
    void step() override;

  protected:
    virtual void firstStep() = 0;
    // Entry `species` of a dinosaur list; a shorter list reads 0 past its end.
    static double entry(const std::vector<double>& list, int species);
    void drawLeftPart(Canvas& c) const;
    // A line of the right part, centred in it, `top` px below the card's top; with a number,
    // the line with the number in the short form where the line as it is does not fit.
    void drawRightText(Canvas& c, std::string_view text, double top) const;
    void drawRightText(Canvas& c, std::string plain, std::string brief, double top) const;
    // The line fits the right part (made smaller, down to 20 px, where it must).
    bool rightTextFits(Canvas& c, std::string_view text) const;
    double rightPartCentre() const;
    // The touch stands on the list itself, not on the bars or the foot drawn over it.
    static bool onList(double touchY);
};

// The style with its font made smaller, down to 20 px at the least, until the text fits the
// width; the style as it was when it already fits.
TextStyle fitText(Canvas& c, std::string_view text, TextStyle st, double width);

// A text with a number in it, fitted to the width: as it is where that fits (made smaller as
// fitText does), else the same text with the number in the short form.
struct FittedText {
    std::string text;
    TextStyle style;
};
FittedText fitNumberText(Canvas& c, std::string plain, std::string brief, const TextStyle& st, double width);

} // namespace clutch
