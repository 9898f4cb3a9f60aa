/*
 * Answers header, path and query lookups by scanning the message's own strings on each call, with
 * nothing parsed ahead or kept, so a missing name and an empty value both come back as an empty
 * string.
 */
#include "WebMessage.h"

#include "AsciiText.h"
#include "Form.h"

namespace clutch::scores {

std::string WebRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

std::string WebResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

std::string_view WebRequest::path() const {
    std::string_view t = target;
    return t.substr(0, t.find('?'));
}

std::string WebRequest::query(std::string_view key) const {
    const size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
        const size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const size_t eq = pair.find('=');
        std::string k, v;
        // Keys are compared after decoding, and the first match settles it: for "a=1&a=2" a is
        // "1", while a bare "a" or an undecodable value gives an empty string.
        if (percentDecode(pair.substr(0, eq), k, true) && k == key) {
            if (eq != std::string_view::npos && percentDecode(pair.substr(eq + 1), v, true)) return v;
            return {};
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return {};
}

} // namespace clutch::scores
