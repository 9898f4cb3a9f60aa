// One connection of the HTTP core, on its reactor's thread: the TLS handshake, the idle wait, the
// request read through the parser, the handler (on a worker), the reply write, the linger after
// "Connection: close". Plain and TLS connections are the same class over a different stream.
#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>

#include <array>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "RequestParser.h"
#include "ServerCore.h"

namespace clutch::scores {

template <class Stream>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Stream>> {
  public:
    static constexpr bool kPlain = std::is_same_v<Stream, Socket>;
    using Core = HttpServer::Core;

    // tls: the server's context for a TLS connection, null for a plain one.
    Connection(Core& core, Reactor& reactor, Socket socket, boost::asio::ssl::context* tls);
    ~Connection() override;

    // Starts it on its reactor's thread.
    void start();
    void closeSoon() override;
    // The phase's time is up: what the connection waits on is cancelled, and its handler sees
    // timedOut_.
    void expire() override;

  private:
    enum class Phase { Handshake, Idle, Reading, Handling, Writing, Draining, Closed };
    // What head_ was made for, when it was a plain reply (status 0: anything else).
    struct HeadKey {
        int status = 0;
        size_t bodySize = 0;
        bool http10 = false, keepAlive = false;
        std::time_t second = 0; // of its Date
        bool operator==(const HeadKey&) const = default;
    };

    Socket& socket() { return boost::beast::get_lowest_layer(stream_); }
    void setDeadline(uint64_t ticks);
    void begin();
    void waitForRequest();
    void readSome(size_t bytes);
    void onReadSome(boost::beast::error_code ec, size_t n);
    void startRequest();
    void parse();
    bool skipEmptyLine();
    void sendContinue();
    void onParseError(boost::beast::error_code ec);
    void onRequest();
    void handOff(const Route* route);
    Respond responder();
    HttpResponse errorReply(int status) const;
    void refuse(int status);
    void logClosed();
    void respondNow(HttpResponse res);
    void makeHead(size_t bodySize, bool http10);
    void onWritten(boost::beast::error_code ec);
    void linger();
    void drain();
    void close();

    Core& core_;
    Reactor& reactor_;
    Stream stream_;
    boost::beast::flat_buffer buffer_;
    HttpRequest request_;
    std::optional<RequestParser> parser_;
    HttpResponse response_;
    std::string head_;
    HeadKey headKey_;
    Phase phase_ = Phase::Idle;
    Clock::time_point requestStart_{};
    bool timedOut_ = false;
    bool keepAlive_ = true;
    bool closeAfterReply_ = false;
    bool closed_ = false;
    bool skippedEmptyLine_ = false;
    int inlineRequests_ = 0;
    std::array<char, 512> scratch_{};
    size_t drained_ = 0;
};

extern template class Connection<Socket>;
extern template class Connection<TlsStream>;

} // namespace clutch::scores
