// novud against the wall simulator over loopback TCP: the line shared by
// novu-cli and other clients through the frame port, the power timer with
// no console, and the JSON API with its event stream; and the faults a
// shared line meets.
#include <QDateTime>
#include <QJsonArray>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;

namespace {

// The console's power frame for one unit: 02 C 02 ID 01 03.
QByteArray PowerFrame(bool on, int unit) {
    return QByteArray::fromHex(on ? "024002" : "024102") + char(unit) + QByteArray::fromHex("0103");
}

QString Walls(int simPort, const QString& extra = {}) {
    return QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\nretries = 3\n"
                          "frame-port = 127.0.0.1:0\n")
               .arg(simPort) +
           extra;
}

// Lines of the simulator that say a unit applied exactly what.
int Applied(const WallSim& sim, const QString& what) {
    int n = 0;
    static const QRegularExpression line(QStringLiteral("^unit \\d+: (.*)$"));
    for (const QString& l : sim.Lines()) {
        const auto m = line.match(l);
        n += m.hasMatch() && m.captured(1) == what ? 1 : 0;
    }
    return n;
}

int RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(NOVU_CLI_PATH), args);
    cli.waitForFinished(EventBoundMs);
    return cli.exitCode();
}

// The answer frames a raw client has received, cut at their end bytes.
QList<QByteArray> Answers(const QByteArray& bytes) {
    QList<QByteArray> out;
    for (qsizetype at = 0; at + 2 < bytes.size();) {
        const qsizetype len = qsizetype(uint8_t(bytes[at + 2])) + 5;
        if (bytes[at] != 0x02 || at + len > bytes.size()) {
            break;
        }
        out << bytes.mid(at, len);
        at += len;
    }
    return out;
}

// A WebSocket client of the event stream that keeps every message.
struct Stream {
    QWebSocket socket;
    QList<QJsonObject> events;
    bool closed = false;
    int closeCode = 0;
    Stream(int port, const QByteArray& token, const QString& query = {}) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
            events << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = int(socket.closeCode());
        });
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events%2").arg(port).arg(query)));
        if (!token.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token);
        }
        socket.open(request);
    }
    bool WaitFor(const std::function<bool(const QJsonObject&)>& match) {
        return QTest::qWaitFor([&] { return std::any_of(events.begin(), events.end(), match); },
                               EventBoundMs);
    }
    qsizetype IndexOf(const std::function<bool(const QJsonObject&)>& match) const {
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (match(events[i])) {
                return i;
            }
        }
        return -1;
    }
};

} // namespace

class ServiceE2e : public QObject {
    Q_OBJECT
  private slots:
    void cliAndAClientShareTheLineOneAfterTheOther();
    void twoClientsAtOnceKeepTheirFramesWholeAndTheirAnswers();
    void aOnceEntryFiresWithNoConsole();
    void theApiPowersAUnitOnAndTheStreamReportsIt();
    void theApiRefusesBadTokensBodiesAndFields();
    void aClientKilledMidCommandLeavesNothingStuck();
    void theWallsLinkLostAndBack();
    void aSerialLineHeldByTheServiceIsSharedAndNamesIt();
    void aReloadKeepsTheWallsItDoesNotChange();
    void theApiSetsAndReadsAPictureValue();
    void theApiSendsADesign();
    void theApiCancelsAWaitingAndARunningCommand();
    void aWallWithNoPeerDoesNotStopTheOther();
};

void ServiceE2e::cliAndAClientShareTheLineOneAfterTheOther() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(
        Walls(sim.Port(), QStringLiteral("frame-socket = %1\n")
                              .arg(QDir::tempPath() + "/novud-test-" +
                                   QString::number(QCoreApplication::applicationPid()) + ".sock")));
    const int port = service.FramePort("lobby");
    QVERIFY(port > 0);
    QVERIFY(service.WaitFor("link: connected"));

    QCOMPARE(RunCli({"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x2", "--all",
                     "power", "on"}),
             0);
    QVERIFY(QTest::qWaitFor([&] { return Applied(sim, "power on") == 4; }, EventBoundMs));

    // A second client, on the Unix socket, switches unit 2 off and hears
    // the answer of unit 2 only.
    QLocalSocket local;
    local.connectToServer(QDir::tempPath() + "/novud-test-" +
                          QString::number(QCoreApplication::applicationPid()) + ".sock");
    QVERIFY(local.waitForConnected(EventBoundMs));
    QByteArray got;
    connect(&local, &QLocalSocket::readyRead, [&] { got += local.readAll(); });
    local.write(PowerFrame(false, 2));
    QVERIFY(QTest::qWaitFor([&] { return !Answers(got).isEmpty(); }, EventBoundMs));
    const QList<QByteArray> answers = Answers(got);
    QCOMPARE(answers.size(), 1);
    QCOMPARE(uint8_t(answers[0][1]), uint8_t(0x41));
    QCOMPARE(int(answers[0][3]), 2);
    QVERIFY(
        QTest::qWaitFor([&] { return sim.Lines().contains("unit 2: power off"); }, EventBoundMs));
    QVERIFY(!sim.Output().contains("garbage"));
}

void ServiceE2e::twoClientsAtOnceKeepTheirFramesWholeAndTheirAnswers() {
    WallSim sim({"--tcp", "0", "--size", "2x2", "--delay", "30"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));

    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, quint16(port));
    b.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(a.waitForConnected(EventBoundMs) && b.waitForConnected(EventBoundMs));
    QByteArray gotA, gotB;
    connect(&a, &QTcpSocket::readyRead, [&] { gotA += a.readAll(); });
    connect(&b, &QTcpSocket::readyRead, [&] { gotB += b.readAll(); });
    // Client A's frames arrive in pieces while B's come whole in between:
    // the line must still carry each frame whole.
    constexpr int Rounds = 6;
    for (int i = 0; i < Rounds; ++i) {
        const QByteArray fa = PowerFrame(i % 2 == 0, 1);
        a.write(fa.left(3));
        a.flush();
        b.write(PowerFrame(i % 2 != 0, 4));
        b.flush();
        QTest::qWait(1); // lets the halves arrive as separate reads
        a.write(fa.mid(3));
        a.flush();
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return Answers(gotA).size() == Rounds && Answers(gotB).size() == Rounds; },
        EventBoundMs));
    for (const QByteArray& answer : Answers(gotA)) {
        QCOMPARE(int(answer[3]), 1);
    }
    for (const QByteArray& answer : Answers(gotB)) {
        QCOMPARE(int(answer[3]), 4);
    }
    QVERIFY(QTest::qWaitFor(
        [&] { return Applied(sim, "power on") + Applied(sim, "power off") == 2 * Rounds; },
        EventBoundMs));
    QVERIFY2(!sim.Output().contains("garbage"), qPrintable(sim.Output()));
}

void ServiceE2e::aOnceEntryFiresWithNoConsole() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // This minute and the next: whichever the service starts in fires at once
    // or at its minute, with no window open anywhere.
    const QTime now = QTime::currentTime();
    const QString times = now.toString("HH:mm") + ", " + now.addSecs(60).toString("HH:mm");
    ServiceProcess service(
        Walls(sim.Port(), QStringLiteral("power-on = %1\ntimer-mode = once\n").arg(times)));
    QVERIFY(service.WaitFor("timer: power ON fires"));
    QVERIFY2(service.WaitFor("timer: ON: 4 of 4 answered"), qPrintable(service.Log()));
    QVERIFY(QTest::qWaitFor([&] { return Applied(sim, "power on") == 4; }, EventBoundMs));
}

void ServiceE2e::theApiPowersAUnitOnAndTheStreamReportsIt() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    QVERIFY(token.size() >= 32);

    Stream stream(api, token);
    QVERIFY2(stream.WaitFor([](const QJsonObject& e) {
        return e["event"] == "link" && e["link"] == "connected";
    }),
             qPrintable(service.Log()));
    QNetworkAccessManager net;
    const HttpReply walls = Http(net, api, "GET", "/api/v1/walls", token);
    QCOMPARE(walls.status, 200);
    QCOMPARE(walls.body["walls"].toArray()[0].toObject()["link"].toString(), "connected");

    const HttpReply posted = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                                  R"({"command":"power","on":true,"units":[3]})");
    QCOMPARE(posted.status, 202);
    const QString id = posted.body["id"].toString();
    const auto ended = [&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == id;
    };
    QVERIFY(stream.WaitFor(ended));
    const qsizetype started = stream.IndexOf(
        [&](const QJsonObject& e) { return e["event"] == "commandStarted" && e["id"] == id; });
    const qsizetype answered = stream.IndexOf(
        [](const QJsonObject& e) { return e["event"] == "unitAnswered" && e["unit"] == 3; });
    QVERIFY(started >= 0);
    QVERIFY(answered > started);
    QVERIFY(stream.IndexOf(ended) > answered);
    QCOMPARE(stream.events[stream.IndexOf(ended)]["result"].toObject()["answered"].toArray(),
             QJsonArray{3});
    QVERIFY(
        QTest::qWaitFor([&] { return sim.Lines().contains("unit 3: power on"); }, EventBoundMs));
    // No traffic lines unless asked for.
    QCOMPARE(stream.IndexOf([](const QJsonObject& e) { return e["event"] == "traffic"; }), -1);

    const HttpReply done = Http(net, api, "GET", "/api/v1/commands/" + id, token);
    QCOMPARE(done.body["state"].toString(), "ended");
    const HttpReply units = Http(net, api, "GET", "/api/v1/walls/lobby/units", token);
    const QJsonObject unit3 = units.body["units"].toArray()[2].toObject();
    QCOMPARE(unit3["id"].toInt(), 3);
    QCOMPARE(unit3["power"].toBool(), true);
    QVERIFY(unit3["lastHeardMs"].toInteger() > 0);
    QVERIFY(units.body["units"].toArray()[0].toObject()["power"].isNull());

    // Status of a silent-free wall fills in what the units say; traffic on request.
    Stream traffic(api, token, "?traffic=1");
    QVERIFY(traffic.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    const HttpReply status = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                                  R"({"command":"status","units":[1]})");
    QCOMPARE(status.status, 202);
    QVERIFY(traffic.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == status.body["id"];
    }));
    QVERIFY(traffic.IndexOf([](const QJsonObject& e) {
        return e["event"] == "traffic" && e["text"].toString().startsWith("out 02 87");
    }) >= 0);
    const QJsonObject unit1 = Http(net, api, "GET", "/api/v1/walls/lobby", token).status == 200
                                  ? Http(net, api, "GET", "/api/v1/walls/lobby/units", token)
                                        .body["units"]
                                        .toArray()[0]
                                        .toObject()
                                  : QJsonObject();
    QVERIFY(!unit1["input"].isNull());
    QVERIFY(!unit1["temperature"].isNull());

    // Raw frames with the admin token, and their answer.
    const HttpReply raw = Http(net, api, "POST", "/api/v1/walls/lobby/raw", service.Token("admin"),
                               R"({"bytes":"02 40 02 02 01 03"})");
    QCOMPARE(raw.status, 202);
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == raw.body["id"];
    }));
    const HttpReply rawDone =
        Http(net, api, "GET", "/api/v1/commands/" + raw.body["id"].toString(), token);
    QVERIFY2(rawDone.body["result"].toObject()["answer"].toString().startsWith("02 40"),
             qPrintable(QJsonDocument(rawDone.body).toJson()));
}

void ServiceE2e::theApiRefusesBadTokensBodiesAndFields() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    const qsizetype before = sim.Lines().size();

    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray token;
        QByteArray body;
        int status;
        const char* says;
    };
    const QByteArray huge(64 * 1024, ' ');
    const QList<Case> cases{
        {"NoToken", "GET", "/api/v1/walls", "", {}, 401, "bearer token"},
        {"WrongToken", "GET", "/api/v1/walls", token.left(token.size() - 1) + "x", {}, 401, ""},
        {"TokenPrefix", "GET", "/api/v1/walls", token.left(8), {}, 401, ""},
        {"WrongTokenCommand", "POST", "/api/v1/walls/lobby/commands", "nope",
         R"({"command":"power","on":true})", 401, ""},
        {"HugeBody", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"power","on":true,"pad":")" + huge + "\"}", 413, "at most"},
        {"MalformedJson", "POST", "/api/v1/walls/lobby/commands", token, R"({"command":"power",)",
         400, "not JSON"},
        {"NotAnObject", "POST", "/api/v1/walls/lobby/commands", token, "[1,2]", 400, "JSON object"},
        {"FieldNamed", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"power","on":"yes"})", 400, "'on'"},
        {"UnitNotOnWall", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"power","on":true,"units":[101]})", 400, "'units'"},
        {"NoSuchWall", "GET", "/api/v1/walls/attic", token, {}, 404, "attic"},
        {"RawNeedsAdmin", "POST", "/api/v1/walls/lobby/raw", token,
         R"({"bytes":"02 40 02 01 01 03"})", 403, "admin"},
        {"RawBadBytes", "POST", "/api/v1/walls/lobby/raw", service.Token("admin"),
         R"({"bytes":"zz"})", 400, "'bytes'"},
    };
    for (const Case& c : cases) {
        const HttpReply r = Http(net, api, c.method, c.path, c.token, c.body);
        QVERIFY2(r.status == c.status, c.name);
        QVERIFY2(r.body["error"].toString().contains(QString::fromUtf8(c.says)), c.name);
    }
    // Nothing of it reached the wall, and the service still serves.
    QCOMPARE(sim.Lines().size(), before);
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", token).status, 200);
    // A unit the wall does not have is refused by the wall, before any frame.
    const HttpReply off = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                               R"({"command":"power","on":true,"units":[7]})");
    QCOMPARE(off.status, 202);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return Http(net, api, "GET", "/api/v1/commands/" + off.body["id"].toString(), token)
                       .body["state"] == "ended";
        },
        EventBoundMs));
    const QJsonObject result =
        Http(net, api, "GET", "/api/v1/commands/" + off.body["id"].toString(), token)
            .body["result"]
            .toObject();
    QCOMPARE(result["accepted"].toBool(), false);
    QVERIFY(result["refusal"].toString().contains("unit 7"));
    QCOMPARE(sim.Lines().size(), before);

    // The stream without a token is closed before it says anything.
    Stream denied(api, "");
    QVERIFY(QTest::qWaitFor([&] { return denied.closed; }, EventBoundMs));
    QCOMPARE(denied.closeCode, 4401);
    QVERIFY(denied.events.isEmpty());
    // The token never reaches the log.
    QVERIFY(!service.Log().contains(QString::fromUtf8(token)));
}

void ServiceE2e::aClientKilledMidCommandLeavesNothingStuck() {
    // Slow answers, so that the client is surely gone while its command runs.
    WallSim sim({"--tcp", "0", "--size", "2x2", "--delay", "150"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    const QString lan = QStringLiteral("127.0.0.1:%1").arg(port);

    QProcess first;
    first.start(QStringLiteral(NOVU_CLI_PATH), {"--lan", lan, "--size", "2x2", "--all", "status"});
    QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains("unit 1: status sent"); },
                            EventBoundMs));
    first.kill();
    first.waitForFinished(EventBoundMs);
    QVERIFY(service.WaitFor("left"));

    // The next client is served in full, and only its own command runs.
    const qsizetype mark = sim.Lines().size();
    QCOMPARE(RunCli({"--lan", lan, "--size", "2x2", "--unit", "2", "power", "on"}), 0);
    QVERIFY(QTest::qWaitFor([&] { return sim.LinesFrom(mark).contains("unit 2: power on"); },
                            EventBoundMs));
    // The service itself is still there.
    QCOMPARE(service.Process().state(), QProcess::Running);
}

void ServiceE2e::theWallsLinkLostAndBack() {
    auto sim = std::make_unique<WallSim>(QStringList{"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim->Started());
    const int simPort = sim->Port();
    ServiceProcess service(Walls(simPort));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    Stream stream(api, token);
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["link"] == "connected"; }));

    sim->Kill();
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["link"] == "lost"; }));
    QNetworkAccessManager net;
    // While the wall is gone, a command is refused at once, not held.
    const HttpReply refused = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                                   R"({"command":"power","on":true})");
    QCOMPARE(refused.status, 202);
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == refused.body["id"] &&
               e["result"].toObject()["accepted"] == false;
    }));

    // The wall comes back on the same port; the service finds it again.
    stream.events.clear();
    sim =
        std::make_unique<WallSim>(QStringList{"--tcp", QString::number(simPort), "--size", "2x2"});
    QVERIFY(sim->Started());
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["link"] == "connected"; }));
    const HttpReply on = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                              R"({"command":"power","on":true,"units":[1]})");
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == on.body["id"] &&
               e["result"].toObject()["answered"].toArray() == QJsonArray{1};
    }));
}

void ServiceE2e::aSerialLineHeldByTheServiceIsSharedAndNamesIt() {
    WallSim sim({"--pty", "--size", "2x2"});
    QVERIFY(sim.Started());
    const QString pty = sim.Where();
    QVERIFY(pty.startsWith("/dev/"));
    ServiceProcess service(QStringLiteral("[hall]\nserial = %1\nsize = 2x2\nretries = 3\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(pty));
    const int port = service.FramePort("hall");
    QVERIFY2(service.WaitFor("link: "), qPrintable(service.Log()));

    // Straight to the line: refused, and told who holds it.
    QProcess direct;
    direct.start(QStringLiteral(NOVU_CLI_PATH), {"--serial", pty, "--size", "2x2", "status"});
    QVERIFY(direct.waitForFinished(EventBoundMs));
    QCOMPARE(direct.exitCode(), 3);
    const QString err = QString::fromUtf8(direct.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("in use by process %1 (novud)").arg(service.Process().processId())),
             qPrintable(err));

    // Through the service's frame port the same line works.
    QCOMPARE(RunCli({"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x2", "--all",
                     "power", "off"}),
             0);
    QVERIFY(QTest::qWaitFor([&] { return Applied(sim, "power off") == 4; }, EventBoundMs));
    QVERIFY(!sim.Output().contains("garbage"));
}

void ServiceE2e::aReloadKeepsTheWallsItDoesNotChange() {
    WallSim lobbySim({"--tcp", "0", "--size", "2x2"});
    WallSim hallSim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(lobbySim.Started() && hallSim.Started());
    const QString lobby = Walls(lobbySim.Port());
    ServiceProcess service(lobby);
    const int api = service.ApiPort();
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    Stream stream(api, service.Token());
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(client.waitForConnected(EventBoundMs));

    // A wall is added; lobby is the same and keeps its link and its client.
    service.Reload(lobby + QStringLiteral("[hall]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(hallSim.Port()));
    QVERIFY(service.WaitFor("walls read again"));
    QVERIFY(stream.WaitFor(
        [](const QJsonObject& e) { return e["wall"] == "hall" && e["link"] == "connected"; }));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
    client.write(PowerFrame(true, 4));
    QVERIFY(QTest::qWaitFor([&] { return !Answers(got).isEmpty(); }, EventBoundMs));
    QVERIFY(QTest::qWaitFor([&] { return lobbySim.Lines().contains("unit 4: power on"); },
                            EventBoundMs));
    QCOMPARE(service.Log().count("[lobby] link: connected"), 1);
    QNetworkAccessManager net;
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", service.Token()).body["walls"].toArray().size(),
             2);

    // A file with a fault changes nothing.
    service.Reload(QStringLiteral("[lobby]\nsize = 2x2\n"));
    QVERIFY(service.WaitFor("the walls run on as they were"));
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", service.Token()).body["walls"].toArray().size(),
             2);
}

void ServiceE2e::theApiSetsAndReadsAPictureValue() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    const auto result = [&](const QByteArray& body) {
        const HttpReply posted =
            Http(net, api, "POST", "/api/v1/walls/lobby/commands", token, body);
        const QString path = "/api/v1/commands/" + posted.body["id"].toString();
        (void)QTest::qWaitFor(
            [&] { return Http(net, api, "GET", path, token).body["state"] == "ended"; },
            EventBoundMs);
        return Http(net, api, "GET", path, token).body["result"].toObject();
    };
    const QJsonObject set =
        result(R"({"command":"picture","set":{"name":"brightness","value":42},"units":[2]})");
    QCOMPARE(set["answered"].toArray(), QJsonArray{2});
    const QJsonObject read = result(R"({"command":"picture","units":[2]})");
    const QJsonArray answers = read["answers"].toArray();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].toObject()["unit"].toInt(), 2);
    QCOMPARE(answers[0].toObject()["values"].toObject()["brightness"].toInt(), 42);
    // A value outside the row's range is refused by the wall, before any frame.
    const qsizetype mark = sim.Lines().size();
    const QJsonObject refused =
        result(R"({"command":"picture","set":{"name":"brightness","value":400},"units":[2]})");
    QCOMPARE(refused["accepted"].toBool(), false);
    QVERIFY2(refused["refusal"].toString().contains("brightness"),
             qPrintable(refused["refusal"].toString()));
    QCOMPARE(sim.Lines().size(), mark);
}

void ServiceE2e::theApiSendsADesign() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    Stream stream(api, token);
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    // The top row one picture on PC, the bottom row single units on VIDEO.
    const HttpReply posted = Http(
        net, api, "POST", "/api/v1/walls/lobby/commands", token,
        R"({"command":"design","input":"video","groups":[{"first":1,"last":2,"input":"pc"}]})");
    QCOMPARE(posted.status, 202);
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == posted.body["id"];
    }));
    const QJsonObject result =
        stream
            .events[stream.IndexOf([&](const QJsonObject& e) {
                return e["event"] == "commandEnded" && e["id"] == posted.body["id"];
            })]["result"]
            .toObject();
    QCOMPARE(result["answered"].toArray(), (QJsonArray{1, 2, 3, 4}));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QStringList lines = sim.Lines();
            return lines.contains("unit 1: input PC, layout 2x1 pos 1") &&
                   lines.contains("unit 2: input PC, layout 2x1 pos 2") &&
                   lines.filter(QRegularExpression("^unit [34]: input VIDEO")).size() == 2;
        },
        EventBoundMs));
    // Two groups: each reaches the wall, the first not undone by the second.
    const HttpReply two = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                               R"({"command":"design","groups":[{"first":1,"last":2,"input":"pc"},)"
                               R"({"first":3,"last":4,"input":"video"}]})");
    QCOMPARE(two.status, 202);
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == two.body["id"];
    }));
    const auto bothGroupsAfterPlay = [&] {
        const QStringList lines = sim.Lines();
        const qsizetype play = lines.lastIndexOf(QRegularExpression("unit 1: input DVI.*"));
        const qsizetype first = lines.lastIndexOf("unit 1: input PC, layout 2x1 pos 1");
        const qsizetype second = lines.lastIndexOf("unit 3: input VIDEO, layout 2x1 pos 1");
        return play >= 0 && first > play && second > first;
    };
    QVERIFY2(QTest::qWaitFor(bothGroupsAfterPlay, EventBoundMs),
             qPrintable(sim.Lines().join('\n')));
    // A group that is no rectangle of the wall is refused, naming it.
    const HttpReply bad =
        Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
             R"({"command":"design","groups":[{"first":2,"last":3,"input":"pc"}]})");
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == bad.body["id"] &&
               e["result"].toObject()["refusal"].toString().contains("group 2..3");
    }));
}

void ServiceE2e::theApiCancelsAWaitingAndARunningCommand() {
    // Slow answers, so that a read of all four units is still running.
    WallSim sim({"--tcp", "0", "--size", "2x2", "--delay", "400"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    Stream stream(api, token);
    const auto post = [&](const char* body) -> QJsonValue {
        return Http(net, api, "POST", "/api/v1/walls/lobby/commands", token, body).body["id"];
    };
    const auto ended = [&](const QJsonValue& id) {
        QJsonObject result;
        if (stream.WaitFor([&](const QJsonObject& e) {
                if (e["event"] == "commandEnded" && e["id"] == id) {
                    result = e["result"].toObject();
                    return true;
                }
                return false;
            })) {
            return result;
        }
        return QJsonObject{{"text", "never ended"}};
    };
    const QJsonValue running = post(R"({"command":"status"})");
    const QJsonValue waiting = post(R"({"command":"power","on":true})");
    QVERIFY(stream.WaitFor(
        [&](const QJsonObject& e) { return e["event"] == "unitAnswered" && e["unit"] == 1; }));
    const QString path = "/api/v1/commands/";
    QCOMPARE(Http(net, api, "DELETE", path + waiting.toString(), token).status, 202);
    const QJsonObject never = ended(waiting);
    QCOMPARE(never["accepted"].toBool(true), false);
    QCOMPARE(never["refusal"].toString(), QStringLiteral("cancelled before it started"));
    QCOMPARE(Http(net, api, "DELETE", path + running.toString(), token).status, 202);
    const QJsonObject cut = ended(running);
    QVERIFY2(cut["text"].toString().contains("cancelled"), qPrintable(cut["text"].toString()));
    QVERIFY2(!cut["notReached"].toArray().isEmpty(), qPrintable(cut["text"].toString()));
    QCOMPARE(Applied(sim, "power on"), 0);
    struct Case {
        QString id;
        QByteArray token;
        int status;
    };
    const Case cases[] = {
        {running.toString(), token, 409}, // ended already
        {"999", token, 404},
        {running.toString(), "", 401},
    };
    for (const Case& c : cases) {
        QCOMPARE(Http(net, api, "DELETE", path + c.id, c.token).status, c.status);
    }
    // The line is free again for the next command.
    const QJsonValue after = post(R"({"command":"power","on":true,"units":[2]})");
    QCOMPARE(ended(after)["text"].toString(), QStringLiteral("ON: 1 of 1 answered"));
}

void ServiceE2e::aWallWithNoPeerDoesNotStopTheOther() {
    // A port this test opened and closed again: nobody listens there.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const int nobody = closed.serverPort();
    closed.close();
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(QStringLiteral("[attic]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(nobody) +
                           Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("[lobby] link: connected"));
    QVERIFY(service.WaitFor("[attic] link: "));
    QNetworkAccessManager net;
    const QByteArray token = service.Token();
    const QJsonArray walls = Http(net, api, "GET", "/api/v1/walls", token).body["walls"].toArray();
    QCOMPARE(walls[0].toObject()["link"].toString(), "no peer");
    QCOMPARE(walls[1].toObject()["link"].toString(), "connected");
    const HttpReply on = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                              R"({"command":"power","on":true,"units":[1]})");
    QCOMPARE(on.status, 202);
    QVERIFY(
        QTest::qWaitFor([&] { return sim.Lines().contains("unit 1: power on"); }, EventBoundMs));
}

QTEST_MAIN(ServiceE2e)
#include "test_service_e2e.moc"
