/*
 * Builds a running game from the options, feeds it scripted input and takes it down again. open()
 * runs its stages in a fixed order, each adding parts to one Rig::Wiring, which is then moved into
 * the Rig that owns them. The session keeps plain pointers to the dialog, the ads and the manual
 * clock, which are valid only while the rig lives. The embedded score server stays with the
 * session and must outlive the rig.
 */
#include "app/Session.h"

#include "app/Game.h"
#include "app/Paths.h"
#include "app/Rig.h"
#include "income/SimulatedAdService.h"
#include "online/ScoreServer.h"
#include "platform/ClipboardAndFolder.h"
#include "platform/Clock.h"
#include "platform/CurlHttpClient.h"
#include "platform/FolderLock.h"
#include "platform/Platform.h"
#include "platform/SaveStore.h"
#include "platform/World.h"
#include "state/Backups.h"
#include "ui/InGameDialog.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace clutch {

namespace {
constexpr const char* kEmbeddedDatabase = "scores.sqlite";
} // namespace

Session::~Session() {
    rig_.reset(); // the World, then the HTTP client: its transfers end before the server they talk to
    embedded_.reset();
    // The folder lock goes last of all, with the members (it is declared before the rig).
}

Result<std::filesystem::path> Session::fontDir() const {
    // --fonts was checked when the session opened.
    if (!options_.fontDir.empty()) return std::filesystem::path(options_.fontDir);
    return findFontFolder();
}

Result<std::filesystem::path> Session::findPictures(const Options& o) {
    // What the command line names is checked before anything is written.
    if (!o.fontDir.empty()) {
        if (const Status fonts = checkFontFolder(o.fontDir); !fonts) return Failure{fonts.message()};
    }
    std::filesystem::path assets = o.assetDir;
    if (!assets.empty()) {
        // A folder named by the user is checked and never replaced by a search; the search runs
        // only when none is named.
        if (const Status found = checkPictureFolder(assets); !found) return Failure{found.message()};
    } else if ((assets = findPictureFolder(executableDir())).empty()) {
        std::string error = "the pictures are not installed beside the game: looked in";
        for (const auto& d : pictureFolders(executableDir())) error += " " + d.string();
        error += "; name their folder with --assets DIR";
        return Failure{error};
    }
    auto pictures = Pictures::fromManifest(assets / "sprites.json");
    if (!pictures) return Failure{pictures.message()};
    *pictures_ = std::move(*pictures);
    // Set only after the manifest has been read, so a failed open leaves it false.
    haveFiles_ = true;
    return assets;
}

Status Session::openDataFolder(const Options& o, Rig::Wiring& parts) {
    // An old save folder is moved only when the default location is used; a folder named by the
    // user is taken as it is. The move's log line waits in moved, because the log itself lies in
    // the folder being settled here.
    SaveFolderMove moved{o.dataDir, {}};
    if (o.dataDir.empty()) moved = moveOldSaveFolder(oldDataDir(), defaultDataDir());
    dataDir_ = moved.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (ec) return Failure{"cannot make the data folder " + dataDir_.string() + ": " + ec.message()};
    // The disk and the log are opened only once the lock is held, so a game that finds the folder
    // taken stops here without opening either.
    auto lock = FolderLock::take(dataDir_);
    if (!lock) return Failure{lock.message()};
    lock_ = std::move(*lock);
    // A disk from useDisk() wins over one made for the folder. It is moved out, so disk_ is empty
    // from here on.
    parts.disk = disk_ ? std::move(disk_) : makeSaveDisk(dataDir_);
    parts.log = std::make_unique<DebugLog>(debugLogPath(dataDir_));
    if (!moved.logLine.empty()) parts.log->line(moved.logLine);
    return {};
}

// Picks the HTTP client and the server's URL. A bad server or certificate named by the user fails
// the open, while an embedded server that cannot start only costs the online scores. It needs
// dataDir_ and parts.log, so openDataFolder must have run.
Status Session::chooseScoreServer(const Options& o, Rig::Wiring& parts) {
    if (o.scoreServer == "off") {
        parts.http = std::make_unique<NullHttpClient>();
        return {};
    }
    if (!o.scoreServer.empty()) {
        parts.operatorSettings.scoreServerUrl = scoreEndpoint(o.scoreServer);
        // The command line checked it already.
        if (const Status allowed = urlAllowed(parts.operatorSettings.scoreServerUrl); !allowed)
            return Failure{"--score-server " + o.scoreServer + ": " + allowed.message()};
        std::error_code ec;
        // With the error code passed in, a path that cannot be examined counts as missing instead
        // of throwing.
        if (!o.scoreCa.empty() && !std::filesystem::is_regular_file(o.scoreCa, ec))
            return Failure{"the CA certificate " + o.scoreCa + " does not exist"};
        HttpSettings hs;
        hs.caFile = o.scoreCa;
        parts.http = makeHttpClient(hs);
        return {};
    }
    // No server named: run one in the game, on loopback, with its database beside the saves.
    std::string why;
    embedded_ = scores::EmbeddedServer::start(dataDir_ / kEmbeddedDatabase, &why);
    if (embedded_) {
        parts.operatorSettings.scoreServerUrl = embedded_->url();
        parts.http = makeHttpClient({});
    } else {
        // The game goes on without a server: the reason is logged and the null client takes the
        // place of a real one.
        parts.log->line("The score server could not start: " + why);
        parts.http = std::make_unique<NullHttpClient>();
    }
    return {};
}

void Session::chooseOverlays(const Options& o, Rig::Wiring& parts) {
    auto dialog = std::make_unique<InGameDialog>(*pictures_);
    // The pointer is taken before ownership moves into the parts, because open() still has to add
    // the dialog to the world as an overlay, and nameDialog() hands it out later.
    dialogOverlay_ = dialog.get();
    parts.dialog = std::move(dialog);
    parts.operatorSettings.adLoadsFail = o.adLoads == "fail";
    // Reads the OS that open() sets beforehand. On the desktop adOverlay_ stays null, which is how
    // open() knows there is no ad overlay to add.
    if (parts.operatorSettings.os == OsKind::Android) {
        auto ads = std::make_unique<SimulatedAdService>(parts.operatorSettings.adLoadsFail, pictures_.get());
        adOverlay_ = ads.get();
        parts.ads = std::move(ads);
    } else {
        parts.ads = std::make_unique<NullAdService>();
    }
}

void Session::chooseLocalParts(const Options& o, bool headless, const std::filesystem::path& assets,
                               Rig::Wiring& parts) {
    if (headless) {
        // A headless run starts at the given time, or at the real time when none is given, and
        // then moves only through advanceClock. With a given start, the time a step sees does not
        // depend on the machine's speed.
        auto manual = std::make_unique<ManualClock>(o.startTime ? *o.startTime : SystemClock().now());
        manualClock_ = manual.get();
        parts.clock = std::move(manual);
    } else {
        parts.clock = std::make_unique<SystemClock>();
    }
    // Headless runs are silent; the window plays sounds when the machine has an audio device.
    if (!headless)
        parts.sound = makeSound(assets / "sounds", parts.log.get());
    else
        parts.sound = std::make_unique<SilentSound>();
    parts.clipboardAndFolder = makeClipboardAndFolder(dataDir_, headless);
    // A given seed is used as it is, 0 included; otherwise the steady clock's tick count makes
    // runs differ.
    parts.seed =
        o.seed ? *o.seed
               : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Any failing stage returns at once with its reason. The rig does not exist then, so world() and
// deliver() may be used only after a successful open.
Status Session::open(const Options& o, bool headless) {
    options_ = o;
    // Comes first, so a wrong font or picture folder is reported before the data folder is made or
    // locked.
    const auto assets = findPictures(o);
    if (!assets) return Failure{assets.message()};
    Rig::Wiring parts;
    if (const Status opened = openDataFolder(o, parts); !opened) return opened;
    parts.operatorSettings.os = o.os == "android" ? OsKind::Android : OsKind::Desktop;
    if (const Status chosen = chooseScoreServer(o, parts); !chosen) return chosen;
    chooseOverlays(o, parts);
    chooseLocalParts(o, headless, *assets, parts);
    parts.pictures = pictures_;
    rig_ = std::make_unique<Rig>(std::move(parts));
    // Before the game reads it: a lost save is restored, a sound one is backed up.
    prepareSaveFolder(rig_->store(), rig_->clock<Clock>().now(), &rig_->log());
    // Then play writes its saves off the steps.
    if (savesWrittenInBackground()) rig_->store().writeInBackground();
    // The overlays belong to the rig by now and are lent to its world through the pointers kept by
    // chooseOverlays.
    rig_->world->addOverlay(dialogOverlay_);
    if (adOverlay_) rig_->world->addOverlay(adOverlay_);
    return {};
}

void Session::advanceClock(double seconds) {
    // In a window there is no manual clock and this does nothing, so RunLoop can call it after
    // each step under either driver.
    if (manualClock_) manualClock_->advanceSeconds(seconds);
}

// Expects real coordinates: ScriptPlayer passes each event through placed() first, so an entity's
// name has already become a point.
void Session::deliver(const ScriptEvent& e) {
    using V = ScriptEvent::Verb;
    switch (e.verb) {
    case V::Press:
        // A press is a whole tap: down and up at one point, both delivered before the same step.
        rig_->world->input({InputEvent::Kind::Down, 0, e.x, e.y, {}});
        rig_->world->input({InputEvent::Kind::Up, 0, e.x, e.y, {}});
        break;
    case V::Down:
        rig_->world->input({InputEvent::Kind::Down, 0, e.x, e.y, {}});
        break;
    case V::Move:
        rig_->world->input({InputEvent::Kind::Move, 0, e.x, e.y, {}});
        break;
    case V::Up:
        rig_->world->input({InputEvent::Kind::Up, 0, e.x, e.y, {}});
        break;
    case V::Text:
        // With no dialog open the answer is dropped, and the script goes on without an error.
        if (rig_->world->dialog().isOpen()) rig_->world->dialog().answer(true, e.arg);
        break;
    case V::Cancel:
        if (rig_->world->dialog().isOpen()) rig_->world->dialog().answer(false, {});
        break;
    case V::Sleep:
        // Blocks the calling thread in real time, fractions of a millisecond included; a manual
        // clock does not move meanwhile.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(e.x));
        break;
    // Keys, screenshots and dumps end here without effect; ScriptPlayer::playDue handles them
    // itself.
    default:
        break;
    }
}

} // namespace clutch
