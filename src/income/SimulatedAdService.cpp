/*
 * Imitates an ad service with two step countdowns, one for loading and one for the video, and a
 * queue of events that the game collects through poll(). A load must finish before showRewarded()
 * does anything, and each load is good for one showing. While playing_ is set the service is an
 * active overlay that draws the video and swallows input. The reward depends on the Watched event,
 * not on the video being closed.
 */
#include "income/SimulatedAdService.h"

#include "platform/Canvas.h"
#include "platform/Stage.h"
#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace clutch {

namespace {
constexpr Color kVideoTop{28, 40, 70, 255}, kVideoBottom{12, 14, 24, 255};
constexpr double kTitleY = 250, kPictureY = 520, kCountY = 800, kNoteY = 900;
constexpr double kCountScale = 2;
constexpr double kPictureScale = 4, kBob = 12, kBobSteps = 40; // the stand-in video's one actor
constexpr int kStarring = 30;                                  // the T-Rex
constexpr double kBarY = 1180, kBarH = 12, kBarMargin = 40;
constexpr Color kBarRest{60, 66, 80, 255};
} // namespace

// A call during a load starts the wait again, and an ad that was ready is dropped until the new
// load ends.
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

std::vector<AdEvent> SimulatedAdService::poll() {
    // Hands over the queue and leaves it empty, so each event is delivered once.
    return std::exchange(events_, {});
}

void SimulatedAdService::step() {
    // The first test keeps the counter from going below 0, so a load reports its result once, on
    // the step that reaches 0.
    if (loadLeft_ > 0 && --loadLeft_ == 0) {
        if (loadsFail_) {
            events_.push_back({AdEvent::Kind::LoadFailed, kNoFillError});
        } else {
            ready_ = true;
            events_.push_back({AdEvent::Kind::Loaded, 0});
        }
    }
    // watched_ stops the countdown after it runs out; otherwise Watched would be queued again on
    // every step until the player closes the video.
    if (playing_ && !watched_ && --videoLeft_ <= 0) {
        watched_ = true;
        events_.push_back({AdEvent::Kind::Watched, 0});
    }
}

// The close control takes presses within 40 px of its centre each way: x between 620 and 700, y
// between 20 and 100. It works at any moment, and closing early queues Closed without a Watched
// before it.
bool SimulatedAdService::input(const InputEvent& e) {
    if (e.kind == InputEvent::Kind::Down && std::abs(e.x - kCloseX) < kCloseSize / 2 &&
        std::abs(e.y - kCloseY) < kCloseSize / 2) {
        playing_ = false;
        events_.push_back({AdEvent::Kind::Closed, 0});
    }
    return true; // nothing under the video is pressed while it plays
}

void SimulatedAdService::draw(Canvas& c) {
    c.gradient(0, 0, Stage::kWidth, Stage::kHeight, kVideoTop, kVideoBottom);
    TextStyle st = centred(f_title, palette::kWhite);
    c.text("Rewarded video", Stage::kWidth / 2, kTitleY, st);
    const int played = kVideoSteps - std::max(0, videoLeft_);
    // The picture store may be null; the video then plays without its actor.
    if (pictures_) {
        SpriteStyle pic;
        pic.xscale = pic.yscale = kPictureScale;
        // One full swing takes 40 steps and moves the actor up to 12 px either way.
        const double bob = kBob * std::sin(played * 2 * 3.14159265358979 / kBobSteps);
        c.sprite(pictures_->get("sprDinos"), kStarring, Stage::kWidth / 2, kPictureY + bob, pic);
    }
    TextStyle count = centred(f_egg, palette::kWhite);
    count.scale = kCountScale;
    const int seconds = static_cast<int>(std::ceil(std::max(0, videoLeft_) / kStepsPerSecond));
    // The fixed "0:0" leaves room for a single digit, which holds while the video lasts less than
    // ten seconds.
    c.text(watched_ ? "Reward earned" : "0:0" + numbertext(seconds), Stage::kWidth / 2, kCountY, count);
    TextStyle note = centred(f_body, palette::kGrey);
    c.text(watched_ ? "Close the video to collect it" : "Watch to the end for a free dinosaur",
           Stage::kWidth / 2, kNoteY, note);
    // How much of the video has played.
    const double barW = Stage::kWidth - 2 * kBarMargin;
    c.rect(kBarMargin, kBarY, kBarMargin + barW, kBarY + kBarH, kBarRest, 1);
    // Filled in proportion to the steps played: at step 150 of 300 the gold covers half the bar.
    c.rect(kBarMargin, kBarY, kBarMargin + barW * played / kVideoSteps, kBarY + kBarH, palette::kGold, 1);
    c.rect(kCloseX - kCloseSize / 2, kCloseY - kCloseSize / 2, kCloseX + kCloseSize / 2,
           kCloseY + kCloseSize / 2, palette::kGrey, 0.5);
    c.text("X", kCloseX, kCloseY, st);
}

} // namespace clutch
