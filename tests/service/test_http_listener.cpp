// The API's HTTP connections against clients that write raw bytes: what is
// refused before it is read, what is cut off, and that a client which asks
// properly is still answered when others hog the service.
#include <sys/resource.h>
#include <sys/socket.h>

#include <QTcpSocket>
#include <QtTest>

#include <memory>

#include "OpenApiRoutes.h"
#include "service/api/ApiServer.h"
#include "service/api/HttpListener.h"

using namespace novu::service;

namespace {

// Upper bound, in milliseconds, on a wait for something that must happen. qWaitFor returns as soon
// as its condition holds, so a large value costs time when a test fails, not when it passes.
constexpr int BoundMs = 30000;

// A raw client that keeps what it was sent.
struct Client {
    QTcpSocket socket;
    QByteArray got;
    bool closed = false;
    // The handlers are connected before connectToHost, so an early answer or close is not missed.
    // They capture this, which is why a Client has to stay where it was built: as a local, or
    // behind a unique_ptr as in the full-house test.
    explicit Client(uint16_t port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(BoundMs);
    }
    // write() alone queues the bytes in Qt; flush() hands them to the kernel at once, so that
    // pieces sent one after another can arrive apart.
    void Send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // The status of the n-th response (from 0), 0 when none came.
    int Status(int n = 0) {
        (void)QTest::qWaitFor([&] { return got.count("HTTP/1.1 ") > n || closed; }, BoundMs);
        // Starting at -1 makes the first search begin at 0. "HTTP/1.1 " is nine characters long,
        // so the three from at + 9 are the code: "HTTP/1.1 413 ..." gives 413. An interim 100 has
        // a status line too and counts as a response of its own.
        qsizetype at = -1;
        for (int i = 0; i <= n; ++i) {
            at = got.indexOf("HTTP/1.1 ", at + 1);
            if (at < 0) {
                return 0;
            }
        }
        return got.mid(at + 9, 3).toInt();
    }
    bool WaitClosed() {
        return QTest::qWaitFor([&] { return closed; }, BoundMs);
    }
};

// fields must hold whole header lines, each with its CRLF, and must declare the body's length or
// coding itself: nothing is added for body here. An empty token leaves the Authorization line out.
QByteArray Post(const QByteArray& token, const QByteArray& fields, const QByteArray& body = {}) {
    return "POST /echo HTTP/1.1\r\nHost: x\r\n" +
           (token.isEmpty() ? QByteArray() : "Authorization: Bearer " + token + "\r\n") + fields +
           "\r\n" + body;
}

} // namespace

// QtTest calls init before and cleanup after each test function, and again for each row of a _data
// table, so a test meets a fresh listener on a port of its own.
class HttpListenerTest : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void refusedBeforeTheBodyIsRead();
    void refusedBeforeTheBodyIsRead_data();
    void bodiesWithinTheLimitArriveWhole();
    void continueIsOnlySaidToAnAuthorisedRequest();
    void aKeptAliveConnectionServesRequestsInTurn();
    void silentAndIdleConnectionsAreClosed();
    void aFullHouseMakesRoomForAClientThatAsks();
    void runningOutOfDescriptorsPushesOutAnIdleConnection();
    void theApiDescriptionHasEveryRouteAndNoOther();

  private:
    void Start(HttpLimits limits);
    std::unique_ptr<HttpListener> m_listener;
    // Requests that got as far as the request handler; a refusal is proved by this staying 0.
    // m_last is a copy of the latest of them.
    int m_requests = 0;
    HttpRequest m_last;
};

void HttpListenerTest::init() {
    HttpLimits limits;
    // Small enough to be crossed with few bytes. The refusal rows and the body cases are built
    // around exactly these two numbers, so they change together.
    limits.headerBytes = 1024;
    limits.bodyBytes = 64;
    Start(limits);
}

void HttpListenerTest::cleanup() {
    m_listener.reset();
}

// Tests that need other limits call this again after init: it replaces the listener and sets the
// count back to 0. Port 0 lets the system choose a free port, which the clients then learn from
// Port().
void HttpListenerTest::Start(HttpLimits limits) {
    HttpListener::Handlers handlers;
    // The head handler decides from the header fields, before the body: a response refuses the
    // request there and then, nullopt lets it go on to the body and the request handler.
    handlers.head = [](const HttpHead& head) -> std::optional<HttpResponse> {
        if (head.Field("authorization") != "Bearer good") {
            return JsonError(401, "token");
        }
        return std::nullopt;
    };
    handlers.request = [this](const HttpRequest& request) {
        ++m_requests;
        m_last = request;
        return HttpResponse{200, "{}", {}};
    };
    m_requests = 0;
    m_listener = std::make_unique<HttpListener>(limits, std::move(handlers));
    QCOMPARE(m_listener->Listen(QHostAddress::LocalHost, 0), std::string());
}

void HttpListenerTest::refusedBeforeTheBodyIsRead_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray big(2000, 'a');
    // The bodies these declare are never sent: the answer must come anyway.
    QTest::newRow("no token, huge length") << Post("", "Content-Length: 209715200\r\n") << 401;
    QTest::newRow("wrong token, small body") << Post("bad", "Content-Length: 10\r\n") << 401;
    // One byte over the limit of 64, known from the header alone.
    QTest::newRow("declared over the limit") << Post("good", "Content-Length: 65\r\n") << 413;
    QTest::newRow("headers over the limit, token or not")
        << Post("good", "X-Pad: " + big + "\r\n") << 431;
    // The header limit comes before the token: even without one the answer is 431, not 401.
    QTest::newRow("headers over the limit without a token")
        << Post("", "X-Pad: " + big + "\r\n") << 431;
    // Chunk sizes are hexadecimal: 20 is 32 bytes and 21 is 33, together 65, one over the limit.
    // No total is declared, so the running sum has to catch it at the second chunk.
    QTest::newRow("chunked over the limit")
        << Post("good", "Transfer-Encoding: chunked\r\n",
                "20\r\n" + QByteArray(32, 'x') + "\r\n21\r\n" + QByteArray(33, 'y') + "\r\n")
        << 413;
    QTest::newRow("not HTTP") << QByteArray("HELLO\r\n\r\n") << 400;
    QTest::newRow("two lengths") << Post("good", "Content-Length: 1\r\nContent-Length: 2\r\n")
                                 << 400;
}

void HttpListenerTest::refusedBeforeTheBodyIsRead() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    Client c(m_listener->Port());
    c.Send(request);
    QCOMPARE(c.Status(), status);
    // The declared body may still follow a refusal, and on a connection kept open it would be
    // taken for the next request. So the answer announces the close, and the close must come.
    QVERIFY(c.got.contains("Connection: close"));
    QVERIFY(c.got.contains("application/json"));
    QVERIFY(c.WaitClosed());
    QCOMPARE(m_requests, 0);
    QVERIFY(QTest::qWaitFor([&] { return m_listener->Connections() == 0; }, BoundMs));
}

void HttpListenerTest::bodiesWithinTheLimitArriveWhole() {
    struct Case {
        const char* name;
        QByteArray fields, body, expected;
    };
    // Both bodies are exactly 64 bytes, the largest allowed. The chunked one is 32 + 32, and its
    // size lines must not count towards the limit.
    const QList<Case> cases{
        {"length", "Content-Length: 64\r\n", QByteArray(64, 'L'), QByteArray(64, 'L')},
        {"chunked", "Transfer-Encoding: chunked\r\n",
         "20\r\n" + QByteArray(32, 'a') + "\r\n20\r\n" + QByteArray(32, 'b') + "\r\n0\r\n\r\n",
         QByteArray(32, 'a') + QByteArray(32, 'b')},
        {"none", "", "", ""},
    };
    for (const Case& k : cases) {
        Client c(m_listener->Port());
        const QByteArray request = Post("good", k.fields, k.body);
        // Byte by byte: the parser must not care where the reads end.
        for (const char b : request) {
            c.Send(QByteArray(1, b));
        }
        QVERIFY2(c.Status() == 200, k.name);
        // The handler has run by the time its 200 arrives, so m_last is this case's request.
        QCOMPARE(QByteArray::fromStdString(m_last.body), k.expected);
        QCOMPARE(m_last.head.path, std::string("/echo"));
    }
}

void HttpListenerTest::continueIsOnlySaidToAnAuthorisedRequest() {
    Client refused(m_listener->Port());
    refused.Send(Post("", "Content-Length: 10\r\nExpect: 100-continue\r\n"));
    QCOMPARE(refused.Status(), 401);
    QVERIFY(!refused.got.contains("100 Continue"));

    Client taken(m_listener->Port());
    taken.Send(Post("good", "Content-Length: 10\r\nExpect: 100-continue\r\n"));
    QCOMPARE(taken.Status(), 100);
    taken.Send("0123456789");
    QCOMPARE(taken.Status(1), 200);
    QCOMPARE(m_last.body, std::string("0123456789"));
}

void HttpListenerTest::aKeptAliveConnectionServesRequestsInTurn() {
    Client c(m_listener->Port());
    // Two in one write, then a third: each answered, in order, on one socket.
    c.Send(Post("good", "Content-Length: 3\r\n", "one") +
           Post("good", "Content-Length: 3\r\n", "two"));
    // Waiting for the second status covers the first as well, since Status counts from the start
    // of what was received.
    QCOMPARE(c.Status(1), 200);
    QCOMPARE(m_last.body, std::string("two"));
    c.Send(Post("good", "Content-Length: 5\r\n", "three"));
    QCOMPARE(c.Status(2), 200);
    QCOMPARE(m_requests, 3);
    QVERIFY(!c.closed);
    QCOMPARE(m_listener->Connections(), std::size_t(1));
}

void HttpListenerTest::silentAndIdleConnectionsAreClosed() {
    HttpLimits limits;
    // One listener, three ways to say nothing: silent never sends, halfway stops inside a header
    // line and is told 408, served has had its answer and then idles.
    limits.requestTimeout = std::chrono::milliseconds(50);
    limits.idleTimeout = std::chrono::milliseconds(50);
    Start(limits);
    Client silent(m_listener->Port());
    Client halfway(m_listener->Port());
    halfway.Send("GET /echo HTTP/1.1\r\nHost:");
    Client served(m_listener->Port());
    served.Send(Post("good", "Content-Length: 0\r\n"));
    QCOMPARE(served.Status(), 200);
    QVERIFY(silent.WaitClosed());
    QVERIFY(halfway.WaitClosed());
    QCOMPARE(halfway.Status(), 408);
    QVERIFY(served.WaitClosed());
    QVERIFY(QTest::qWaitFor([&] { return m_listener->Connections() == 0; }, BoundMs));
}

void HttpListenerTest::aFullHouseMakesRoomForAClientThatAsks() {
    HttpLimits limits;
    limits.maxConnections = 3;
    Start(limits);
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<Client>(m_listener->Port()));
        // Waiting until each one is counted fixes the order of arrival, so idle[0] is surely the
        // oldest when the fourth client comes.
        QVERIFY(QTest::qWaitFor([&] { return m_listener->Connections() == std::size_t(i + 1); },
                                BoundMs));
    }
    Client asks(m_listener->Port());
    asks.Send(Post("good", "Content-Length: 0\r\n"));
    QCOMPARE(asks.Status(), 200);
    // The one that waited longest made room.
    QVERIFY(idle[0]->WaitClosed());
    QVERIFY(!idle[2]->closed);
    QVERIFY(m_listener->Connections() <= std::size_t(3));
}

void HttpListenerTest::runningOutOfDescriptorsPushesOutAnIdleConnection() {
    Client idle(m_listener->Port());
    QVERIFY(QTest::qWaitFor([&] { return m_listener->Connections() == 1; }, BoundMs));
    // The client's socket is made while there are descriptors; then the
    // process has none left, so the service's accept fails for want of them.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(fd >= 0);
    rlimit before{};
    getrlimit(RLIMIT_NOFILE, &before);
    rlimit tight = before;
    // The limit is one above the highest number allowed. socket() gives the lowest free number, so
    // those below fd are in use: with fd 20 the limit 21 allows 0 to 20, and none of them is free.
    tight.rlim_cur = rlim_t(fd + 1);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    QTcpSocket asks;
    // The socket takes over the descriptor made above, so that connecting needs no new one.
    QVERIFY(asks.setSocketDescriptor(fd, QAbstractSocket::UnconnectedState));
    asks.connectToHost(QHostAddress::LocalHost, m_listener->Port());
    QByteArray got;
    connect(&asks, &QTcpSocket::readyRead, [&] { got += asks.readAll(); });
    connect(&asks, &QTcpSocket::connected,
            [&] { asks.write(Post("good", "Content-Length: 0\r\n")); });
    const bool answered = QTest::qWaitFor([&] { return got.contains("HTTP/1.1 200"); }, BoundMs);
    // Restored before the checks: a failing QVERIFY returns at once and would leave the later
    // tests without descriptors.
    setrlimit(RLIMIT_NOFILE, &before);
    QVERIFY(answered);
    QVERIFY(idle.WaitClosed());
}

void HttpListenerTest::theApiDescriptionHasEveryRouteAndNoOther() {
    WallService walls([](const std::string&) {});
    ApiServer api(walls, ApiSettings{}, [](const std::string&) {});
    QStringList served;
    for (const std::string& r : api.RouteList()) {
        served << QString::fromStdString(r);
    }
    QStringList described;
    // The served list writes an argument as "{}", without a name, so "{wall}" in the description
    // is cut down to that before the two are compared.
    static const QRegularExpression argument(QStringLiteral("\\{[a-z]+\\}"));
    for (const novu::test::OpenApiOperation& op :
         novu::test::OpenApiOperations(QStringLiteral(NOVU_OPENAPI_FILE))) {
        described << op.method + " " + QString(op.path).replace(argument, QStringLiteral("{}"));
    }
    served.sort();
    described.sort();
    // Two empty lists would be equal, so a description from which nothing was read has to fail
    // here.
    QVERIFY(!described.isEmpty());
    QCOMPARE(described, served);
}

QTEST_GUILESS_MAIN(HttpListenerTest)
#include "test_http_listener.moc"
