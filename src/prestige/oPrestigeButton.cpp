#include "prestige/oPrestigeButton.h"

#include "platform/Canvas.h"
#include "platform/Pictures.h"
#include "platform/Stage.h"
#include "prestige/Prestige.h"
#include "state/Flock.h"
#include "stats/Catalogue.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace clutch {

namespace {
constexpr double kLabelLift = 4;   // the label's plate on the face, a little above the picture's middle
constexpr double kSpeciesGap = 24; // between the button and the species picture
constexpr double kNameGap = 12;    // between the picture and the name
} // namespace

void oPrestigeButton::create() {
    setSprite("spr_prestigebutton");
}

void oPrestigeButton::press(double, double) {
    prestige(world());
}

void oPrestigeButton::draw(Canvas& c) {
    drawSelf(c);
    const Box box = bbox();
    const double labelY = y - kLabelLift; // on the light plate of the button's face
    TextStyle label = centred(f_title, palette::kGreen);
    c.text(kLabel, x, labelY, label);

    const int species = Flock::of(world()).selected;
    if (species < 0 || species >= kSpeciesCount) return;
    const Sprite& dinos = world().pictures().get("sprDinos");
    const double pictureY = box.bottom + kSpeciesGap + dinos.originY * kSpeciesScale;
    c.sprite(dinos, species, x, pictureY, SpriteStyle{kSpeciesScale, kSpeciesScale, 0, {}, 1});
    TextStyle name = label;
    name.color = palette::kWhite;
    name.valign = VAlign::Top;
    c.text(dinoName(species), x, pictureY + (dinos.height - dinos.originY) * kSpeciesScale + kNameGap, name);
}

} // namespace clutch
