// The start screen's start-up entity. At the start of every run it loads the save files and
// greets the score server; a returning player goes straight on to the egg screen, a new one
// is asked for a name, which is registered with the score server for a player id. When no
// id can be had (no server, a failed or refused registration, a time-out) the name is stored
// with an empty id, play starts, and the registration is made later in the background. Replies
// are acted on only when they carry the handle this entity keeps, so a greeting answered
// after the registration was sent is ignored.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"

namespace clutch {

class StartRetry;

class oInitialize final : public Entity {
    CLUTCH_ENTITY(oInitialize)
  public:
    static constexpr const char* kPrompt = "Choose a Username";
    static constexpr const char* kNoIdLine = "No player id for now: playing on, registering later";

    RequestId post = kNoRequest; // the latest post to the score server
    DialogId str = kNoDialog;    // the name dialog
    bool registering = false;    // "u" has been sent and is what `post` holds

    void create() override;
    void dialogReply(const DialogReply& r) override;
    void httpReply(const HttpReply& r) override;
    void draw(Canvas& c) override;

    // Opens the name dialog (again).
    void askName();

  private:
    // Nothing more will happen by itself: offer to try again.
    void offerRetry();
    // The registration cannot be made now: keep the name and play.
    void playWithoutId();
    StartRetry* retry_ = nullptr;
};

// "Try again": opens the name dialog again after a cancel or an empty name.
class StartRetry final : public Entity {
    CLUTCH_ENTITY(StartRetry)
  public:
    static constexpr const char* kLabel = "Try again";
    void create() override;
    void tap(double x, double y) override;
    void draw(Canvas& c) override;
};

} // namespace clutch
