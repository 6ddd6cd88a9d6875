/*
 * Accepts TCP connections on one listening descriptor, parses HTTP/1.1 requests from them and
 * writes back what the handlers return. The accept notifier runs Accept, which passes descriptors
 * on to Adopt; from then on readyRead drives OnReadable through the phases Head, Body and Closing,
 * and back to Head on a kept-alive connection. Refusals go through Refuse and Answer into Closing,
 * where leftover input is read away until Drop ends the connection. The cap, PushOutOldest and
 * Sweep all work on m_connections. Handlers run inside the Qt event loop, so one that blocks holds
 * up every connection.
 */
#include "service/api/HttpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>
#include <QUrl>

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace novu::service {

namespace http = boost::beast::http;

namespace {

using Parser = http::request_parser<http::string_body>;

bool SameWord(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Content-Type is set before the response's own fields, and set replaces an earlier value, so a
// handler can turn the JSON default into another type. For the same reason a name listed twice
// keeps only its last value.
std::string Serialized(const HttpResponse& response, bool close) {
    http::response<http::string_body> r{static_cast<http::status>(response.status), 11};
    r.set(http::field::content_type, "application/json");
    for (const auto& [name, value] : response.fields) {
        r.set(name, value);
    }
    r.keep_alive(!close);
    r.body() = response.body;
    r.prepare_payload();
    std::ostringstream out;
    out << r;
    return out.str();
}

// What the parser found wrong, as the answer the client gets.
HttpResponse ParseFault(const boost::beast::error_code& ec, const HttpLimits& limits) {
    if (ec == http::error::header_limit) {
        return JsonError(431, "the request's headers exceed " + std::to_string(limits.headerBytes) +
                                  " bytes");
    }
    if (ec == http::error::body_limit) {
        return JsonError(413, "the body exceeds " + std::to_string(limits.bodyBytes) + " bytes");
    }
    return JsonError(400, "the request is not HTTP/1.1 as expected: " + ec.message());
}

} // namespace

std::string HttpHead::Field(const std::string& name) const {
    for (const auto& [n, v] : fields) {
        if (SameWord(n, name)) {
            return v;
        }
    }
    return {};
}

HttpResponse JsonError(int status, const std::string& message) {
    // Built by hand rather than through a JSON library: the message is ours
    // and only quotes and backslashes need escaping.
    std::string escaped;
    for (const char ch : message) {
        if (ch == '"' || ch == '\\') {
            escaped += '\\';
        }
        // Control characters are not allowed raw inside a JSON string, so a newline becomes a
        // space. Without the cast, UTF-8 bytes of 0x80 and up would be negative where char is
        // signed and be blanked as well.
        escaped += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    }
    return HttpResponse{status, "{\"error\":\"" + escaped + "\"}", {}};
}

// The state of one client. m_connections owns this record but not the socket, which Drop deletes
// separately. The handlers connected in Adopt hold a raw pointer to it, so they must be
// disconnected whenever the record goes away.
struct HttpListener::Connection {
    enum class Phase { Head, Body, Closing };
    QTcpSocket* socket = nullptr;
    std::unique_ptr<Parser> parser;
    Phase phase = Phase::Head;
    HttpHead head;
    bool anyByte = false; // of the request under way
    bool servedOne = false;
    Clock::time_point since; // the request's first byte, or when the wait began
    std::size_t discarded = 0;
};

HttpListener::HttpListener(HttpLimits limits, Handlers handlers, QObject* parent)
    : QObject(parent), m_limits(limits), m_handlers(std::move(handlers)) {
    m_backoff.setSingleShot(true);
    connect(&m_backoff, &QTimer::timeout, this, [this] {
        if (m_acceptNotifier) {
            m_acceptNotifier->setEnabled(true);
            Accept();
        }
    });
    // A sweep each second is fine enough for deadlines of seconds; it runs
    // only while there are connections, so an idle service stays asleep.
    m_sweep.setInterval(1000);
    connect(&m_sweep, &QTimer::timeout, this, &HttpListener::Sweep);
}

HttpListener::~HttpListener() {
    m_acceptNotifier.reset();
    for (const int fd : {m_fd, m_reserve}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    for (auto& [socket, connection] : m_connections) {
        // abort can emit disconnected, whose handler calls Drop and would erase from the map this
        // loop walks.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

std::string HttpListener::Listen(const QHostAddress& address, uint16_t port) {
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &bytes, sizeof a->sin6_addr);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof *a;
    }
    const std::string where =
        (v6 ? "[" + address.toString().toStdString() + "]" : address.toString().toStdString()) +
        ":" + std::to_string(port);
    m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        return "cannot listen on " + where + ": " + std::strerror(errno);
    }
    const int one = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6) {
        setsockopt(m_fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    }
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(m_fd, SOMAXCONN) != 0) {
        // Saved before close, which may overwrite errno.
        const std::string why = std::strerror(errno);
        ::close(m_fd);
        m_fd = -1;
        return "cannot listen on " + where + ": " + why;
    }
    // With port 0 the kernel picks a free port; reading the address back makes Port() report the
    // real one.
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&storage), &length);
    m_port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                      : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    m_reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_acceptNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_acceptNotifier.get(), &QSocketNotifier::activated, this, &HttpListener::Accept);
    return {};
}

// Takes connections until the queue is empty, since one activation of the notifier may stand for
// several clients. Errors that concern a single connection are passed over.
void HttpListener::Accept() {
    for (;;) {
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            if (m_connections.size() >= m_limits.maxConnections && !PushOutOldest()) {
                // Every connection is in the middle of a request: this one
                // is told so rather than left hanging.
                SendBusy(fd);
                continue;
            }
            Adopt(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) {
            continue;
        }
        // The process or the system is out of descriptors. Simply returning would leave the client
        // queued, and the notifier would fire again at once.
        if (errno == EMFILE || errno == ENFILE) {
            if (!AcceptWithReserve()) {
                return;
            }
            continue;
        }
        if (errno == ENOBUFS || errno == ENOMEM) {
            Pause();
        }
        return; // EAGAIN: all taken
    }
}

bool HttpListener::AcceptWithReserve() {
    // The spare descriptor tells whether anyone waits at all, and gives the
    // room to take them while an idle connection is pushed out for them.
    if (m_reserve >= 0) {
        ::close(m_reserve);
        m_reserve = -1;
    }
    const int fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // Kept now, because PushOutOldest and open may change errno before it is looked at.
    const int error = errno;
    // Drop closes the pushed-out socket at once through abort, and that descriptor is what the
    // next line can use to get the spare back.
    const bool room = fd >= 0 && PushOutOldest();
    m_reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != EAGAIN) {
            Pause();
        }
        return false;
    }
    // Adopting without a spare would leave nothing to give up next time. SendBusy closes fd, which
    // frees a descriptor for the second attempt.
    if (!room || m_reserve < 0) {
        SendBusy(fd);
        if (m_reserve < 0) {
            m_reserve = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        Pause();
        return false;
    }
    Adopt(fd);
    return true;
}

void HttpListener::Pause() {
    // Accept waits a moment, so that a connection that cannot be taken does
    // not wake the loop again at once.
    m_acceptNotifier->setEnabled(false);
    m_backoff.start(int(m_limits.acceptBackoff.count()));
}

// Takes over fd and closes it whatever comes of the send. The reply is tried once without
// blocking, and MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE in the
// service.
void HttpListener::SendBusy(int fd) {
    const std::string busy =
        Serialized(JsonError(503, "the service has too many connections; try again"), true);
    [[maybe_unused]] const ssize_t n =
        send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

void HttpListener::Adopt(int fd) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    // Qt stops reading from the kernel once this much waits unread: a
    // client cannot make us hold more than a header's worth.
    socket->setReadBufferSize(qint64(2 * m_limits.headerBytes + 4096));
    auto c = std::make_unique<Connection>();
    c->socket = socket;
    c->since = Clock::now();
    c->parser = std::make_unique<Parser>();
    c->parser->header_limit(std::uint32_t(m_limits.headerBytes));
    // With a limit in place Beast would fail an oversized Content-Length while finishing the
    // headers, before the head handler had its say.
    c->parser->body_limit(boost::none); // judged by us once the headers are in
    // Makes put stop after the headers, so that OnReadable can judge them before any of the body
    // is consumed.
    c->parser->eager(false);
    Connection* raw = c.get();
    m_connections[socket] = std::move(c);
    connect(socket, &QTcpSocket::readyRead, this, [this, raw] { OnReadable(*raw); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
    connect(socket, &QTcpSocket::bytesWritten, this, [raw] {
        if (raw->phase == Connection::Phase::Closing && raw->socket->bytesToWrite() == 0) {
            // The answer is out; what the client still sends is read away
            // for a moment so that our close does not reset it unread.
            ::shutdown(int(raw->socket->socketDescriptor()), SHUT_WR);
        }
    });
    if (!m_sweep.isActive()) {
        m_sweep.start();
    }
}

// Runs on readyRead and also directly from Refuse. It may destroy c, through Drop or an upgrade,
// so callers must not use c afterwards.
void HttpListener::OnReadable(Connection& c) {
    QTcpSocket* socket = c.socket;
    for (;;) {
        if (c.phase == Connection::Phase::Closing) {
            // A bounded amount only: past it the client is reset.
            constexpr std::size_t DiscardBudget = 256 * 1024;
            while (socket->bytesAvailable() > 0) {
                c.discarded += std::size_t(socket->read(64 * 1024).size());
                if (c.discarded > DiscardBudget) {
                    Drop(socket);
                    return;
                }
            }
            return;
        }
        if (socket->bytesAvailable() == 0) {
            return;
        }
        // The bytes stay in the socket until the parser has taken them, so
        // that a WebSocket upgrade finds its request where it was.
        const QByteArray data = socket->peek(socket->bytesAvailable());
        if (!c.anyByte) {
            c.anyByte = true;
            // From here requestTimeout covers headers and body together; later bytes do not extend
            // it, so trickling input gains no time.
            c.since = Clock::now();
        }
        boost::beast::error_code ec;
        const std::size_t used = c.parser->put(
            boost::asio::const_buffer(data.constData(), std::size_t(data.size())), ec);
        if (ec == http::error::need_more) {
            // Only what the parser used is removed. The rest is peeked again together with the
            // bytes that come next.
            socket->read(qint64(used));
            return;
        }
        if (ec) {
            Refuse(c, ParseFault(ec, m_limits));
            return;
        }
        if (c.phase == Connection::Phase::Head && c.parser->is_header_done()) {
            const auto& message = c.parser->get();
            HttpHead head;
            head.method = std::string(message.method_string());
            const std::string target(message.target());
            const auto mark = target.find('?');
            // Split at '?' before decoding, so an encoded one stays in the path: /a%3Fb?x=1 gives
            // the path /a?b and the query x=1.
            head.path = QUrl::fromPercentEncoding(QByteArray::fromStdString(target.substr(0, mark)))
                            .toStdString();
            head.query = mark == std::string::npos ? std::string() : target.substr(mark + 1);
            for (const auto& field : message) {
                head.fields.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
            }
            if (const auto length = c.parser->content_length()) {
                head.contentLength = *length;
            }
            head.chunked = c.parser->chunked();
            if (m_handlers.wantsUpgrade && m_handlers.wantsUpgrade(head)) {
                // This destroys c, leaving only the locals to work with. From here the socket
                // counts toward neither the cap nor the deadlines, and disconnecting it keeps
                // OnReadable from taking the WebSocket's bytes.
                m_connections.erase(socket);
                socket->disconnect(this);
                m_handlers.upgrade(socket);
                return;
            }
            socket->read(qint64(used));
            // Asked before the length check, so a request the handler turns down gets that answer
            // rather than 413.
            if (auto refused = m_handlers.head(head)) {
                Refuse(c, *refused);
                return;
            }
            if (head.contentLength && *head.contentLength > m_limits.bodyBytes) {
                Refuse(c, JsonError(413, "the body has " + std::to_string(*head.contentLength) +
                                             " bytes; at most " +
                                             std::to_string(m_limits.bodyBytes) + " are taken"));
                return;
            }
            c.head = std::move(head);
            // A chunked body declares no length, so the parser has to count it against the limit
            // as it arrives.
            c.parser->body_limit(m_limits.bodyBytes);
            c.parser->eager(true);
            c.phase = Connection::Phase::Body;
            // Such a client holds its body back until told to go on. By now head and length have
            // passed, and nothing is sent if there is no body left to wait for.
            if (!c.parser->is_done() && SameWord(c.head.Field("Expect"), "100-continue")) {
                socket->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
        } else {
            socket->read(qint64(used));
        }
        if (c.parser->is_done()) {
            HttpRequest request{std::move(c.head), std::move(c.parser->get().body())};
            const bool keepAlive = c.parser->get().keep_alive();
            const HttpResponse response = m_handlers.request(request);
            Answer(c, response, !keepAlive);
            if (!keepAlive) {
                return;
            }
            // A Beast parser handles one message, so the next request gets a new one, set up as in
            // Adopt. Looping on serves requests that the client sent ahead.
            c.parser = std::make_unique<Parser>();
            c.parser->header_limit(std::uint32_t(m_limits.headerBytes));
            c.parser->body_limit(boost::none);
            c.parser->eager(false);
            c.phase = Connection::Phase::Head;
            c.head = HttpHead();
            c.anyByte = false;
            c.servedOne = true;
            c.since = Clock::now();
            continue;
        }
        // Without progress another turn would peek the same bytes forever.
        if (used == 0) {
            return;
        }
    }
}

// Writing only queues the bytes. With close set, the bytesWritten handler shuts the sending side
// once the queue is empty, and Sweep or the client's own close ends the connection.
void HttpListener::Answer(Connection& c, const HttpResponse& response, bool close) {
    c.socket->write(QByteArray::fromStdString(Serialized(response, close)));
    if (close) {
        c.phase = Connection::Phase::Closing;
        c.since = Clock::now();
        c.discarded = 0;
    }
}

void HttpListener::Refuse(Connection& c, const HttpResponse& response) {
    Answer(c, response, true);
    OnReadable(c); // reads away what is already here
}

void HttpListener::Drop(QTcpSocket* socket) {
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    // Kept alive until the event loop is back: Drop may run inside one of
    // the socket's own signals.
    std::unique_ptr<Connection> gone = std::move(it->second);
    m_connections.erase(it);
    // Has to precede abort, whose disconnected signal would otherwise call Drop again.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    if (m_connections.empty()) {
        m_sweep.stop();
    }
}

bool HttpListener::PushOutOldest() {
    // Those closing go first, then those that have not finished their
    // headers, the longest waiting first; a request whose body is coming is
    // left alone.
    QTcpSocket* oldest = nullptr;
    bool oldestClosing = false;
    Clock::time_point since = Clock::time_point::max();
    for (const auto& [socket, c] : m_connections) {
        const bool closing = c->phase == Connection::Phase::Closing;
        if (!closing && c->phase != Connection::Phase::Head) {
            continue;
        }
        // A closing connection beats a waiting one whatever their ages: closing since second 9
        // goes before waiting since second 2. Once one is found, those still waiting match neither
        // condition.
        if ((closing && !oldestClosing) || (closing == oldestClosing && c->since < since)) {
            oldest = socket;
            oldestClosing = closing;
            since = c->since;
        }
    }
    if (oldest == nullptr) {
        return false;
    }
    Drop(oldest);
    return true;
}

void HttpListener::Sweep() {
    const Clock::time_point now = Clock::now();
    // Collected first and acted on after the loop, because Drop erases from the map and Refuse can
    // end in Drop. A connection lands in at most one list, so dropping the late ones leaves the
    // pointers in slow valid.
    std::vector<QTcpSocket*> late;
    std::vector<Connection*> slow;
    for (const auto& [socket, c] : m_connections) {
        const auto waited = now - c->since;
        switch (c->phase) {
        case Connection::Phase::Closing:
            if (waited > std::chrono::seconds(1)) {
                late.push_back(socket);
            }
            break;
        case Connection::Phase::Head:
            if (!c->anyByte) {
                // A kept-alive connection may wait longer for its next
                // request than a new one for its first byte.
                if (waited > (c->servedOne ? m_limits.idleTimeout : m_limits.requestTimeout)) {
                    late.push_back(socket);
                }
                break;
            }
            [[fallthrough]];
        case Connection::Phase::Body:
            // With the default of 10 seconds and a sweep each second, the 408 goes out roughly 10
            // to 11 seconds after the first byte.
            if (waited > m_limits.requestTimeout) {
                slow.push_back(c.get());
            }
            break;
        }
    }
    for (QTcpSocket* socket : late) {
        Drop(socket);
    }
    for (Connection* c : slow) {
        Refuse(*c, JsonError(408, "the request did not arrive in time"));
    }
}

} // namespace novu::service
