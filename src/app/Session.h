// One running game: the World with every service it needs, made from the command line.
// Both drivers (the window and the headless one) run a Session; they differ only in where
// time, input and pictures come from.
#pragma once

#include "app/Options.h"
#include "app/Rig.h"
#include "app/Script.h"
#include "platform/FolderLock.h"
#include "platform/Result.h"
#include "platform/Stage.h"

#include <clutch_scores/EmbeddedServer.h>

#include <filesystem>
#include <memory>

namespace clutch {

class ManualClock;
class InGameDialog;
class World;

class Session {
  public:
    // Sets up everything but the window; fails with a reason when something is missing, when
    // the save folder cannot be used or another game uses it (nothing is written then).
    Status open(const Options& o, bool headless);
    // Before open(): the save files live on this disk instead of a folder in the data folder.
    void useDisk(std::unique_ptr<SaveDisk> disk) { disk_ = std::move(disk); }
    ~Session();

    World& world() { return *rig_->world; }
    InGameDialog& nameDialog() { return *dialogOverlay_; }
    const Options& options() const { return options_; }
    const Pictures& pictures() const { return *pictures_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }
    // The fonts' folder: --fonts, else as fontconfig finds it; fails with what is missing.
    Result<std::filesystem::path> fontDir() const;
    // The generated pictures are there (the window and screenshots need them).
    bool havePictureFiles() const { return haveFiles_; }

    // The headless clock runs one step's worth of time per step (or as long as asked).
    void advanceClock(double seconds = 1.0 / kStepsPerSecond);
    // Delivers one scripted input event (not screenshots and dumps, which the driver does).
    void deliver(const ScriptEvent& e);

  private:
    // The steps of open(), in order: the pictures (checking the folders the command line
    // names), the save folder and its lock, the score server, the dialog and the ads, and the
    // clock, sound, clipboard and seed.
    Result<std::filesystem::path> findPictures(const Options& o);
    Status openDataFolder(const Options& o, Rig::Wiring& parts);
    Status chooseScoreServer(const Options& o, Rig::Wiring& parts);
    void chooseOverlays(const Options& o, Rig::Wiring& parts);
    void chooseLocalParts(const Options& o, bool headless, const std::filesystem::path& assets,
                          Rig::Wiring& parts);

    Options options_;
    std::filesystem::path dataDir_;
    std::shared_ptr<Pictures> pictures_ =
        std::make_shared<Pictures>();  // the World's, the dialog's, the video's
    std::unique_ptr<FolderLock> lock_; // held for as long as the game runs
    std::unique_ptr<SaveDisk> disk_;   // from useDisk(), until open() gives it to the rig
    bool haveFiles_ = false;
    std::unique_ptr<scores::EmbeddedServer> embedded_; // outlives the rig's HTTP client
    ManualClock* manualClock_ = nullptr;
    InGameDialog* dialogOverlay_ = nullptr;
    Overlay* adOverlay_ = nullptr;
    std::unique_ptr<Rig> rig_;
};

} // namespace clutch
