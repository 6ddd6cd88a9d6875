// The API's HTTP connections, up to the point where a route takes over.
// Requests are parsed by Boost.Beast's buffer parser over Qt sockets on the
// service's one thread, so that everything is refused before it is read:
// the headers are bounded, the token and the declared length are judged
// when the headers are complete, and a body is read only once both passed.
// Connections are capped, idle ones are closed, and running out of
// descriptors backs off instead of spinning on accept.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTcpSocket;

namespace novu::service {

struct HttpLimits {
    std::size_t headerBytes = 16 * 1024; // request line and fields; beyond: 431
    std::size_t bodyBytes = 16 * 1024;   // declared or counted; beyond: 413
    // From the connection's first byte to its request's last one.
    std::chrono::milliseconds requestTimeout{10000};
    // A kept-alive connection between requests.
    std::chrono::milliseconds idleTimeout{60000};
    // Open connections; a new one beyond this pushes out the oldest that has
    // not finished its request's headers, so clients that keep connections
    // idle cannot lock out one that asks.
    std::size_t maxConnections = 512;
    // After accept fails for want of descriptors, it waits this long.
    std::chrono::milliseconds acceptBackoff{100};
};

// A request as far as the router needs it. Field names are matched without
// regard to case, as HTTP wants.
struct HttpHead {
    std::string method;
    std::string path; // percent-decoded, without the query
    std::string query;
    std::vector<std::pair<std::string, std::string>> fields;
    std::optional<std::uint64_t> contentLength;
    bool chunked = false;

    std::string Field(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string body; // JSON
    std::vector<std::pair<std::string, std::string>> fields;
};

struct HttpRequest {
    HttpHead head;
    std::string body;
};

class HttpListener final : public QObject {
    Q_OBJECT
  public:
    struct Handlers {
        // The headers are complete: a response refuses the request before
        // its body is read, nothing lets it go on.
        std::function<std::optional<HttpResponse>(const HttpHead&)> head;
        // The whole request, its body within the limit.
        std::function<HttpResponse(const HttpRequest&)> request;
        // Whether this request asks for a WebSocket the server wants; the
        // socket then goes to upgrade with the request's bytes still unread.
        std::function<bool(const HttpHead&)> wantsUpgrade;
        std::function<void(QTcpSocket*)> upgrade;
    };

    HttpListener(HttpLimits limits, Handlers handlers, QObject* parent = nullptr);
    ~HttpListener() override;

    // Empty when listening; else why not.
    std::string Listen(const QHostAddress& address, uint16_t port);
    uint16_t Port() const { return m_port; }
    std::size_t Connections() const { return m_connections.size(); }

  private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void Accept();
    bool AcceptWithReserve();
    void Pause();
    void SendBusy(int fd);
    void Adopt(int fd);
    void OnReadable(Connection& c);
    void Answer(Connection& c, const HttpResponse& response, bool close);
    void Refuse(Connection& c, const HttpResponse& response);
    void Drop(QTcpSocket* socket);
    bool PushOutOldest();
    void Sweep();

    HttpLimits m_limits;
    Handlers m_handlers;
    int m_fd = -1;
    int m_reserve = -1; // kept for the moment descriptors run out
    uint16_t m_port = 0;
    std::unique_ptr<QSocketNotifier> m_acceptNotifier;
    QTimer m_backoff;
    QTimer m_sweep;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
};

// The body of an error response, {"error": message}.
HttpResponse JsonError(int status, const std::string& message);

} // namespace novu::service
