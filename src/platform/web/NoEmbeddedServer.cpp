// In the browser there is no server in the game: the page's own server keeps the scores, and
// without it the game plays offline.
#include <clutch_scores/EmbeddedServer.h>

namespace clutch::scores {

struct EmbeddedServer::Impl {};

std::unique_ptr<EmbeddedServer> EmbeddedServer::start(const std::filesystem::path&, std::string* error) {
    if (error) *error = "no score server runs inside the browser";
    return nullptr;
}

EmbeddedServer::EmbeddedServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EmbeddedServer::~EmbeddedServer() = default;
std::string EmbeddedServer::url() const {
    return {};
}

} // namespace clutch::scores
