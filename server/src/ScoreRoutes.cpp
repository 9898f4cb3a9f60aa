// The score server's routes. A new route is one more entry here (or in webRoutes()): a path, its
// methods and a request→response handler; the access log shows it by its path.
#include "ScoreRoutes.h"

namespace clutch::scores {

namespace {
HttpResponse response(Reply reply, std::string_view kind) {
    HttpResponse res;
    res.kind = kind;
    res.status = reply.status;
    res.body = std::move(reply.body);
    res.sharedBody = std::move(reply.page);
    return res;
}
} // namespace

std::vector<Route> scoreRoutes(ScoreService& service) {
    std::vector<Route> routes;
    routes.push_back({std::string(kProtocolPath),
                      false,
                      {"POST"},
                      [&service](const HttpRequest& req) {
                          std::string_view kind;
                          Reply reply = service.handle(req.body, req.client, &kind);
                          return response(std::move(reply), kind);
                      },
                      [&service](const HttpRequest& req) -> std::optional<HttpResponse> {
                          // Kept answers are then looked for by the handler below, which decodes the
                          // body once for both.
                          if (service.answersHere()) return std::nullopt;
                          HttpResponse res;
                          auto reply = service.cachedReply(req.body, &res.kind);
                          if (!reply) return std::nullopt;
                          res.sharedBody = std::move(reply->page);
                          return res;
                      }});
    // A score post is answered once its commit is on the disk, without holding a worker meanwhile.
    // With the players and ranks in memory, reads and score posts are answered on the connection's
    // own thread (a post's commit from the store's writer thread), without a worker.
    routes.back().here = [&service](const HttpRequest& req, Respond& respond) {
        auto kind = std::make_shared<std::string_view>();
        ScoreService::Answer done = [kind, respond](Reply reply) {
            respond(response(std::move(reply), *kind));
        };
        return service.handleHere(req.body, req.client, kind.get(), done);
    };
    routes.back().deferred = [&service](const HttpRequest& req, Respond respond) {
        auto kind = std::make_shared<std::string_view>();
        service.handleThen(req.body, req.client, kind.get(),
                           [kind, respond = std::move(respond)](Reply reply) {
                               respond(response(std::move(reply), *kind));
                           });
    };
    routes.push_back({std::string(kHealthPath), false, {"GET"}, [&service](const HttpRequest&) {
                          HttpResponse res;
                          // 503 takes the instance out of a load balancer's rotation; "degraded"
                          // still serves (ranks being repaired), so it stays 200.
                          std::string why = service.health();
                          if (why.empty()) why = service.degraded();
                          res.status = why.empty() || why.starts_with("degraded") ? 200 : 503;
                          res.body = why.empty() ? "ok" : why;
                          return res;
                      }});
    return routes;
}

} // namespace clutch::scores
