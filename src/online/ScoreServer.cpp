/*
 * Turns game events into form-encoded messages, posts them to the configured address and reads the
 * plain-text replies. The message builders share formBody(), which encodes the values; postScore()
 * hands back a handle by which the caller recognises its reply. The readers work on text alone and
 * keep no state.
 */
#include "online/ScoreServer.h"

#include "platform/Stage.h"
#include "ui/NumberText.h"

namespace clutch {

namespace {
constexpr std::size_t kMaskedTail = 4;

// Form encoding: every byte but letters, digits and "-._~" as %XX (as curl_easy_escape does;
// written out so that the browser build, which has no libcurl, encodes the same).
std::string encode(const std::string& v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, a byte above 127 still gives table indexes from 0 to 15: byte 0xC3 becomes
    // "%C3", and a space "%20".
    for (unsigned char c : v) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}
} // namespace

std::string scoreEndpoint(std::string_view base) {
    // Trailing slashes go because the path begins with one; the two would otherwise double.
    std::string b(base);
    while (!b.empty() && b.back() == '/') b.pop_back();
    return b + kScorePath;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        // Names are written unencoded, so they must hold no "&", "=" or other reserved character.
        out += name;
        out += '=';
        out += encode(value);
    }
    return out;
}

namespace message {
std::string l(const std::string& pid) {
    return formBody({{"f", "l"}, {"pid", pid}});
}
std::string u(const std::string& pid, const std::string& name, double points) {
    return formBody({{"f", "u"}, {"pid", pid}, {"n", name}, {"s", numbertext(points)}});
}
std::string cl(const std::string& pid, double presses) {
    return formBody({{"f", "cl"}, {"pid", pid}, {"s", numbertext(presses)}});
}
std::string egg(const std::string& pid, double hatched) {
    return formBody({{"f", "egg"}, {"pid", pid}, {"s", numbertext(hatched)}});
}
std::string ad(const std::string& pid) {
    return formBody({{"f", "ad"}, {"pid", pid}});
}
std::string lb(double offset) {
    return formBody({{"f", "lb"}, {"p", numbertext(offset)}});
}
std::string gr(const std::string& pid) {
    return formBody({{"f", "gr"}, {"pid", pid}});
}
std::string del(const std::string& pid) {
    return formBody({{"f", "del"}, {"pid", pid}});
}
} // namespace message

RequestId postScore(Stage& w, const std::string& body) {
    // The setting is used as it stands, without scoreEndpoint(), so it must already hold the full
    // endpoint.
    return w.http().post(w.operatorSettings().scoreServerUrl, body);
}

bool isAccountReply(std::string_view reply) {
    // A reply shorter than three characters gives a shorter piece and simply fails the comparison.
    return reply.substr(0, 3) == "ID_";
}
bool isAcknowledgement(std::string_view reply) {
    return reply == "1";
}

std::vector<LeaderboardRow> parseLeaderboardPage(std::string_view rest) {
    // Takes the text up to the next ";" and drops both from the rest; without a ";" it returns
    // empty and leaves the rest alone.
    auto field = [&rest]() {
        const auto semi = rest.find(';');
        if (semi == std::string_view::npos) return std::string();
        std::string f(rest.substr(0, semi));
        rest.remove_prefix(semi + 1);
        return f;
    };
    std::vector<LeaderboardRow> rows;
    // Each pass removes at least one ";", so the loop ends. "ID_1;Ann;5" gives one row with an
    // empty score, since the 5 has no ";" after it.
    while (rest.find(';') != std::string_view::npos) {
        LeaderboardRow r;
        r.id = field();
        r.name = field();
        r.score = field();
        rows.push_back(std::move(r));
    }
    return rows;
}

std::optional<std::pair<std::string, std::string>> parseOwnRank(std::string_view reply) {
    const auto semi = reply.find(';');
    if (semi == std::string_view::npos) return std::nullopt;
    // "12;3400" gives "12" and "3400"; a further ";" would stay in the second part.
    return std::make_pair(std::string(reply.substr(0, semi)), std::string(reply.substr(semi + 1)));
}

std::string maskPlayerId(std::string_view pid) {
    // With seven characters or fewer, the four-character tail would show part of the prefix or
    // nearly the whole id, so none of it is shown.
    if (pid.size() <= 3 + kMaskedTail) return "ID_…";
    return "ID_…" + std::string(pid.substr(pid.size() - kMaskedTail));
}

} // namespace clutch
