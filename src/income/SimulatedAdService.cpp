#include "income/SimulatedAdService.h"

#include "platform/Canvas.h"
#include "platform/World.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <cmath>
#include <utility>

namespace clutch {

namespace {
constexpr Color kVideoBack{20, 24, 32, 255};
constexpr double kTitleY = 520, kCountY = 640, kNoteY = 760;
constexpr double kCountScale = 2;
} // namespace

void SimulatedAdService::loadRewarded(const std::string& unitId) {
    unit_ = unitId;
    ready_ = false;
    loadLeft_ = kLoadSteps;
}

void SimulatedAdService::showRewarded() {
    if (!ready_ || playing_) return;
    ready_ = false;
    playing_ = true;
    watched_ = false;
    videoLeft_ = kVideoSteps;
    events_.push_back({AdEvent::Kind::Opened, 0});
    events_.push_back({AdEvent::Kind::Started, 0});
}

std::vector<AdEvent> SimulatedAdService::poll() { return std::exchange(events_, {}); }

void SimulatedAdService::step() {
    if (loadLeft_ > 0 && --loadLeft_ == 0) {
        if (loadsFail_) {
            events_.push_back({AdEvent::Kind::LoadFailed, kNoFillError});
        } else {
            ready_ = true;
            events_.push_back({AdEvent::Kind::Loaded, 0});
        }
    }
    if (playing_ && !watched_ && --videoLeft_ <= 0) {
        watched_ = true;
        events_.push_back({AdEvent::Kind::Watched, 0});
    }
}

bool SimulatedAdService::input(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Down && std::abs(e.x - kCloseX) < kCloseSize / 2 &&
        std::abs(e.y - kCloseY) < kCloseSize / 2) {
        playing_ = false;
        events_.push_back({AdEvent::Kind::Closed, 0});
    }
    return true; // nothing under the video is pressed while it plays
}

void SimulatedAdService::draw(Canvas& c) {
    c.rect(0, 0, World::kWidth, World::kHeight, kVideoBack, 1);
    TextStyle st;
    st.font = f_title;
    st.color = palette::kWhite;
    st.halign = HAlign::Center;
    st.valign = VAlign::Middle;
    c.text("Rewarded video", World::kWidth / 2, kTitleY, st);
    TextStyle count = st;
    count.font = f_egg;
    count.scale = kCountScale;
    const int seconds = static_cast<int>(std::ceil(videoLeft_ / kStepsPerSecond));
    c.text(watched_ ? "Reward earned" : "0:0" + numbertext(seconds), World::kWidth / 2, kCountY, count);
    TextStyle note = st;
    note.font = f_body;
    note.color = palette::kGrey;
    c.text(watched_ ? "Close the video to collect it" : "Watch to the end for a free dinosaur", World::kWidth / 2, kNoteY,
           note);
    c.rect(kCloseX - kCloseSize / 2, kCloseY - kCloseSize / 2, kCloseX + kCloseSize / 2, kCloseY + kCloseSize / 2,
           palette::kGrey, 0.5);
    c.text("X", kCloseX, kCloseY, st);
}

} // namespace clutch
