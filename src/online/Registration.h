// The background registration of a player who chose a name while no score server could issue
// an id: the name is kept with an empty id and play goes on. While that is so, the game sends
// the registration again at each start and whenever the leaderboard opens, and stores the id
// the moment an account reply comes, on whatever screen is shown.
#pragma once

#include "platform/Entity.h"
#include "platform/Events.h"

namespace clutch {

class Stage;

class Registration final : public Entity {
    CLUTCH_ENTITY(Registration)
  public:
    RequestId post = kNoRequest; // the registration under way, or none

    void create() override;
    void httpReply(const HttpReply& r) override;

    // Sends the registration unless one is under way.
    void send();
};

// Whether the player has a name but no id yet, and has not chosen to play offline.
bool awaitingId(const Stage& w);

// Sends the registration in the background when the player has a name but no id; does
// nothing otherwise, or while one is under way.
void registerInBackground(Stage& w);

} // namespace clutch
