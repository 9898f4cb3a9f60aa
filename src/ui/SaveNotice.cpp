/*
 * Carries a text from the save store to a fading band. showSaveNotice makes the band when a text
 * waits and none is up; while a band stands, its own step takes later texts. Whoever takes a text
 * empties the store's, so it is taken once.
 */
#include "ui/SaveNotice.h"

#include "platform/Canvas.h"
#include "platform/SaveStore.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <algorithm>

namespace clutch {

namespace {
constexpr double kBandAlpha = 0.85;
constexpr double kMargin = 24;
} // namespace

void SaveNotice::create() {
    lasting = true;
}

void SaveNotice::step() {
    // A newer notice (saved again after a failure) takes the band's place at once.
    if (!world().store().notice().empty()) {
        text = world().store().notice();
        world().store().setNotice({});
        left = kShowSteps;
    }
    // Has to come before the countdown, which would otherwise end the band during a failure.
    if (world().store().failing()) left = kShowSteps; // on show while the game cannot save
    if (--left <= 0) destroy();
}

void SaveNotice::draw(Canvas& c) {
    // Full until 30 steps are left, then falling: 15 left gives 0.5.
    const double a = std::min(1.0, static_cast<double>(left) / kFadeSteps);
    c.rect(kMargin, kTop, world().width() - kMargin, kTop + kHeight, palette::kInk, kBandAlpha * a);
    TextStyle st = centred(f_body, palette::kWhite);
    st.alpha = a;
    const TextSize size = c.measure(text, st);
    const double room = world().width() - 4 * kMargin;
    if (size.width > room) st.scale = room / size.width;
    c.text(text, world().width() / 2, kTop + kHeight / 2, st);
}

void showSaveNotice(Stage& w) {
    if (w.store().notice().empty() || w.find<SaveNotice>()) return;
    SaveNotice& n = w.create<SaveNotice>(0, 0, SaveNotice::kLayer);
    n.text = w.store().notice();
    w.store().setNotice({});
}

} // namespace clutch
