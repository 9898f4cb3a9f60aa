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

} // namespace

RequestParser::RequestParser(HttpRequest& into) : request(into) {
    request.method.clear();
    request.path.clear();
    request.query.clear();
    request.body.clear();
    request.peer.clear();
    request.client.clear();
}

void RequestParser::refuse(int status, error_code& ec) {
    refusal = status;
    ec = http::error::bad_value;
}

void RequestParser::on_request_impl(http::verb, string_view method, string_view target, int v,
                                    error_code& ec) {
    if (v != 10 && v != 11) return refuse(505, ec);
    version = v;
    request.method.assign(method.data(), method.size());
    std::string_view t(target.data(), target.size());
    auto q = t.find('?');
    request.path.assign(t.substr(0, q));
    if (q != std::string_view::npos) request.query.assign(t.substr(q + 1));
}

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
    if (f == http::field::transfer_encoding) {
        ++transferEncodings_;
        chunkedOnly_ = iequals(trim(v), "chunked");
    }
    if (fields_ < request.headers.size()) {
        request.headers[fields_].first.assign(name.data(), name.size());
        request.headers[fields_].second.assign(v);
    } else {
        request.headers.emplace_back(std::string(name.data(), name.size()), std::string(v));
    }
    ++fields_;
}

void RequestParser::on_header_impl(error_code& ec) {
    request.headers.resize(fields_);
    if (transferEncodings_ > 0 && contentLengths_ > 0) return refuse(400, ec);
    if (transferEncodings_ > 1 || (transferEncodings_ == 1 && !chunkedOnly_)) return refuse(501, ec);
    if (version == 11 && hosts_ == 0) return refuse(400, ec);
}

void RequestParser::on_body_init_impl(boost::optional<std::uint64_t> const& length, error_code&) {
    if (length) request.body.reserve(static_cast<size_t>(*length));
}

size_t RequestParser::on_body_impl(string_view body, error_code&) {
    request.body.append(body.data(), body.size());
    return body.size();
}

size_t RequestParser::on_chunk_body_impl(std::uint64_t, string_view body, error_code&) {
    request.body.append(body.data(), body.size());
    return body.size();
}

int statusForParseError(const boost::beast::error_code& ec, int refusal) {
    if (refusal) return refusal;
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
    if (ec == http::error::body_limit) return 413;
    return 400;
}

} // namespace clutch::scores
