// The request parser of the HTTP core: Beast's HTTP/1 parser, keeping only what the routes need
// and refusing every ambiguous framing: a repeated Content-Length (even with the same value),
// Transfer-Encoding with Content-Length, any transfer coding but a lone "chunked", a transfer
// coding on HTTP/1.0, a missing or repeated Host on HTTP/1.1, a NUL. A target in absolute form
// ("http://host/path") is taken as its path. It fills a request the connection keeps from one request to
// the next, so that the strings keep their room.
#pragma once

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/optional.hpp>

#include "HttpServer.h"

namespace clutch::scores {

class RequestParser : public boost::beast::http::basic_parser<true> {
  public:
    explicit RequestParser(HttpRequest& into);
    HttpRequest& request;
    int version = 11;
    int refusal = 0;              // the status for a refusal this parser made itself
    bool expectsContinue = false; // "Expect: 100-continue": the client waits for a 100 to send its body

    // Drops the headers left from an earlier request when this one ends before its header does.
    void dropStaleHeaders() { request.headers.resize(std::min(fields_, request.headers.size())); }

  private:
    using error_code = boost::beast::error_code;
    using string_view = boost::beast::string_view;

    int contentLengths_ = 0, transferEncodings_ = 0, hosts_ = 0;
    size_t fields_ = 0;
    bool chunkedOnly_ = false;

    void refuse(int status, error_code& ec);
    void on_request_impl(boost::beast::http::verb, string_view method, string_view target, int v,
                         error_code& ec) override;
    void on_response_impl(int, string_view, int, error_code& ec) override;
    void on_field_impl(boost::beast::http::field f, string_view name, string_view value,
                       error_code& ec) override;
    void on_header_impl(error_code& ec) override;
    void on_body_init_impl(boost::optional<std::uint64_t> const& length, error_code&) override;
    size_t on_body_impl(string_view body, error_code&) override;
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, string_view body, error_code&) override;
    void on_finish_impl(error_code&) override {}
};

// The status a request the parser stopped at is answered with; received is what the connection
// has of it (a version of HTTP this server does not speak is 505, a malformed one 400).
int statusForParseError(const boost::beast::error_code& ec, int refusal, std::string_view received);

} // namespace clutch::scores
