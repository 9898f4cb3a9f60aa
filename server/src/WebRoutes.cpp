#include "WebRoutes.h"

#include "LeaderboardPage.h"
#include "ScoreRoutes.h"
#include "WebFiles.h"
#include "WebMessage.h"

namespace clutch::scores {

namespace {

// A page handler as an HTTP handler: the request as plain values in, the reply as it is out.
template <class Handle> Handler plain(Handle handle) {
    return [handle](const HttpRequest& req) {
        WebRequest in{req.method,
                      req.query.empty() ? req.path : req.path + "?" + req.query,
                      {req.headers.begin(), req.headers.end()}};
        WebResponse out = handle(in);
        HttpResponse res;
        res.status = out.status;
        for (auto& [name, value] : out.headers) {
            if (name == "Content-Type")
                res.contentType = value;
            else
                res.headers.emplace_back(name, value);
        }
        res.body = std::move(out.body);
        return res;
    };
}

} // namespace

std::vector<Route> webRoutes(LeaderboardPage& page, const WebFiles* files) {
    std::vector<Route> routes;
    routes.push_back(
        {std::string(kLeaderboardPath), false, {"GET", "HEAD"}, plain([&page](const WebRequest& r) {
             return page.handle(r);
         })});
    if (files)
        routes.push_back(
            {"/", true, {"GET", "HEAD"}, plain([files](const WebRequest& r) { return files->handle(r); })});
    return routes;
}

std::vector<Route> serverRoutes(ScoreService& service, LeaderboardPage& page, const WebFiles* files) {
    std::vector<Route> routes = scoreRoutes(service);
    for (Route& r : webRoutes(page, files)) routes.push_back(std::move(r));
    return routes;
}

} // namespace clutch::scores
