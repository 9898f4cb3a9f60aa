// No score server inside: in the browser the page's own server keeps the scores (without it
// the game plays offline), and the simulator plays with none. The desktop game links the
// server's library instead, and this file is not built for it.
#include <clutch_scores/EmbeddedServer.h>

namespace clutch::scores {

struct EmbeddedServer::Impl {};

std::unique_ptr<EmbeddedServer> EmbeddedServer::start(const std::filesystem::path&, std::string* error) {
    if (error) *error = "no score server runs inside this game";
    return nullptr;
}

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EmbeddedServer::~EmbeddedServer() = default;
std::string EmbeddedServer::url() const {
    return {};
}

} // namespace clutch::scores
