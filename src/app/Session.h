// One running game: the World with every service it needs, made from the command line.
// Both drivers (the window and the headless one) run a Session; they differ only in where
// time, input and pictures come from.
#pragma once

#include "app/Options.h"
#include "app/Rig.h"
#include "app/Script.h"
#include "platform/Result.h"
#include "platform/World.h"

#include <clutch_scores/EmbeddedServer.h>

#include <filesystem>
#include <memory>

namespace clutch {

class ManualClock;
class InGameDialog;

class Session {
public:
  // Sets up everything but the window; fails when something is missing.
  Status open(const Options& o, bool headless);
  ~Session();

  World& world() { return *rig_->world; }
  InGameDialog& nameDialog() { return *dialogOverlay_; }
  const Options& options() const { return options_; }
  const Pictures& pictures() const { return *pictures_; }
  const std::filesystem::path& dataDir() const { return dataDir_; }
  std::filesystem::path fontDir() const;
  // The generated pictures are there (the window and screenshots need them).
  bool havePictureFiles() const { return haveFiles_; }

  // The headless clock runs one step's worth of time per step.
  void advanceClock();
  // Delivers one scripted input event (not screenshots and dumps, which the driver does).
  void deliver(const ScriptEvent& e);

private:
    Options options_;
    std::filesystem::path dataDir_;
    std::shared_ptr<Pictures> pictures_ = std::make_shared<Pictures>(); // the World's, the dialog's, the video's
    bool haveFiles_ = false;
    std::unique_ptr<scores::EmbeddedServer> embedded_; // outlives the rig's HTTP client
    ManualClock* manualClock_ = nullptr;
    InGameDialog* dialogOverlay_ = nullptr;
    Overlay* adOverlay_ = nullptr;
    std::unique_ptr<Rig> rig_;
};

// Where save files go by default: the platform's per-user application folder.
std::filesystem::path defaultDataDir();

} // namespace clutch
