// The rig: one World wired to its services, made the same way by the game, the tests and the
// benchmarks. The rig owns every service. Each is chosen by a field of Rig::Wiring; a field
// left empty gets the stand-in the tests use: save files in memory, a log in memory, a manual
// clock at kTestStartDays, fake network, dialog and ads, a sound that records what it is asked
// to play, a clipboard and data folder in memory, no pictures (the tests name the source list; the game's
// binary holds no path of the build) and the game's own screens. Adding a service means adding it here, to
// WorldServices and to FakeServices.h.
#pragma once

#include "platform/Clock.h"
#include "platform/DebugLog.h"
#include "platform/Pictures.h"
#include "platform/SaveDisk.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/Stage.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace clutch {

class World;

class Rig {
  public:
    static constexpr double kTestStartDays = 20000.5;

    struct Wiring {
        std::unique_ptr<SaveDisk> disk;
        std::unique_ptr<DebugLog> log;
        std::unique_ptr<Clock> clock;
        std::shared_ptr<Pictures> pictures; // shared with what draws besides the World (the dialog)
        std::unique_ptr<HttpClient> http;
        std::unique_ptr<TextDialog> dialog;
        std::unique_ptr<AdService> ads;
        std::unique_ptr<Sound> sound;
        std::unique_ptr<ClipboardAndFolder> clipboardAndFolder;
        OperatorSettings operatorSettings;
        std::optional<ScreenTable> screens;
        std::uint64_t seed = 1;
    };

    explicit Rig(Wiring wiring);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // The services as the fakes or real ones they were made as: disk<MemoryDisk>().
    template <class T> T& disk() { return static_cast<T&>(*disk_); }
    template <class T> T& clock() { return static_cast<T&>(*clock_); }
    template <class T> T& http() { return static_cast<T&>(*http_); }
    template <class T> T& dialog() { return static_cast<T&>(*dialog_); }
    template <class T> T& ads() { return static_cast<T&>(*ads_); }
    template <class T> T& sound() { return static_cast<T&>(*sound_); }
    template <class T> T& clipboardAndFolder() { return static_cast<T&>(*clipboardAndFolder_); }
    DebugLog& log() { return *log_; }
    SaveStore& store() { return *store_; }
    Pictures& pictures() { return *pictures_; }
    OperatorSettings& operatorSettings() { return operatorSettings_; }

    // Made last, gone first: entities may still talk to the services while they go. Its
    // setup (setDrawing, setEconomy) wants platform/World.h; the rest is its Stage.
    std::unique_ptr<World> world;
    Stage& stage();

  private:
    std::unique_ptr<SaveDisk> disk_;
    std::unique_ptr<DebugLog> log_;
    std::unique_ptr<SaveStore> store_;
    std::unique_ptr<Clock> clock_;
    std::shared_ptr<Pictures> pictures_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<TextDialog> dialog_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<Sound> sound_;
    std::unique_ptr<ClipboardAndFolder> clipboardAndFolder_;
    OperatorSettings operatorSettings_;
};

} // namespace clutch
