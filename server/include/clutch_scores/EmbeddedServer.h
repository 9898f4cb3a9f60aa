// The score server as a library: the game runs one on loopback when no server is configured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "clutch_scores/PublicId.h"

namespace clutch::scores {

class EmbeddedServer {
  public:
    // Starts a server on 127.0.0.1 with an ephemeral port and SQLite at dbPath; nullptr and *error on
    // failure.
    static std::unique_ptr<EmbeddedServer> start(const std::filesystem::path& dbPath, std::string* error);
    // The same, also serving the web build in webDir (and the leaderboard page) as the standalone
    // server does with --web-dir; an empty webDir serves no files.
    static std::unique_ptr<EmbeddedServer> start(const std::filesystem::path& dbPath,
                                                 const std::filesystem::path& webDir, std::string* error);
    ~EmbeddedServer();       // stops the server and closes the database cleanly
    std::string url() const; // "http://127.0.0.1:PORT/Shellquake/sq_player.php?"

    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    struct Impl;

  private:
    explicit EmbeddedServer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace clutch::scores
