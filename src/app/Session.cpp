#include "app/Session.h"

#include "app/Game.h"
#include "income/SimulatedAdService.h"
#include "online/ScoreServer.h"
#include "platform/Clock.h"
#include "platform/CurlHttpClient.h"
#include "state/SaveTransfer.h"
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
    world_.reset(); // entities may still talk to services while they go
    http_.reset();  // its transfers end before the server they talk to
    embedded_.reset();
}

std::filesystem::path Session::fontDir() const {
    return options_.fontDir.empty() ? std::filesystem::path(CLUTCH_DEFAULT_FONT_DIR) : std::filesystem::path(options_.fontDir);
}

bool Session::open(const Options& o, bool headless, std::string& error) {
    options_ = o;
    dataDir_ = o.dataDir.empty() ? defaultDataDir() : std::filesystem::path(o.dataDir);
    std::error_code ec;
    std::filesystem::create_directories(dataDir_, ec);
    if (ec) {
        error = "cannot make the data folder " + dataDir_.string() + ": " + ec.message();
        return false;
    }
    disk_ = std::make_unique<FolderDisk>(dataDir_);
    log_ = std::make_unique<DebugLog>(dataDir_ / kLogFile);
    store_ = std::make_unique<SaveStore>(*disk_, log_.get());

    if (headless) {
        auto manual = std::make_unique<ManualClock>(o.startTime ? *o.startTime : SystemClock().now());
        manualClock_ = manual.get();
        clock_ = std::move(manual);
    } else {
        clock_ = std::make_unique<SystemClock>();
    }
    prepareSaveFolder(*store_, clock_->now(), log_.get()); // restores a lost save, backs up a sound one

    const std::filesystem::path assets = o.assetDir.empty() ? std::filesystem::path(CLUTCH_DEFAULT_ASSET_DIR) : std::filesystem::path(o.assetDir);
    try {
        if (std::filesystem::exists(assets / "sprites.json")) {
            pictures_ = Pictures::fromManifest(assets / "sprites.json");
            haveFiles_ = true;
        } else {
            // Without the generated pictures the game still runs headless: sizes come from the list.
            pictures_ = Pictures::fromManifest(CLUTCH_SOURCE_PICTURES);
        }
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }

    settings_.os = o.os == "android" ? OsKind::Android : OsKind::Desktop;
    if (o.scoreServer == "off") {
        http_ = std::make_unique<NullHttpClient>();
    } else if (!o.scoreServer.empty()) {
        std::string why;
        settings_.scoreServerUrl = scoreEndpoint(o.scoreServer);
        if (!urlAllowed(settings_.scoreServerUrl, &why)) {
            error = "--score-server " + o.scoreServer + ": " + why;
            return false;
        }
        HttpSettings hs;
        hs.caFile = o.scoreCa;
        http_ = std::make_unique<CurlHttpClient>(hs);
    } else {
        // No server named: run one in the game, on loopback, with its database beside the saves.
        std::string why;
        embedded_ = scores::EmbeddedServer::start(dataDir_ / kEmbeddedDatabase, &why);
        if (embedded_) {
            settings_.scoreServerUrl = embedded_->url();
            http_ = std::make_unique<CurlHttpClient>();
        } else {
            log_->line("The score server could not start: " + why);
            http_ = std::make_unique<NullHttpClient>();
        }
    }
    auto dialog = std::make_unique<InGameDialog>(pictures_);
    dialogOverlay_ = dialog.get();
    dialog_ = std::move(dialog);
    settings_.adLoadsFail = o.adLoads == "fail";
    if (settings_.os == OsKind::Android) {
        auto ads = std::make_unique<SimulatedAdService>(settings_.adLoadsFail, &pictures_);
        adOverlay_ = ads.get();
        ads_ = std::move(ads);
    } else {
        ads_ = std::make_unique<NullAdService>();
    }

    const std::uint64_t seed =
        o.seed ? *o.seed
               : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    WorldServices svc;
    svc.store = store_.get();
    svc.clock = clock_.get();
    svc.log = log_.get();
    svc.pictures = &pictures_;
    svc.http = http_.get();
    svc.dialog = dialog_.get();
    svc.ads = ads_.get();
    svc.settings = &settings_;
    world_ = std::make_unique<World>(svc, makeScreenTable(), seed);
    world_->addOverlay(dialogOverlay_);
    if (adOverlay_) world_->addOverlay(adOverlay_);
    return true;
}

void Session::advanceClock() {
    if (manualClock_) manualClock_->advanceSeconds(1.0 / kStepsPerSecond);
}

void Session::deliver(const ScriptEvent& e) {
    using V = ScriptEvent::Verb;
    switch (e.verb) {
    case V::Press:
        world_->input({InputEvent::Kind::Down, 0, e.x, e.y, {}});
        world_->input({InputEvent::Kind::Up, 0, e.x, e.y, {}});
        break;
    case V::Down: world_->input({InputEvent::Kind::Down, 0, e.x, e.y, {}}); break;
    case V::Move: world_->input({InputEvent::Kind::Move, 0, e.x, e.y, {}}); break;
    case V::Up: world_->input({InputEvent::Kind::Up, 0, e.x, e.y, {}}); break;
    case V::Text:
        if (world_->dialog().isOpen()) world_->dialog().answer(true, e.arg);
        break;
    case V::Cancel:
        if (world_->dialog().isOpen()) world_->dialog().answer(false, {});
        break;
    case V::Sleep: std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(e.x)); break;
    default: break;
    }
}

} // namespace clutch
