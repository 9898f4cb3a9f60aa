#include "WebRoutes.h"

#include "LeaderboardPage.h"
#include "ScoreRoutes.h"
#include "WebFiles.h"
#include "WebMessage.h"

namespace clutch::scores {

namespace {

// A page handler's answer to an HTTP request: the request as plain values in, the reply as it is out.
template <class Handle> HttpResponse answer(const Handle& handle, const HttpRequest& req) {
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
    if (out.sharedBody) {
        res.sharedBody = std::move(out.sharedBody);
        res.sharedOffset = out.sharedOffset;
        res.sharedLength = out.sharedLength;
    }
    return res;
}

// A page handler that may block (on the database), run by a worker.
template <class Handle> Handler plain(Handle handle) {
    return [handle](const HttpRequest& req) { return answer(handle, req); };
}

} // namespace

std::vector<Route> webRoutes(LeaderboardPage& page, const WebFiles* files) {
    std::vector<Route> routes;
    routes.push_back(
        {std::string(kLeaderboardPath), false, {"GET", "HEAD"}, plain([&page](const WebRequest& r) {
             return page.handle(r);
         })});
    // The files are in memory: answered on the connection's own thread, with no wait for a worker.
    auto serve = [files](const WebRequest& r) { return files->handle(r); };
    if (files)
        routes.push_back(
            {"/",
             true,
             {"GET", "HEAD"},
             plain(serve),
             [serve](const HttpRequest& req) -> std::optional<HttpResponse> { return answer(serve, req); }});
    return routes;
}

std::vector<Route> serverRoutes(ScoreService& service, LeaderboardPage& page, const WebFiles* files) {
    std::vector<Route> routes = scoreRoutes(service);
    for (Route& r : webRoutes(page, files)) routes.push_back(std::move(r));
    return routes;
}

} // namespace clutch::scores
