/*
 * Keeps two flags in step with the advertising service: one for a video loaded, one for a video
 * watched to its end. The chest reads the first before it shows a video. A watched video goes back
 * to the chest as a flag of its own, which the chest's next step turns into an opening.
 */
#include "income/oRewardedad.h"

#include "income/oTreasure.h"
#include "platform/DebugLog.h"
#include "platform/Services.h"
#include "platform/Stage.h"

#include <string>

namespace clutch {

namespace {
constexpr int kSeparatorLength = 39;
}

void oRewardedad::create() {
    Stage& w = world();
    const OperatorSettings& s = w.operatorSettings();
    // The test device is set before the service starts, and the first load is asked for after
    // both.
    w.ads().setTestDevice(s.adTestDeviceId);
    w.ads().initialise(s.adApplicationId);
    w.ads().loadRewarded(s.adRewardedUnitId);
    rewarded_loaded = 0;
    rewarded_viewed = 0;
    w.log().line(std::string(kSeparatorLength, '-'));
}

void oRewardedad::chestLook(int look) {
    if (oTreasure* chest = world().find<oTreasure>()) chest->subimage = look;
}

void oRewardedad::step() {
    // The second test keeps the look from being set again on later steps while the flag stands.
    if (world().ads().rewardedReady() && rewarded_loaded != 1) {
        rewarded_loaded = 1;
        chestLook(oTreasure::kReadyLook);
    }
}

void oRewardedad::timer(int n) {
    if (n == kRetryTimer) world().ads().loadRewarded(world().operatorSettings().adRewardedUnitId);
}

void oRewardedad::adEvent(const AdEvent& e) {
    Stage& w = world();
    using K = AdEvent::Kind;
    switch (e.kind) {
    case K::Loaded:
        rewarded_loaded = 1;
        chestLook(oTreasure::kReadyLook);
        break;
    case K::LoadFailed:
        w.log().line("Error Code: " + std::to_string(e.errorCode));
        // At 60 steps a second the 120 steps make two seconds; then timer() asks again, and
        // another failure arms it anew.
        setTimer(kRetryTimer, kRetrySteps);
        chestLook(oTreasure::kFailedLook);
        break;
    case K::Opened:
        w.log().line("Rewards Video Opened");
        break;
    case K::Started:
        w.log().line("Rewards Video Started");
        break;
    case K::Watched:
        w.log().line("Rewards Video Watched");
        rewarded_viewed = 1;
        rewarded_loaded = 0;
        if (oTreasure* chest = w.find<oTreasure>()) chest->rewardedadwatched = 1;
        w.ads().loadRewarded(w.operatorSettings().adRewardedUnitId);
        break;
    case K::Closed:
        w.log().line("Rewards Video Closed");
        if (rewarded_viewed == 0) {
            // Closed before the end: the video went unwatched and is used up all the same, so
            // the next one is loaded for the chest's next press.
            rewarded_loaded = 0;
            w.ads().loadRewarded(w.operatorSettings().adRewardedUnitId);
        }
        // After a watched video the flag was 1, so the load begun at Watched is not repeated here;
        // at 0 it judges the next video afresh.
        rewarded_viewed = 0;
        break;
    }
}

} // namespace clutch
