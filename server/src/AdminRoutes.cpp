// The admin listener's routes.
#include "AdminRoutes.h"

#include "Form.h"

namespace clutch::scores {

namespace {
constexpr size_t kMaxArgs = 3;
constexpr int kHttpNotFound = 404, kHttpBadRequest = 400;
} // namespace

std::string adminForm(const ModerationRequest& r) {
    std::string body;
    for (size_t i = 0; i < r.args.size() && i < kMaxArgs; ++i)
        body += "a" + std::to_string(i) + "=" + encodeFormValue(r.args[i]) + "&";
    if (r.args.size() > kMaxArgs) body += "a" + std::to_string(kMaxArgs) + "=&"; // refused as too many
    body += "top=" + std::to_string(r.top);
    if (r.held) body += "&held=1";
    return body;
}

std::vector<Route> adminRoutes(Moderation& moderation, Metrics* metrics) {
    std::vector<Route> routes;
    routes.push_back(
        {std::string(kAdminPlayersPath), false, {"POST"}, [&moderation](const HttpRequest& req) {
             HttpResponse res;
             DecodedForm form = decodeForm(req.body);
             ModerationRequest r;
             for (size_t i = 0; form.ok && i < kMaxArgs; ++i)
                 if (const std::string* a = form.find("a" + std::to_string(i))) r.args.push_back(*a);
             const std::string* top = form.find("top");
             auto n = top ? parseWholeNumber(*top) : std::optional<int64_t>(r.top);
             if (!form.ok || !n || form.find("a" + std::to_string(kMaxArgs))) {
                 res.status = kHttpBadRequest;
                 res.body = std::string("a bad moderation request\n") + Moderation::usage();
                 return res;
             }
             r.top = *n;
             const std::string* held = form.find("held");
             r.held = held && *held == "1";
             try {
                 ModerationResult out = moderation.run(r);
                 res.status = out.status == 0 ? 200 : out.status == 1 ? kHttpNotFound : kHttpBadRequest;
                 res.body = std::move(out.text);
             } catch (const Unavailable&) {
                 res.status = 503;
                 res.body = "storage unavailable, try again later\n";
             }
             return res;
         }});
    if (metrics)
        routes.push_back({std::string(kMetricsPath), false, {"GET"}, [metrics](const HttpRequest&) {
                              HttpResponse res;
                              res.contentType = "text/plain; version=0.0.4; charset=utf-8";
                              res.body = metrics->text();
                              return res;
                          }});
    return routes;
}

} // namespace clutch::scores
