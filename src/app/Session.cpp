#include "app/Session.h"

#include "app/Game.h"
#include "app/Rig.h"
#include "income/SimulatedAdService.h"
#include "online/ScoreServer.h"
#include "platform/Clock.h"
#include "platform/CurlHttpClient.h"
#include "ui/InGameDialog.h"

#include <SDL.h>

#include <chrono>
#include <thread>
#include <cstdlib>

namespace clutch {

namespace {
constexpr const char* kOrg = "Clutch";
constexpr const char* kApp = "clutch";
constexpr const char* kLogFile = "debug.log";
constexpr const char* kEmbeddedDatabase = "scores.sqlite";
} // namespace

std::filesystem::path defaultDataDir() {
    // An empty XDG_DATA_HOME makes SDL put the folder at the filesystem root.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && !*x) unsetenv("XDG_DATA_HOME");
    char* p = SDL_GetPrefPath(kOrg, kApp);
    if (!p) return std::filesystem::current_path() / "clutch-data";
    std::filesystem::path out(p);
    SDL_free(p);
    return out;
}

Session::~Session() {
    rig_.reset(); // the World, then the HTTP client: its transfers end before the server they talk to
    embedded_.reset();
}

std::filesystem::path Session::fontDir() const {
    return options_.fontDir.empty() ? std::filesystem::path(CLUTCH_DEFAULT_FONT_DIR) : std::filesystem::path(options_.fontDir);
}

Status Session::open(const Options& o, bool headless) {
    options_ = o;
    dataDir_ = o.dataDir.empty() ? defaultDataDir() : std::filesystem::path(o.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (ec) return Failure{"cannot make the data folder " + dataDir_.string() + ": " + ec.message()};
    Rig::Parts parts;
    parts.disk = std::make_unique<FolderDisk>(dataDir_);
    parts.log = std::make_unique<DebugLog>(dataDir_ / kLogFile);

    if (headless) {
        auto manual = std::make_unique<ManualClock>(o.startTime ? *o.startTime : SystemClock().now());
        manualClock_ = manual.get();
        parts.clock = std::move(manual);
    } else {
        parts.clock = std::make_unique<SystemClock>();
    }

    const std::filesystem::path assets = o.assetDir.empty() ? std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) : std::filesystem::path(o.assetDir);
    haveFiles_ = std::filesystem::exists(assets / "sprites.json", ec);
    // Without the generated pictures the game still runs headless: sizes come from the list.
    auto pictures = Pictures::fromManifest(haveFiles_ ? assets / "sprites.json" : CLUTCH_SOURCE_PICTURES);
    if (!pictures) return Failure{pictures.message()};
    *pictures_ = std::move(*pictures);

    parts.settings.os = o.os == "android" ? OsKind::Android : OsKind::Desktop;
    if (o.scoreServer == "off") {
        parts.http = std::make_unique<NullHttpClient>();
    } else if (!o.scoreServer.empty()) {
        parts.settings.scoreServerUrl = scoreEndpoint(o.scoreServer);
        if (const Status allowed = urlAllowed(parts.settings.scoreServerUrl); !allowed)
            return Failure{"--score-server " + o.scoreServer + ": " + allowed.message()};
        HttpSettings hs;
        hs.caFile = o.scoreCa;
        parts.http = std::make_unique<CurlHttpClient>(hs);
    } else {
        // No server named: run one in the game, on loopback, with its database beside the saves.
        std::string why;
        embedded_ = scores::EmbeddedServer::start(dataDir_ / kEmbeddedDatabase, &why);
        if (embedded_) {
            parts.settings.scoreServerUrl = embedded_->url();
            parts.http = std::make_unique<CurlHttpClient>();
        } else {
            parts.log->line("The score server could not start: " + why);
            parts.http = std::make_unique<NullHttpClient>();
        }
    }
    auto dialog = std::make_unique<InGameDialog>(*pictures_);
    dialogOverlay_ = dialog.get();
    parts.dialog = std::move(dialog);
    parts.settings.adLoadsFail = o.adLoads == "fail";
    if (parts.settings.os == OsKind::Android) {
        auto ads = std::make_unique<SimulatedAdService>(parts.settings.adLoadsFail, pictures_.get());
        adOverlay_ = ads.get();
        parts.ads = std::move(ads);
    } else {
        parts.ads = std::make_unique<NullAdService>();
    }

    const std::uint64_t seed =
        o.seed ? *o.seed
               : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    parts.pictures = pictures_;
    parts.seed = seed;
    rig_ = std::make_unique<Rig>(std::move(parts));
    rig_->world->addOverlay(dialogOverlay_);
    if (adOverlay_) rig_->world->addOverlay(adOverlay_);
    return {};
}

void Session::advanceClock() {
    if (manualClock_) manualClock_->advanceSeconds(1.0 / kStepsPerSecond);
}

void Session::deliver(const ScriptEvent& e) {
    using V = ScriptEvent::Verb;
    switch (e.verb) {
    case V::Press:
        rig_->world->input({InputEvent::Kind::Down, 0, e.x, e.y, {}});
        rig_->world->input({InputEvent::Kind::Up, 0, e.x, e.y, {}});
        break;
    case V::Down: rig_->world->input({InputEvent::Kind::Down, 0, e.x, e.y, {}}); break;
    case V::Move: rig_->world->input({InputEvent::Kind::Move, 0, e.x, e.y, {}}); break;
    case V::Up: rig_->world->input({InputEvent::Kind::Up, 0, e.x, e.y, {}}); break;
    case V::Text:
        if (rig_->world->dialog().isOpen()) rig_->world->dialog().answer(true, e.arg);
        break;
    case V::Cancel:
        if (rig_->world->dialog().isOpen()) rig_->world->dialog().answer(false, {});
        break;
    case V::Sleep: std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(e.x)); break;
    default: break;
    }
}

} // namespace clutch
