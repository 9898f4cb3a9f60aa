#include "app/Rig.h"

#include "app/Game.h"
#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/FakeServices.h"
#include "platform/Pictures.h"
#include "platform/SaveDisk.h"
#include "platform/SaveStore.h"
#include "platform/Sound.h"
#include "platform/World.h"

namespace clutch {

// Members are initialised in the order Rig.h declares them, not the order written here. disk_ and
// log_ must stay declared before store_, which is built from both.
Rig::Rig(Wiring p)
    : disk_(p.disk ? std::move(p.disk) : std::make_unique<MemoryDisk>()),
      log_(p.log ? std::move(p.log) : std::make_unique<DebugLog>()),
      store_(std::make_unique<SaveStore>(*disk_, log_.get())),
      clock_(p.clock ? std::move(p.clock) : std::make_unique<ManualClock>(kTestStartDays)),
      pictures_(p.pictures ? std::move(p.pictures) : std::make_shared<Pictures>()),
      http_(p.http ? std::move(p.http) : std::make_unique<FakeHttpClient>()),
      dialog_(p.dialog ? std::move(p.dialog) : std::make_unique<FakeTextDialog>()),
      ads_(p.ads ? std::move(p.ads) : std::make_unique<FakeAdService>()),
      sound_(p.sound ? std::move(p.sound) : std::make_unique<RecordingSound>()),
      clipboardAndFolder_(p.clipboardAndFolder ? std::move(p.clipboardAndFolder)
                                               : std::make_unique<RecordingClipboardAndFolder>()),
      operatorSettings_(std::move(p.operatorSettings)) {
    WorldServices svc{
        store_.get(),  clock_.get(), log_.get(),         pictures_.get(), http_.get(),
        dialog_.get(), ads_.get(),   &operatorSettings_, sound_.get(),    clipboardAndFolder_.get()};
    world = std::make_unique<World>(svc, p.screens ? std::move(*p.screens) : makeScreenTable(), p.seed);
}

Stage& Rig::stage() {
    return *world;
}

// world is declared ahead of the services, so by default it would be destroyed after them; the
// explicit reset makes it go first.
Rig::~Rig() {
    world.reset();
    http_.reset(); // its transfers end before anything they report to
}

} // namespace clutch
