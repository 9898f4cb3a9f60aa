// The request parser's checks, field by field.
#include "RequestParser.h"

#include "AsciiText.h"

namespace clutch::scores {

namespace http = boost::beast::http;

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The path and query of an absolute-form target ("http://host:80/a?b" is "/a?b"); any other as it is.
std::string_view originForm(std::string_view target) {
    // The scheme is compared without regard to case; the host and port after it are dropped, not
    // checked.
    for (std::string_view scheme : {"http://", "https://"}) {
        if (target.size() < scheme.size() || !iequals(target.substr(0, scheme.size()), scheme)) continue;
        std::string_view rest = target.substr(scheme.size());
        size_t end = rest.find_first_of("/?");
        if (end == std::string_view::npos) return "/";
        return rest.substr(end);
    }
    return target;
}

// "HTTP/" and a digit: a version, though not one of those this server speaks.
bool namesAVersion(std::string_view received) {
    // For "GET / HTTP/2.0" the text after the last space is "HTTP/2.0", whose character 5 is '2',
    // so it counts as a version. Without a line end yet, all that was received is taken as the
    // line.
    std::string_view line = received.substr(0, received.find("\r\n"));
    size_t space = line.rfind(' ');
    if (space == std::string_view::npos) return false;
    std::string_view version = line.substr(space + 1);
    return version.size() > 5 && version.substr(0, 5) == "HTTP/" && version[5] >= '0' && version[5] <= '9';
}

} // namespace

// Clears the strings but not the headers: on_field_impl overwrites those in place, and
// on_header_impl or dropStaleHeaders cuts off the surplus.
RequestParser::RequestParser(HttpRequest& into) : request(into) {
    request.method.clear();
    request.path.clear();
    request.query.clear();
    request.body.clear();
    request.peer.clear();
    request.client.clear();
}

// Setting ec is what makes Beast stop parsing. Its value does not choose the answer, since
// statusForParseError looks at refusal first.
void RequestParser::refuse(int status, error_code& ec) {
    refusal = status;
    ec = http::error::bad_value;
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int v,
                                    error_code& ec) {
    if (v != 10 && v != 11) return refuse(505, ec);
    // Kept before any field arrives, because on_field_impl and on_header_impl judge fields by it.
    version = v;
    request.method.assign(method.data(), method.size());
    std::string_view t = originForm(std::string_view(target.data(), target.size()));
    auto q = t.find('?');
    request.path.assign(t.substr(0, q));
    if (request.path.empty()) request.path = "/"; // "http://host" or "http://host?query"
    if (q != std::string_view::npos) request.query.assign(t.substr(q + 1));
}

// Required by the base class; a parser of requests has no response line to accept.
void RequestParser::on_response_impl(int, string_view, int, error_code& ec) {
    ec = http::error::bad_method;
}

void RequestParser::on_field_impl(http::field f, string_view name, string_view value, error_code& ec) {
    std::string_view v(value.data(), value.size());
    if (v.find('\0') != std::string_view::npos || name.find('\0') != string_view::npos)
        return refuse(400, ec);
    if (f == http::field::content_length) {
        // One length, digits only: no lists, no repeats, however equal.
        if (++contentLengths_ > 1 || v.empty() || v.find_first_not_of("0123456789") != std::string_view::npos)
            return refuse(400, ec);
    }
    if (f == http::field::host && ++hosts_ > 1) return refuse(400, ec);
    // HTTP/1.0 has no interim replies: there the field is ignored.
    if (f == http::field::expect) expectsContinue = version == 11 && iequals(trim(v), "100-continue");
    if (f == http::field::transfer_encoding) {
        ++transferEncodings_;
        // Holds the latest field's verdict only, which is enough because on_header_impl refuses
        // more than one. "gzip, chunked" is not a lone "chunked" and leaves it false.
        chunkedOnly_ = iequals(trim(v), "chunked");
    }
    // Reuses the entries of the previous request: with 8 left over and 5 fields now, entries 0 to
    // 4 are overwritten and on_header_impl drops the other 3.
    if (fields_ < request.headers.size()) {
        request.headers[fields_].first.assign(name.data(), name.size());
        request.headers[fields_].second.assign(v);
    } else {
        request.headers.emplace_back(std::string(name.data(), name.size()), std::string(v));
    }
    ++fields_;
}

void RequestParser::on_header_impl(error_code& ec) {
    // Done before the checks, so that a refused request does not keep an earlier one's headers
    // either.
    request.headers.resize(fields_);
    if (transferEncodings_ > 0 && contentLengths_ > 0) return refuse(400, ec);
    // An HTTP/1.0 message cannot be framed by a transfer coding: its framing is faulty.
    if (transferEncodings_ > 0 && version == 10) return refuse(400, ec);
    // Comes after the two 400 checks: contradictory framing is the client's error, while a coding
    // that is merely not supported gets 501.
    if (transferEncodings_ > 1 || (transferEncodings_ == 1 && !chunkedOnly_)) return refuse(501, ec);
    if (version == 11 && hosts_ == 0) return refuse(400, ec);
}

void RequestParser::on_body_init_impl(boost::optional<std::uint64_t> const& length, error_code&) {
    // A length is known only with Content-Length; a chunked body grows as its pieces arrive.
    if (length) request.body.reserve(static_cast<size_t>(*length));
}

size_t RequestParser::on_body_impl(string_view body, error_code&) {
    request.body.append(body.data(), body.size());
    // Reporting the full size tells Beast that all of it was consumed.
    return body.size();
}

size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    request.body.append(body.data(), body.size());
    return body.size();
}

int statusForParseError(const boost::beast::error_code& ec, int refusal, std::string_view received) {
    // Must come first: a refusal's ec is bad_value, which would otherwise end as 400 even for a
    // 505 or 501.
    if (refusal) return refusal;
    if (ec == http::error::bad_version && namesAVersion(received)) return 505;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
    if (ec == http::error::body_limit) return 413;
    return 400;
}

} // namespace clutch::scores
