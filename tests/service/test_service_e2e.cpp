// novud against the wall simulator over loopback TCP: the line shared by
// novu-cli and other clients through the frame port, the power timer with
// no console, and the JSON API with its event stream; and the faults a
// shared line meets.
#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include "OpenApiRoutes.h"
#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;

namespace {

// The console's power frame for one unit: 02 C 02 ID 01 03.
QByteArray PowerFrame(bool on, int unit) {
    // The second byte is the command, 40 for on and 41 for off, and the fourth the unit: off for
    // unit 2 is 02 41 02 02 01 03. The answers carry both bytes in the same places, which is how
    // the tests tell whose answer they hold.
    return QByteArray::fromHex(on ? "024002" : "024102") + char(unit) + QByteArray::fromHex("0103");
}

// extra is put behind the last key, so plain key lines in it belong to [lobby]; text that opens a
// section of its own adds a wall. Frame port 0 lets the system choose, and the tests ask the
// service which port it became.
QString Walls(int simPort, const QString& extra = {}) {
    return QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\nretries = 3\n"
                          "frame-port = 127.0.0.1:0\n")
               .arg(simPort) +
           extra;
}

// Power-on entries of the wall file for this minute and the next, once.
QString PowerOnNow() {
    // The time is taken once, so the two entries are neighbours even if the minute turns between
    // the two toString calls: at 10:59 they are 10:59 and 11:00. QTime wraps at midnight, so 23:59
    // is followed by 00:00.
    const QTime now = QTime::currentTime();
    return QStringLiteral("power-on = %1, %2\ntimer-mode = once\n")
        .arg(now.toString("HH:mm"), now.addSecs(60).toString("HH:mm"));
}

// Lines of the simulator that say a unit applied exactly what.
int Applied(const WallSim& sim, const QString& what) {
    // The whole text after "unit N: " has to equal what, so a longer line that merely begins with
    // it is not counted. It counts lines since the simulator started, not units: one unit switched
    // on twice gives 2.
    int n = 0;
    static const QRegularExpression line(QStringLiteral("^unit \\d+: (.*)$"));
    for (const QString& l : sim.Lines()) {
        const auto m = line.match(l);
        n += m.hasMatch() && m.captured(1) == what ? 1 : 0;
    }
    return n;
}

// waitForFinished blocks this thread without running its event loop, so no readyRead handler of
// the test fires until the CLI has ended. Tests whose own sockets must be served meanwhile cannot
// use this.
int RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(NOVU_CLI_PATH), args);
    cli.waitForFinished(EventBoundMs);
    return cli.exitCode();
}

// The answer frames a raw client has received, cut at their end bytes.
QList<QByteArray> Answers(const QByteArray& bytes) {
    // The third byte plus 5 is an answer's length: 02 there means 7 bytes. With 16 bytes received,
    // answers are cut at 0 and 7, and the two bytes left at 14 are too few to hold a length, so
    // the loop ends. An unfinished answer is left out, and the next call, which starts over on the
    // grown buffer, finds it whole.
    QList<QByteArray> out;
    for (qsizetype at = 0; at + 2 < bytes.size();) {
        // Through uint8_t, because char may be signed and a byte from 80 up would then give a
        // negative length.
        const qsizetype len = qsizetype(uint8_t(bytes[at + 2])) + 5;
        if (bytes[at] != 0x02 || at + len > bytes.size()) {
            break;
        }
        out << bytes.mid(at, len);
        at += len;
    }
    return out;
}

// The console's INFO frame for one unit.
QByteArray InfoFrame(int unit) {
    // Command 42 in the same six-byte form as the power frame: for unit 5 it is 02 42 02 05 01 03.
    // It asks without changing anything on the wall, so tests can send it as often as they like.
    return QByteArray::fromHex("024202") + char(unit) + QByteArray::fromHex("0103");
}

// novud's resident memory in kB.
long ResidentKb(const QProcess& process) {
    // Linux shows the figure as a line like "VmRSS:   12345 kB". Dropping the six characters of
    // the label, trimming and taking the first word leaves 12345. The result is -1 when the file
    // cannot be opened or has no such line, as for a process that has ended, so callers check for
    // a positive value first.
    QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLong();
        }
    }
    return -1;
}

// A WebSocket client of the event stream that keeps every message.
struct Stream {
    // The handlers capture this, so a Stream stays where it was built. Nothing is taken out of
    // events except by a test that clears it, so order and absence can be checked after the fact.
    QWebSocket socket;
    QList<QJsonObject> events;
    bool closed = false;
    // The close code is there to be read once closed is true; before that it is 0.
    int closeCode = 0;
    Stream(int port, const QByteArray& token, const QString& query = {}) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
            events << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] {
            closed = true;
            closeCode = int(socket.closeCode());
        });
        // The token goes into the header of the upgrade request, as with the other routes. An
        // empty token leaves the header out, which is how the refusal of a stream without one is
        // tested.
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events%2").arg(port).arg(query)));
        if (!token.isEmpty()) {
            request.setRawHeader("Authorization", "Bearer " + token);
        }
        socket.open(request);
    }
    // Looks at every event kept so far, not just at new ones, so it returns at once if a match is
    // already there. To wait for something to happen again, match on a command's id or clear
    // events first, as the test of the lost link does.
    bool WaitFor(const std::function<bool(const QJsonObject&)>& match) {
        return QTest::qWaitFor([&] { return std::any_of(events.begin(), events.end(), match); },
                               EventBoundMs);
    }
    // Positions are in order of arrival, so comparing two of them tells which event came first. -1
    // means there is none, and since -1 is below every real position, a test of order has to check
    // for it as well.
    qsizetype IndexOf(const std::function<bool(const QJsonObject&)>& match) const {
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (match(events[i])) {
                return i;
            }
        }
        return -1;
    }
};

// Keeps the line busy through the frame port: each answer sends the next
// frame, so every round trip is two traffic lines.
struct Babbler {
    QTcpSocket socket;
    // Bytes of an answer that has not come whole yet; they wait here for the rest.
    QByteArray pending;
    bool on = true;
    // On and off in turn: a frame like the one before would only join it
    // on the line, and the line would fall quiet.
    void SendNext() {
        socket.write(PowerFrame(on, 1));
        on = !on;
    }
    explicit Babbler(int port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            // A seven-byte answer for each frame sent; as many go out again.
            pending += socket.readAll();
            // TCP may deliver answers in any pieces. With 16 bytes pending, two answers are
            // complete, 14 bytes go and 2 stay. Sending exactly as many frames as were answered
            // keeps the number in flight at the eight sent on connecting.
            const qsizetype answers = pending.size() / 7;
            pending.remove(0, answers * 7);
            for (qsizetype i = 0; i < answers; ++i) {
                SendNext();
            }
        });
        QObject::connect(&socket, &QTcpSocket::connected, [this] {
            // One small frame per round trip: without this each would wait
            // for the peer's delayed acknowledgement.
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // As many in flight as the frame port keeps waiting for a client.
            for (int i = 0; i < 8; ++i) {
                SendNext();
            }
        });
        // Last, after the handlers are in place. Nothing waits here: the first frames go out from
        // the connected handler once the event loop runs.
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    }
};

} // namespace

// The tests share no state: what one needs, simulator, service, clients and token folder, is local
// to it and ends with it. The usual order is to start the simulator, give its port to the service,
// wait for the link, act through the frame port or the API, and then check both what the client
// heard and what the simulator says the units did.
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
    void aWallWithNoPeerDoesNotStopTheOther();
    void aClientFrameDuringALongReadIsAnsweredWhileItRuns();
    void aFloodIsDroppedOldestFirstAndOthersAreStillAnswered();
    void aFullQueueSays429AndAReloadEndsEveryCommand();
    void wallsAreMatchedByNameAndAFileWithAClashIsRefused();
    void twoClientsAndTheTimerShareTheLine();
    void aStreamThatFallsBehindHearsWhatItMissedThenIsCut();
    void aTokenRotatedWithAHangupReplacesTheOldOne();
    void aTokenFolderOthersMayWriteStopsTheStart();
    void theFramePortLetsInOnlyTheUsersItShould();
    void aCommandIsQueuedThenRunningAndEitherCanBeCancelled();
    void everyRouteAnswersOnlyWhatTheApiDescriptionSays();
};

void ServiceE2e::cliAndAClientShareTheLineOneAfterTheOther() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // The process id in the socket's path keeps two runs of this test on one machine apart. The
    // same path is put together again below for the client.
    ServiceProcess service(
        Walls(sim.Port(), QStringLiteral("frame-socket = %1\n")
                              .arg(QDir::tempPath() + "/novud-test-" +
                                   QString::number(QCoreApplication::applicationPid()) + ".sock")));
    const int port = service.FramePort("lobby");
    QVERIFY(port > 0);
    QVERIFY(service.WaitFor("link: connected"));

    // The CLI has to end with 0 through the service just as it would straight at a wall; the
    // simulator's lines then show that the four units really switched.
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
    // Filled by the handler from here on. The answer cannot be lost before the handler is
    // connected, because the frame is written after it.
    QByteArray got;
    connect(&local, &QLocalSocket::readyRead, [&] { got += local.readAll(); });
    local.write(PowerFrame(false, 2));
    QVERIFY(QTest::qWaitFor([&] { return !Answers(got).isEmpty(); }, EventBoundMs));
    const QList<QByteArray> answers = Answers(got);
    // Exactly one: answers to the CLI's four frames must not be passed on to this client.
    QCOMPARE(answers.size(), 1);
    // The answer repeats the command, 41 for off, in its second byte and the unit in its fourth.
    QCOMPARE(uint8_t(answers[0][1]), uint8_t(0x41));
    QCOMPARE(int(answers[0][3]), 2);
    QVERIFY(
        QTest::qWaitFor([&] { return sim.Lines().contains("unit 2: power off"); }, EventBoundMs));
    QVERIFY(!sim.Output().contains("garbage"));
}

void ServiceE2e::twoClientsAtOnceKeepTheirFramesWholeAndTheirAnswers() {
    // A delay of 30 ms per answer keeps frames of both clients waiting for the line at the same
    // time, so that they really have to take turns.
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
    // On and off alternate for each client, so no frame equals the one its sender sent before,
    // which would only join it. In round 0 A sends 02 40 02, then B its whole 02 41 02 04 01 03,
    // then A the rest, 01 01 03. Six rounds stay below the eight frames that may wait for a client
    // by default; beyond that some could be dropped and the counts would not come out.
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
    // As many answers as frames for both, and below each with the sender's own unit: none lost,
    // none doubled, none given to the other client.
    QVERIFY(QTest::qWaitFor(
        [&] { return Answers(gotA).size() == Rounds && Answers(gotB).size() == Rounds; },
        EventBoundMs));
    for (const QByteArray& answer : Answers(gotA)) {
        QCOMPARE(int(answer[3]), 1);
    }
    for (const QByteArray& answer : Answers(gotB)) {
        QCOMPARE(int(answer[3]), 4);
    }
    // Twelve lines in all, six from each client. A frame torn apart or mixed with the other's
    // would leave fewer.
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
    ServiceProcess service(Walls(sim.Port(), PowerOnNow()));
    QVERIFY(service.WaitFor("timer: power ON fires"));
    // "4 of 4" is the whole 2x2 wall. The service's log says who answered, the simulator's lines
    // below say who switched; both have to agree.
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
    // The link was up before the stream was opened, so this event is the present state, which a
    // new stream is told first. Waiting for it also makes sure the stream is open before the
    // command is posted, so that none of the command's events is missed.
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
    // 202 means taken on, not done. The outcome comes later, as a commandEnded event or from the
    // command's own address, and the id in this answer links the three.
    QCOMPARE(posted.status, 202);
    const QString id = posted.body["id"].toString();
    // Matched by id as well as by kind, so the end of another command cannot pass for this one.
    const auto ended = [&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == id;
    };
    QVERIFY(stream.WaitFor(ended));
    // The end has already been heard, so the earlier events must be in the list by now and can be
    // looked up without waiting. Started, answered and ended have to stand in that order.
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
    // Units are listed from 1 upwards, so index 2 is unit 3; the id is checked as well.
    const QJsonObject unit3 = units.body["units"].toArray()[2].toObject();
    QCOMPARE(unit3["id"].toInt(), 3);
    QCOMPARE(unit3["power"].toBool(), true);
    QVERIFY(unit3["lastHeardMs"].toInteger() > 0);
    // Unit 1 was not spoken to in this test, so its power is unknown: null, which is not the same
    // as false for off.
    QVERIFY(units.body["units"].toArray()[0].toObject()["power"].isNull());

    // Status of a silent-free wall fills in what the units say; traffic on request.
    Stream traffic(api, token, "?traffic=1");
    // Waits for the opening event, so that the stream is surely listening before the status
    // command puts its frames on the line.
    QVERIFY(traffic.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    const HttpReply status = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                                  R"({"command":"status","units":[1]})");
    QCOMPARE(status.status, 202);
    QVERIFY(traffic.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == status.body["id"];
    }));
    // 87 is the command byte of a status read. Traffic lines give the direction and then the bytes
    // in hex, so a frame to the wall begins with "out 02 87".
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
    // The bytes posted are the power-on frame for unit 2. They are queued like another command, so
    // here too the answer is 202 and the result is fetched after the end.
    QCOMPARE(raw.status, 202);
    // The first stream is still open and hears this command too, though it was posted with the
    // admin token.
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == raw.body["id"];
    }));
    const HttpReply rawDone =
        Http(net, api, "GET", "/api/v1/commands/" + raw.body["id"].toString(), token);
    // The wall's answer is given as hex text; it starts with the command byte that was sent, 40.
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
    // The simulator's line count before the first refusal. It must be the same after the last one:
    // nothing that is refused may put even a frame on the line.
    const qsizetype before = sim.Lines().size();

    // One request and its expected refusal. says is a part of the error text, so that a row fails
    // when the right status is given for the wrong reason.
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        QByteArray token;
        QByteArray body;
        int status;
        const char* says;
    };
    // 64 KiB of padding inside an otherwise valid power command. The JSON around it takes the body
    // just over 64 KiB, so size is the one thing to refuse it for.
    const QByteArray huge(64 * 1024, ' ');
    // Units are numbered row by row. On this 2x2 wall unit 2 ends the top row and unit 3 begins
    // the bottom one, so the group 2..3 is not a rectangle, while units 7 and 101 are not on the
    // wall. The raw route tells two things apart: a known token without the right gives 403, and
    // with the admin token the bytes themselves are judged, 400.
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
         R"({"command":"power","on":"yes"})", 400, "on:"},
        {"UnitNotOnWall", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"power","on":true,"units":[101]})", 400, "units:"},
        {"NoSuchWall", "GET", "/api/v1/walls/attic", token, {}, 404, "attic"},
        {"RawNeedsAdmin", "POST", "/api/v1/walls/lobby/raw", token,
         R"({"bytes":"02 40 02 01 01 03"})", 403, "admin"},
        {"RawBadBytes", "POST", "/api/v1/walls/lobby/raw", service.Token("admin"),
         R"({"bytes":"zz"})", 400, "'bytes'"},
        // Refused at the door, not after the queue: what the wall would refuse.
        {"UnitOffThisWall", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"power","on":true,"units":[7]})", 400, "units: unit 7 is not on"},
        {"ReadByBroadcast", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"status","units":"broadcast"})", 400, "units: nothing answers"},
        {"PictureReadByBroadcast", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"picture","units":"broadcast"})", 400, "units:"},
        {"PictureName", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"picture","set":{"name":"brightnes","value":4}})", 400,
         "set: no picture value is named 'brightnes'"},
        {"PictureRange", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"picture","set":{"name":"brightness","value":400}})", 400,
         "set: brightness takes 0.."},
        {"DesignGroup", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"design","groups":[{"first":2,"last":3,"input":"pc"}]})", 400,
         "groups: 2..3 is not a rectangle"},
        {"DesignForUnits", "POST", "/api/v1/walls/lobby/commands", token,
         R"({"command":"design","groups":[],"units":[1]})", 400, "units: a design"},
        {"NoSuchRoute", "GET", "/api/v1/wall", token, {}, 404, "no such resource"},
        {"NoSuchMethod", "PUT", "/api/v1/walls", token, {}, 405, "GET is"},
        {"NoSuchCommand", "DELETE", "/api/v1/commands/nope", token, {}, 404, "no command nope"},
    };
    // The same service takes the rows one after another, so a refusal must leave it fit to judge
    // the next. The row's name is printed when a check fails.
    for (const Case& c : cases) {
        const HttpReply r = Http(net, api, c.method, c.path, c.token, c.body);
        QVERIFY2(r.status == c.status, c.name);
        QVERIFY2(r.body["error"].toString().contains(QString::fromUtf8(c.says)), c.name);
    }
    // Nothing of it reached the wall, and the service still serves.
    QCOMPARE(sim.Lines().size(), before);
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", token).status, 200);
    // The scheme's name is matched without regard to case.
    QNetworkRequest lower(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/walls").arg(api)));
    lower.setRawHeader("Authorization", "bEaReR " + token);
    // Built by hand here, because Http takes the token alone and writes the rest of the header
    // itself.
    QNetworkReply* reply = net.get(lower);
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, EventBoundMs));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();

    // The stream without a token is closed before it says anything.
    Stream denied(api, "");
    QVERIFY(QTest::qWaitFor([&] { return denied.closed; }, EventBoundMs));
    // The upgrade itself succeeds and the refusal follows as a close code, since an HTTP status is
    // out of reach once the connection is a WebSocket. Codes from 4000 up are free for
    // applications; 4401 is the one a stream also gets when its token is replaced.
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

    // Started directly and not with RunCli, which would wait for the end: this one has to be
    // killed halfway.
    QProcess first;
    first.start(QStringLiteral(NOVU_CLI_PATH), {"--lan", lan, "--size", "2x2", "--all", "status"});
    // Unit 1 has answered and three more units are still to be asked, at 150 ms each, so the
    // command is under way when the process is killed.
    QVERIFY(QTest::qWaitFor([&] { return sim.Output().contains("unit 1: status sent"); },
                            EventBoundMs));
    // kill() gives the CLI no chance to finish its command or say goodbye; the service learns of
    // it from the closed connection alone.
    first.kill();
    first.waitForFinished(EventBoundMs);
    // The service has noticed that the client is gone. What follows is therefore about a line set
    // free, not about one still shared.
    QVERIFY(service.WaitFor("left"));

    // The next client is served in full, and only its own command runs.
    const qsizetype mark = sim.Lines().size();
    QCOMPARE(RunCli({"--lan", lan, "--size", "2x2", "--unit", "2", "power", "on"}), 0);
    // Only lines after the mark count, so whatever the killed client had set going before cannot
    // satisfy the check.
    QVERIFY(QTest::qWaitFor([&] { return sim.LinesFrom(mark).contains("unit 2: power on"); },
                            EventBoundMs));
    // The service itself is still there.
    QCOMPARE(service.Process().state(), QProcess::Running);
}

void ServiceE2e::theWallsLinkLostAndBack() {
    // Held by pointer, because the test kills this simulator and later puts another in its place.
    auto sim = std::make_unique<WallSim>(QStringList{"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim->Started());
    // Kept for the second simulator: the service will look for the wall at this port and no other.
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
    // Even now the post is answered with 202. The refusal stands in the command's result, accepted
    // false, which comes as soon as the command is tried without a link.
    QCOMPARE(refused.status, 202);
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == refused.body["id"] &&
               e["result"].toObject()["accepted"] == false;
    }));

    // The wall comes back on the same port; the service finds it again.
    stream.events.clear();
    // The fixed port instead of 0 is the point: it has to be the address the service already
    // knows.
    sim =
        std::make_unique<WallSim>(QStringList{"--tcp", QString::number(simPort), "--size", "2x2"});
    QVERIFY(sim->Started());
    // The list was cleared above, so this can only be a new event and not the "connected" from the
    // start of the test.
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["link"] == "connected"; }));
    const HttpReply on = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                              R"({"command":"power","on":true,"units":[1]})");
    // The result naming unit 1 shows that commands reach the new simulator, not merely that a
    // connection was made.
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == on.body["id"] &&
               e["result"].toObject()["answered"].toArray() == QJsonArray{1};
    }));
}

void ServiceE2e::aSerialLineHeldByTheServiceIsSharedAndNamesIt() {
    // A pseudo-terminal stands in for the serial line, so the service opens it as it would a real
    // device. Where() gives its path under /dev.
    WallSim sim({"--pty", "--size", "2x2"});
    QVERIFY(sim.Started());
    const QString pty = sim.Where();
    QVERIFY(pty.startsWith("/dev/"));
    ServiceProcess service(QStringLiteral("[hall]\nserial = %1\nsize = 2x2\nretries = 3\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(pty));
    const int port = service.FramePort("hall");
    // Any state of the link will do here; what matters is that the service has opened the device
    // before the CLI tries to.
    QVERIFY2(service.WaitFor("link: "), qPrintable(service.Log()));

    // Straight to the line: refused, and told who holds it.
    QProcess direct;
    direct.start(QStringLiteral(NOVU_CLI_PATH), {"--serial", pty, "--size", "2x2", "status"});
    QVERIFY(direct.waitForFinished(EventBoundMs));
    // 3, not 1 or 2: scripts can tell a line they could not open from other ends. The text has to
    // name the process that holds it, so that the user knows where to look.
    QCOMPARE(direct.exitCode(), 3);
    const QString err = QString::fromUtf8(direct.readAllStandardError());
    QVERIFY2(err.contains(
                 QStringLiteral("in use by process %1 (novud)").arg(service.Process().processId())),
             qPrintable(err));

    // Through the service's frame port the same line works.
    QCOMPARE(RunCli({"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x2", "--all",
                     "power", "off"}),
             0);
    // The four units did switch, so the refusal above came from the line being held and not from a
    // line that does not work.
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
    // The stream has to be open before the reload, or the new wall's events could pass unheard.
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    QTcpSocket client;
    // Connected before the reload and used after it: had lobby been built anew, its frame port and
    // this connection would be gone.
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(client.waitForConnected(EventBoundMs));

    // A wall is added; lobby is the same and keeps its link and its client.
    service.Reload(lobby + QStringLiteral("[hall]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(hallSim.Port()));
    QVERIFY(service.WaitFor("walls read again"));
    // hall gets its own link, reported on the stream that was opened before hall existed.
    QVERIFY(stream.WaitFor(
        [](const QJsonObject& e) { return e["wall"] == "hall" && e["link"] == "connected"; }));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
    client.write(PowerFrame(true, 4));
    QVERIFY(QTest::qWaitFor([&] { return !Answers(got).isEmpty(); }, EventBoundMs));
    QVERIFY(QTest::qWaitFor([&] { return lobbySim.Lines().contains("unit 4: power on"); },
                            EventBoundMs));
    // Counted over the whole log: a wall that had been rebuilt would have logged its link a second
    // time.
    QCOMPARE(service.Log().count("[lobby] link: connected"), 1);
    QNetworkAccessManager net;
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", service.Token()).body["walls"].toArray().size(),
             2);

    // A file with a fault changes nothing.
    service.Reload(QStringLiteral("[lobby]\nsize = 2x2\n"));
    // The file names neither a lan address nor a serial line for lobby. The service says that it
    // keeps what it has.
    QVERIFY(service.WaitFor("the walls run on as they were"));
    // Still 2: hall stays as well, although the refused file does not mention it. A file is taken
    // whole or not at all.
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
    // Posts a command and returns its result. The post is answered before the command has run, so
    // the command's address is asked again until its state is "ended"; if that does not come in
    // time, the result lacks what the checks look for and they fail.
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
    // Without "set" the same command reads. The value written above must come back from the unit,
    // which shows that it was really stored there and not just acknowledged.
    const QJsonObject read = result(R"({"command":"picture","units":[2]})");
    const QJsonArray answers = read["answers"].toArray();
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers[0].toObject()["unit"].toInt(), 2);
    QCOMPARE(answers[0].toObject()["values"].toObject()["brightness"].toInt(), 42);
    // The row's other names are the same row, and its range's ends are taken.
    const QJsonObject edge =
        result(R"({"command":"picture","set":{"name":"video-contrast","value":0},"units":[2]})");
    // 0 is the lower end of the range; it has to be taken as a value, not as one that is missing.
    QCOMPARE(edge["answered"].toArray(), QJsonArray{2});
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
    // Matched by the id of the post; the same match finds the event again below, to read its
    // result.
    QVERIFY(stream.WaitFor([&](const QJsonObject& e) {
        return e["event"] == "commandEnded" && e["id"] == posted.body["id"];
    }));
    const QJsonObject result =
        stream
            .events[stream.IndexOf([&](const QJsonObject& e) {
                return e["event"] == "commandEnded" && e["id"] == posted.body["id"];
            })]["result"]
            .toObject();
    // All four units, although the only group names 1 and 2: the design covers the wall, and units
    // outside a group get the input given for the rest.
    QCOMPARE(result["answered"].toArray(), (QJsonArray{1, 2, 3, 4}));
    // The command's end says that the units answered; these lines say what they were set to. The
    // group is two units wide and one high, so they hold places 1 and 2 of a 2x1 picture.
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
    // The first design has already left a line with unit 1 on PC at place 1, so finding one proves
    // nothing. The last such line has to stand after unit 1's last switch to DVI, and unit 3's
    // line after that: DVI, first group, second group. If a later step undid the first group, the
    // order would be broken.
    const auto bothGroupsAfterPlay = [&] {
        const QStringList lines = sim.Lines();
        const qsizetype play = lines.lastIndexOf(QRegularExpression("unit 1: input DVI.*"));
        const qsizetype first = lines.lastIndexOf("unit 1: input PC, layout 2x1 pos 1");
        const qsizetype second = lines.lastIndexOf("unit 3: input VIDEO, layout 2x1 pos 1");
        return play >= 0 && first > play && second > first;
    };
    QVERIFY2(QTest::qWaitFor(bothGroupsAfterPlay, EventBoundMs),
             qPrintable(sim.Lines().join('\n')));
}

void ServiceE2e::aWallWithNoPeerDoesNotStopTheOther() {
    // A port with no listener, so that connecting to it fails.
    const int nobody = ClosedPort();
    QVERIFY(nobody != 0);
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // The wall without a peer comes first in the file, so it would be the one to hold up the other
    // if walls were started one after the other.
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
    // The list keeps the order of the file: attic is at 0 and lobby at 1.
    QCOMPARE(walls[0].toObject()["link"].toString(), "no peer");
    QCOMPARE(walls[1].toObject()["link"].toString(), "connected");
    const HttpReply on = Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                              R"({"command":"power","on":true,"units":[1]})");
    // Beyond the link's state, a command has to get through to lobby while attic is still without
    // a peer.
    QCOMPARE(on.status, 202);
    QVERIFY(
        QTest::qWaitFor([&] { return sim.Lines().contains("unit 1: power on"); }, EventBoundMs));
}

void ServiceE2e::aClientFrameDuringALongReadIsAnsweredWhileItRuns() {
    // Unit 3's silence keeps the service's read going for 8 s: ample
    // time for three frames and two requests, which take milliseconds.
    WallSim sim({"--tcp", "0", "--size", "4x3", "--silent", "3"});
    QVERIFY(sim.Started());
    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 4x3\n"
                                          "retries = 20\nframe-port = 127.0.0.1:0\n")
                               .arg(sim.Port()));
    const int api = service.ApiPort();
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    // Opened before the read is posted, so that its end is heard however long the rest of the test
    // takes.
    Stream stream(api, service.Token());
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    QNetworkAccessManager net;
    const HttpReply read = Http(net, api, "POST", "/api/v1/walls/lobby/commands", service.Token(),
                                R"({"command":"status","units":"all"})");
    QCOMPARE(read.status, 202);
    const QString id = read.body["id"].toString();
    // Well into the read: unit 3 is being asked again and again.
    QVERIFY(QTest::qWaitFor([&] { return sim.Output().count("unit 2: status sent") >= 1; },
                            EventBoundMs));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(client.waitForConnected(EventBoundMs));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
    // Three units in different places of the wall, none of them the silent one. got is emptied
    // each time, so the answer found belongs to the frame just sent.
    for (const int unit : {5, 9, 12}) {
        got.clear();
        client.write(InfoFrame(unit));
        QVERIFY(QTest::qWaitFor([&] { return !Answers(got).isEmpty(); }, EventBoundMs));
        // Exactly one answer: those to the service's own status read, which go over the same line,
        // must not reach this client.
        QCOMPARE(Answers(got).size(), 1);
        QCOMPARE(int(Answers(got)[0][3]), unit);
    }
    // Answered while the read still runs, and the wall says it is busy.
    QCOMPARE(Http(net, api, "GET", "/api/v1/commands/" + id, service.Token()).body["state"],
             QJsonValue("running"));
    const QJsonObject wall = Http(net, api, "GET", "/api/v1/walls/lobby", service.Token()).body;
    // The running command makes the wall busy but no longer counts as waiting, so the queue is 0
    // at the same time.
    QCOMPARE(wall["busy"].toBool(), true);
    QCOMPARE(wall["queue"].toInt(), 0);
    // The read itself goes on undisturbed: every answering unit is answered.
    QVERIFY(stream.WaitFor(
        [&](const QJsonObject& e) { return e["event"] == "commandEnded" && e["id"] == id; }));
    const QJsonObject result = stream
                                   .events[stream.IndexOf([&](const QJsonObject& e) {
                                       return e["event"] == "commandEnded" && e["id"] == id;
                                   })]["result"]
                                   .toObject();
    // 12 units less the silent one. The client's frames in between must neither use up a unit's
    // turn nor be taken for its answer.
    QCOMPARE(result["answered"].toArray().size(), 11);
    QCOMPARE(result["silent"].toArray(), QJsonArray{3});
}

void ServiceE2e::aFloodIsDroppedOldestFirstAndOthersAreStillAnswered() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // Fewer frames may wait than the default 8: the setting is the bound.
    ServiceProcess service(Walls(sim.Port()), {},
                           QStringLiteral("[limits]\nframe_client_frames = 3\n"));
    const int api = service.ApiPort();
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    QTcpSocket flood, other;
    flood.connectToHost(QHostAddress::LocalHost, quint16(port));
    other.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(flood.waitForConnected(EventBoundMs) && other.waitForConnected(EventBoundMs));
    // The other client waits for each answer before it asks again, as the
    // console does; it asks 10 times while the flood goes on.
    QByteArray got;
    int asked = 0;
    // The units go round 2, 3, 4, 2 and so on: never 1, which the flood uses, and never the same
    // twice running, so no frame is taken for a repeat of the one before.
    const auto ask = [&] {
        other.write(InfoFrame(2 + asked % 3));
        ++asked;
    };
    // Asks again once all earlier questions have been answered, and stops at ten. If an answer got
    // lost, the count would stand still and the check after the flood would fail.
    connect(&other, &QTcpSocket::readyRead, [&] {
        got += other.readAll();
        if (Answers(got).size() == asked && asked < 10) {
            ask();
        }
    });
    // The flood's answers are taken and thrown away, so that they do not pile up in this socket.
    connect(&flood, &QTcpSocket::readyRead, [&] { flood.readAll(); });
    const long before = ResidentKb(service.Process());
    QVERIFY(before > 0);

    // Frames to unit 1, each unlike the one before (no resends to join):
    // INFO and status in turn, as fast as the socket takes them.
    QByteArray burst;
    // Each round adds two frames of six bytes, so a burst is 1000 frames or 6000 bytes.
    for (int i = 0; i < 500; ++i) {
        burst += InfoFrame(1) + QByteArray::fromHex("0287020101") + QByteArray::fromHex("03");
    }
    ask();
    qint64 flooded = 0;
    // Goes on until the other client has its ten answers and at least 100 bursts are out, which is
    // 100,000 frames; so a quick client does not cut the flood short. The second bound, 4000
    // bursts, ends the loop if the answers do not come.
    while ((Answers(got).size() < 10 || flooded < 100 * burst.size()) &&
           flooded < 4000 * burst.size()) {
        // At most about four bursts wait in this socket, so the pressure is on the service and the
        // test's own memory stays small.
        if (flood.bytesToWrite() < 4 * burst.size()) {
            flood.write(burst);
            flooded += burst.size();
        }
        // Nothing is sent or received without this: the loop takes the place of the event loop,
        // and the handlers of both sockets run from here.
        QCoreApplication::processEvents();
    }
    // The other client's frames were all answered, each with its own unit.
    QVERIFY2(QTest::qWaitFor([&] { return Answers(got).size() == 10; }, EventBoundMs),
             qPrintable(got.toHex(' ') + "\n" + service.Log()));
    for (int k = 0; k < 10; ++k) {
        // The same sum as in ask, with k for the number of the question: the answers came in the
        // order of the questions, each from the unit that was asked.
        QCOMPARE(int(Answers(got)[k][3]), 2 + k % 3);
    }
    const long after = ResidentKb(service.Process());
    qInfo("novud resident %ld kB before, %ld kB after the flood", before, after);
    // Unbounded, this flood holds hundreds of thousands of frames; bounded, a few.
    QVERIFY2(after - before < 32 * 1024, qPrintable(QString::number(after - before)));
    QNetworkAccessManager net;
    const QJsonObject wall = Http(net, api, "GET", "/api/v1/walls/lobby", service.Token()).body;
    // Shows that the flood did go over the bound; without it, steady memory would prove nothing.
    QVERIFY(wall["framesDropped"].toInteger() > 0);
    QVERIFY(service.Log().contains("its oldest frames are dropped (3 may wait)"));
}

void ServiceE2e::aFullQueueSays429AndAReloadEndsEveryCommand() {
    // Every unit silent: each status read takes seconds, the rest wait.
    WallSim sim({"--tcp", "0", "--size", "2x2", "--silent", "1,2,3,4"});
    QVERIFY(sim.Started());
    // Forty retries for units that do not answer make the first command last long enough to fill
    // the queue behind it.
    const QString walls = QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\nretries = 40\n"
                                         "frame-port = 127.0.0.1:0\n")
                              .arg(sim.Port());
    // A queue of 16, so that it fills with 17 requests instead of 257.
    constexpr int Queue = 16;
    ServiceProcess service(walls, {}, QStringLiteral("[limits]\nwall_queue = %1\n").arg(Queue));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    Stream stream(api, service.Token());
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));
    QNetworkAccessManager net;
    const QByteArray body = R"({"command":"status","units":"all"})";
    QStringList ids;
    // One runs, Queue wait; the next is told to come back.
    for (int i = 0; i < Queue + 1; ++i) {
        // The first of the seventeen goes straight to the line and leaves the queue, so the other
        // sixteen fill it exactly and are all still accepted.
        const HttpReply r =
            Http(net, api, "POST", "/api/v1/walls/lobby/commands", service.Token(), body);
        QCOMPARE(r.status, 202);
        ids << r.body["id"].toString();
    }
    const QJsonObject wall = Http(net, api, "GET", "/api/v1/walls/lobby", service.Token()).body;
    QVERIFY2(wall["queue"].toInt() == Queue,
             qPrintable(
                 QJsonDocument(wall).toJson() +
                 QJsonDocument(
                     Http(net, api, "GET", "/api/v1/commands/" + ids.last(), service.Token()).body)
                     .toJson() +
                 service.Log()));
    QCOMPARE(wall["busy"].toBool(), true);
    // Posted by hand and not with Http, because the test needs the Retry-After header of the
    // answer.
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/walls/lobby/commands").arg(api)));
    request.setRawHeader("Authorization", "Bearer " + service.Token());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* full = net.post(request, body);
    QVERIFY(QTest::qWaitFor([full] { return full->isFinished(); }, EventBoundMs));
    QCOMPARE(full->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 429);
    // In whole seconds; 0 would tell the client to come back at once.
    QVERIFY(full->rawHeader("Retry-After").toInt() >= 1);
    full->deleteLater();

    // A changed delay rebuilds the wall: nothing of it may stay running.
    service.Reload(QString(walls).replace("retries = 40", "retries = 40\ndelay = 60"));
    QVERIFY(service.WaitFor("walls read again"));
    // Makes a matcher for one command. The id is copied into it, since the matcher is used after
    // this lambda has returned and must not refer to its argument.
    const auto endedReloaded = [&](const QString& id) {
        return [id](const QJsonObject& e) {
            return e["event"] == "commandEnded" && e["id"] == id &&
                   e["result"].toObject()["text"].toString().contains(
                       "ended: the wall was reloaded");
        };
    };
    // The first was running and the last was at the end of the queue, so the two ways for a reload
    // to end a command are both covered before the rest are counted.
    QVERIFY(stream.WaitFor(endedReloaded(ids.first())));
    QVERIFY(stream.WaitFor(endedReloaded(ids.last())));
    // Every result is kept (far fewer than the results the API keeps).
    int running = 0;
    int heard = 0;
    for (const QString& id : ids) {
        const HttpReply c = Http(net, api, "GET", "/api/v1/commands/" + id, service.Token());
        QCOMPARE(c.status, 200);
        running += c.body["state"] == "running" ? 1 : 0;
        heard +=
            c.body["result"].toObject()["text"].toString().contains("ended: the wall was reloaded")
                ? 1
                : 0;
    }
    // All seventeen say why they ended, and each can still be asked for: a client that lost its
    // stream can find out what became of its command.
    QCOMPARE(heard, int(ids.size()));
    QCOMPARE(running, 0);
    // The rebuilt wall takes commands again.
    QVERIFY(service.WaitFor("link: connected", service.Log().indexOf("walls read again")));
    // Nothing is carried over: the new wall starts with an empty queue.
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls/lobby", service.Token()).body["queue"].toInt(),
             0);
}

void ServiceE2e::wallsAreMatchedByNameAndAFileWithAClashIsRefused() {
    WallSim lobbySim({"--tcp", "0", "--size", "2x2"});
    WallSim hallSim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(lobbySim.Started() && hallSim.Started());
    const QString lobby = Walls(lobbySim.Port());
    const QString hall = QStringLiteral("[hall]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                        "frame-port = 127.0.0.1:0\n")
                             .arg(hallSim.Port());
    ServiceProcess service(lobby);
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("[lobby] link: connected"));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(client.waitForConnected(EventBoundMs));
    QByteArray got;
    connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll(); });
    // Asks one unit over the connection that was there before the first reload, and waits for that
    // unit's answer. It stands for "lobby's port and client are still alive" after each step.
    const auto answered = [&](int unit) {
        got.clear();
        client.write(InfoFrame(unit));
        return QTest::qWaitFor(
            [&] { return !Answers(got).isEmpty() && int(Answers(got)[0][3]) == unit; },
            EventBoundMs);
    };

    // A wall added above lobby, then removed again: lobby keeps its link,
    // its port and its client throughout.
    service.Reload(hall + lobby);
    // With hall above it lobby has moved to second place in the file. Were walls matched by
    // position, it would be taken for a changed wall here.
    QVERIFY(service.WaitFor("[hall] link: connected"));
    QVERIFY(answered(2));
    service.Reload(lobby);
    QVERIFY(service.WaitFor("[hall] removed"));
    QVERIFY(answered(3));
    // One link and one frame port in the whole log: neither was given up and made again in either
    // reload.
    QCOMPARE(service.Log().count("[lobby] link: connected"), 1);
    QCOMPARE(service.Log().count("[lobby] frame port 127.0.0.1:"), 1);

    // Two walls on one frame port, or on one serial device: the file is
    // refused whole and lobby runs on.
    QTcpServer probe;
    // Listens for a moment to learn a port that is free, and lets go of it. So the port is there
    // for the taking, and the clash is between the two walls of the file alone.
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const int taken = probe.serverPort();
    probe.close();
    const QString onTaken = QStringLiteral("127.0.0.1:%1\n").arg(taken);
    // The newline is part of what is replaced, so just the frame-port line matches and the lan
    // address keeps its port. replace works in place, hence the copies.
    const QString samePort = QString(lobby).replace("127.0.0.1:0\n", onTaken) +
                             QString(hall).replace("127.0.0.1:0\n", onTaken);
    const QString sameDevice =
        lobby +
        QStringLiteral("[a]\nserial = /dev/null-novu\nsize = 1x1\nframe-port = 127.0.0.1:0\n"
                       "[b]\nserial = /dev/null-novu\nsize = 1x1\nframe-port = 127.0.0.1:0\n");
    for (const QString& file : {samePort, sameDevice}) {
        // Both files lead to the same message. Searching from the log's present end makes each
        // round find its own and not the one before.
        const qsizetype mark = service.Log().size();
        service.Reload(file);
        QVERIFY(service.WaitFor("the walls run on as they were", mark));
        QVERIFY(service.Log().indexOf("is not taken: the walls ", mark) >= 0);
        QVERIFY(answered(4));
    }
    // Checked again at the end: the refused files did not touch lobby's link either.
    QCOMPARE(service.Log().count("[lobby] link: connected"), 1);
}

void ServiceE2e::twoClientsAndTheTimerShareTheLine() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port(), PowerOnNow()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    // Each client asks again as soon as it has its answer, until the timer's
    // command has ended.
    struct Client {
        QTcpSocket socket;
        QByteArray got;
        int unit = 0;
        int asked = 0;
    };
    Client a, b;
    a.unit = 1;
    b.unit = 4;
    // Units 1 and 4, one for each client, so that an answer given to the wrong one shows at once.
    for (Client* c : {&a, &b}) {
        c->socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(c->socket.waitForConnected(EventBoundMs));
        // c is captured by value: it is the loop's variable and is gone when the handler runs,
        // while the Client it points to lives to the end of the test.
        connect(&c->socket, &QTcpSocket::readyRead, [&, c] {
            c->got += c->socket.readAll();
            // One question at a time, and the next only when all have been answered. "timer: ON: "
            // in the log is the timer's result line, and with it the clients stop asking.
            if (Answers(c->got).size() == c->asked && !service.Log().contains("timer: ON: ")) {
                // INFO and status in turn: never a resend of the last frame.
                c->socket.write(c->asked % 2 == 0 ? InfoFrame(c->unit)
                                                  : QByteArray::fromHex("028702") + char(c->unit) +
                                                        QByteArray::fromHex("0103"));
                ++c->asked;
            }
        });
        // The count is set after the write, which is fine because the handler cannot run before
        // the test waits again. The first frame is INFO, so at asked = 1 the next is a status
        // read, then INFO again.
        c->socket.write(InfoFrame(c->unit));
        c->asked = 1;
    }
    QVERIFY2(service.WaitFor("timer: ON: 4 of 4 answered"), qPrintable(service.Log()));
    for (Client* c : {&a, &b}) {
        // The last question may still be on its way when the timer's command ends; this waits for
        // its answer before they are compared.
        QVERIFY(QTest::qWaitFor([&] { return Answers(c->got).size() == c->asked; }, EventBoundMs));
        // More than three questions each, so the clients really were asking while the timer's
        // command went over the line.
        QVERIFY(c->asked > 3);
        for (const QByteArray& answer : Answers(c->got)) {
            QCOMPARE(int(answer[3]), c->unit);
        }
    }
    QVERIFY(QTest::qWaitFor([&] { return Applied(sim, "power on") == 4; }, EventBoundMs));
}

void ServiceE2e::aStreamThatFallsBehindHearsWhatItMissedThenIsCut() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // A small budget fills soon, and a stream that stays behind is cut in
    // two seconds, not ten: the same rules as the defaults, reached sooner.
    // One stream at a time.
    ServiceProcess service(Walls(sim.Port()), {},
                           QStringLiteral("[limits]\nstream_budget_bytes = 16384\n"
                                          "stream_behind_ms = 2000\nstreams = 1\n"));
    const int api = service.ApiPort();
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));

    // A stream client that reads nothing while it pleases: Qt stops taking
    // bytes from the kernel once its small buffer is full.
    QTcpSocket ws;
    // QWebSocket would read whatever comes, so the stream is opened by hand on a plain socket
    // whose reading the test can stop.
    ws.setReadBufferSize(4096);
    // A small kernel buffer too, so that the service's queue fills soon.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    // Set before connecting, so that the connection offers the service a small window from its
    // first packet.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    QVERIFY(ws.setSocketDescriptor(fd, QAbstractSocket::UnconnectedState));
    QByteArray got;
    bool reading = false;
    bool cut = false;
    // While reading is false the bytes stay where they are, fill Qt's buffer and then the
    // kernel's, and so hold up the service.
    connect(&ws, &QTcpSocket::readyRead, [&] {
        if (reading) {
            got += ws.readAll();
        }
    });
    connect(&ws, &QTcpSocket::disconnected, [&] { cut = true; });
    ws.connectToHost(QHostAddress::LocalHost, quint16(api));
    QVERIFY(ws.waitForConnected(EventBoundMs));
    const QByteArray upgrade =
        "GET /api/v1/events?traffic=1 HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
        "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
        service.Token() + "\r\n\r\n";
    ws.write(upgrade);
    // Bytes to read mean that the upgrade has been answered, so the one stream allowed is taken
    // before the second asks.
    QVERIFY(QTest::qWaitFor([&] { return ws.bytesAvailable() > 0; }, EventBoundMs));
    // A second stream is one too many: it is told to try again later, with
    // a close frame (unmasked, from the server) of code 1013. Read raw:
    // Qt's own client takes 1013 for a protocol error.
    QTcpSocket second;
    QByteArray secondGot;
    connect(&second, &QTcpSocket::readyRead, [&] { secondGot += second.readAll(); });
    second.connectToHost(QHostAddress::LocalHost, quint16(api));
    QVERIFY(second.waitForConnected(EventBoundMs));
    second.write(upgrade);
    // A close frame carries its code in two bytes, high one first, and then the reason as text: 03
    // f5 is 3 * 256 + 245 = 1013.
    const QByteArray tryLater = QByteArray::fromHex("03f5") + "too many streams";
    QVERIFY2(QTest::qWaitFor([&] { return secondGot.contains(tryLater); }, EventBoundMs),
             qPrintable(secondGot.toHex(' ')));
    // The upgrade is accepted first and the close follows over the WebSocket, as for a stream
    // without a token.
    QVERIFY(secondGot.contains("101 Switching Protocols"));

    // Several clients, each with as many frames in flight as the frame port
    // keeps waiting for one: enough traffic to outrun the stream soon.
    std::vector<std::unique_ptr<Babbler>> babblers;
    // 8 clients with 8 frames each keep up to 64 in flight. They go on until the test ends, since
    // the second half needs the line busy as well. They are held by pointer because their handlers
    // capture this.
    for (int i = 0; i < 8; ++i) {
        babblers.push_back(std::make_unique<Babbler>(port));
    }
    QVERIFY2(service.WaitFor("falls behind: traffic lines dropped"), qPrintable(service.Log()));
    // Once it reads again it is told how many lines it missed.
    ws.setReadBufferSize(0);
    const int large = 200 * 1024;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &large, sizeof large);
    reading = true;
    // What is already in Qt's buffer gives no new readyRead, so it has to be fetched here once;
    // after that the handler goes on.
    got += ws.readAll();
    // The notice is a text message of its own, unmasked from the server.
    const QRegularExpression notice(QStringLiteral("\\{\"dropped\":(\\d+)\\}"));
    // Searches all that was received, frame headers included; Latin-1 turns each byte into one
    // character, so those cannot upset the match. {"dropped":57} gives 57, and as long as there is
    // no notice the captured text is empty and the result 0.
    const auto dropped = [&] {
        return notice.match(QString::fromLatin1(got)).captured(1).toLongLong();
    };
    QVERIFY(QTest::qWaitFor([&] { return dropped() > 0; }, EventBoundMs));

    // A stream that stops reading for good is cut off.
    reading = false;
    ws.setReadBufferSize(4096);
    // The traffic goes on while nothing is read, so the stream falls behind again and this time
    // stays there for the two seconds allowed.
    QVERIFY2(service.WaitFor("closed: too far behind"), qPrintable(service.Log()));
    // What was still queued is not delivered: the connection is reset.
    ws.setReadBufferSize(0);
    reading = true;
    got += ws.readAll();
    // Qt stops watching a socket for input while its buffer is full, so the test had to read again
    // above to learn that the connection has ended.
    QVERIFY(QTest::qWaitFor([&] { return cut; }, EventBoundMs));
    // Cutting a stream off is the end of that connection alone; the service runs on.
    QCOMPARE(service.Process().state(), QProcess::Running);
}

void ServiceE2e::aTokenRotatedWithAHangupReplacesTheOldOne() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray old = service.Token();
    QNetworkAccessManager net;
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", old).status, 200);
    // Opened with the old token and left open, to see what becomes of streams when their token is
    // replaced.
    Stream stream(api, old);
    QVERIFY(stream.WaitFor([](const QJsonObject& e) { return e["event"] == "link"; }));

    const QByteArray fresh = "fedcba9876543210fedcba9876543210";
    QFile file(service.TokenDir() + "/api.token");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(fresh + "\n");
    file.close();
    // Taken after the file is written and before the hangup, so that the line waited for is the
    // answer to this signal.
    const qsizetype mark = service.Log().size();
    service.Hangup();
    QVERIFY(service.WaitFor("API tokens read again", mark));
    // Both ways round: the old token is refused from now on and the new one is taken, without a
    // restart.
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", old).status, 401);
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", fresh).status, 200);
    // The stream opened with the old token ends with it.
    QVERIFY(QTest::qWaitFor([&] { return stream.closed; }, EventBoundMs));
    QCOMPARE(stream.closeCode, 4401);

    // A token file that holds no usable token leaves the one in use.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(300, 'a'));
    file.close();
    const qsizetype again = service.Log().size();
    service.Hangup();
    QVERIFY(service.WaitFor("the API keeps the tokens it had", again));
    // The token from the first hangup, no longer in the file, is still the valid one: a bad file
    // does not lock the API's users out.
    QCOMPARE(Http(net, api, "GET", "/api/v1/walls", fresh).status, 200);
}

void ServiceE2e::aTokenFolderOthersMayWriteStopsTheStart() {
    QTemporaryDir dir;
    const QString tokens = dir.filePath("tokens");
    QVERIFY(QDir().mkdir(tokens));
    // The value is hexadecimal, as Qt's flags are: a digit each for owner, user, group and others,
    // with 7 for read, write and enter. The last digit is the one that matters here.
    QVERIFY(QFile::setPermissions(tokens, QFileDevice::Permissions(0x7777)));
    QFile walls(dir.filePath("walls.ini"));
    QVERIFY(walls.open(QIODevice::WriteOnly));
    walls.write("[lobby]\nlan = 127.0.0.1:9\nsize = 2x2\nframe-port = 127.0.0.1:0\n");
    walls.close();
    QProcess novud;
    // Started directly, because ending at once is what is expected of it here.
    novud.start(QStringLiteral(NOVUD_PATH),
                {"--walls", walls.fileName(), "--token-dir", tokens, "--api", "127.0.0.1:0"});
    QVERIFY(novud.waitForFinished(EventBoundMs));
    QCOMPARE(novud.exitCode(), 1);
    const QString err = QString::fromUtf8(novud.readAllStandardError());
    // The message has to name the folder and say what is wrong with it, as this is all an
    // administrator sees of a service that does not start.
    QVERIFY2(err.contains(tokens) && err.contains("written by others"), qPrintable(err));
    // The check comes before the token is made: no token may be written where others could have
    // put their own.
    QVERIFY(!QFile::exists(tokens + "/api.token"));
}

void ServiceE2e::theFramePortLetsInOnlyTheUsersItShould() {
    // Only root can start a process as another user. A skipped test is reported as such and not as
    // passed.
    if (geteuid() != 0) {
        QSKIP("a client of another user needs root to start it");
    }
    // novu-cli run as nobody (user 65534, whose group is nogroup).
    struct Case {
        const char* name;
        QString keys;
        bool admitted;
    };
    // Without a key, another user is refused. frame-group lets in members of the group named,
    // which root's is not for this user and nogroup is; frame-users = everyone asks no further.
    const QList<Case> cases{
        {"another user is refused", "", false},
        {"a group the user is not in", "frame-group = root\n", false},
        {"the user's group", "frame-group = nogroup\n", true},
        {"everyone", "frame-users = everyone\n", true},
    };
    for (const Case& c : cases) {
        WallSim sim({"--tcp", "0", "--size", "2x2"});
        QVERIFY(sim.Started());
        ServiceProcess service(Walls(sim.Port(), c.keys));
        const int port = service.FramePort("lobby");
        QVERIFY(service.WaitFor("link: connected"));
        QProcess cli;
        // setpriv changes user and group and then runs the CLI. --clear-groups drops the groups
        // inherited from root; without it the row with frame-group = root could be let in by one
        // of them.
        cli.start(QStringLiteral("setpriv"),
                  {"--reuid=65534", "--regid=65534", "--clear-groups", NOVU_CLI_PATH, "--lan",
                   QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x2", "--unit", "1",
                   "--retries", "1", "power", "on"});
        QVERIFY(cli.waitForFinished(EventBoundMs));
        // The exit code has to be 0 in exactly the admitted cases.
        QVERIFY2((cli.exitCode() == 0) == c.admitted, c.name);
        if (c.admitted) {
            QVERIFY2(QTest::qWaitFor([&] { return sim.Lines().contains("unit 1: power on"); },
                                     EventBoundMs),
                     c.name);
            QVERIFY2(!service.Log().contains("refused"), c.name);
        } else {
            // The refusal is logged with the peer's address and user, so that an administrator can
            // see whom to let in; and the wall must not have heard the frame.
            QVERIFY2(service.WaitFor("frame port: refused 127.0.0.1:"), c.name);
            QVERIFY2(service.Log().contains("of user 65534"), c.name);
            QVERIFY2(!sim.Lines().contains("unit 1: power on"), c.name);
        }
    }
    // The service's own user is let in without any key.
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));
    QCOMPARE(RunCli({"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x2", "--unit",
                     "1", "power", "on"}),
             0);
}

void ServiceE2e::aCommandIsQueuedThenRunningAndEitherCanBeCancelled() {
    // Slow answers, so that the first command is surely on the line while
    // the second waits.
    WallSim sim({"--tcp", "0", "--size", "2x2", "--delay", "300"});
    QVERIFY(sim.Started());
    // Declared outside the block, as it is needed again after the first service has ended with it;
    // the simulator stays up for both.
    QString firstId;
    {
        ServiceProcess service(Walls(sim.Port()));
        const int api = service.ApiPort();
        QVERIFY(service.WaitFor("link: connected"));
        const QByteArray token = service.Token();
        QNetworkAccessManager net;
        // A status read of the whole wall: four answers at 300 ms each, so a command lasts more
        // than a second once it runs.
        const auto post = [&] {
            return Http(net, api, "POST", "/api/v1/walls/lobby/commands", token,
                        R"({"command":"status","units":"all"})")
                .body["id"]
                .toString();
        };
        const auto state = [&](const QString& id) {
            return Http(net, api, "GET", "/api/v1/commands/" + id, token).body["state"].toString();
        };
        firstId = post();
        const QString second = post();
        QVERIFY(QTest::qWaitFor([&] { return state(firstId) == "running"; }, EventBoundMs));
        // The wall runs one command at a time, so the second has to wait while the first is on the
        // line.
        QCOMPARE(state(second), QStringLiteral("queued"));

        // The waiting one first, while the other still holds the line. It has not begun, so its
        // result is a refusal with the reason "cancelled".
        const HttpReply waiting = Http(net, api, "DELETE", "/api/v1/commands/" + second, token);
        QCOMPARE(waiting.status, 200);
        QCOMPARE(waiting.body["state"].toString(), QStringLiteral("cancelled"));
        QCOMPARE(waiting.body["result"].toObject()["refusal"].toString(),
                 QStringLiteral("cancelled"));
        const HttpReply running = Http(net, api, "DELETE", "/api/v1/commands/" + firstId, token);
        QCOMPARE(running.status, 200);
        QCOMPARE(running.body["state"].toString(), QStringLiteral("cancelled"));
        // A command that was running has a real result: the units it did not get to are listed, so
        // the caller knows which part of the wall is left as it was.
        QVERIFY(!running.body["result"].toObject()["notReached"].toArray().isEmpty());
        // It has ended, so there is nothing left to cancel: 409, where an id nobody was given gets
        // 404.
        QCOMPARE(Http(net, api, "DELETE", "/api/v1/commands/" + firstId, token).status, 409);
        // The line is free again for the next one.
        const QString third = post();
        // A command running to its end shows that the cancelled ones have left neither the line
        // nor the queue occupied.
        QVERIFY(QTest::qWaitFor([&] { return state(third) == "ended"; }, EventBoundMs));
    }
    // A service started again never hands out an ID it gave before.
    ServiceProcess again(Walls(sim.Port()));
    const int api = again.ApiPort();
    QVERIFY(again.WaitFor("link: connected"));
    QNetworkAccessManager net;
    const HttpReply posted = Http(net, api, "POST", "/api/v1/walls/lobby/commands", again.Token(),
                                  R"({"command":"power","on":true,"units":[1]})");
    QCOMPARE(posted.status, 202);
    QVERIFY(!posted.body["id"].toString().isEmpty());
    QVERIFY(posted.body["id"].toString() != firstId);
    // Results do not outlive the service. As the id is not given out again either, a client asking
    // for an old one hears that it is unknown and is not shown another command's result.
    QCOMPARE(Http(net, api, "GET", "/api/v1/commands/" + firstId, again.Token()).status, 404);
}

void ServiceE2e::everyRouteAnswersOnlyWhatTheApiDescriptionSays() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port()));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    const QByteArray admin = service.Token("admin");
    QNetworkAccessManager net;
    // A real command, so that the routes with {id} have something to find.
    const QString id =
        Http(net, api, "POST", "/api/v1/walls/lobby/commands", admin, R"({"command":"status"})")
            .body["id"]
            .toString();
    const QList<OpenApiOperation> operations = OpenApiOperations(QStringLiteral(NOVU_OPENAPI_FILE));
    // Guards the loop below: with an empty or half-read description it would check little and
    // still pass.
    QVERIFY(operations.size() >= 8);
    // The methods described for each path, to be compared with what the service says it allows.
    QMap<QString, QStringList> methodsOf;
    for (const OpenApiOperation& op : operations) {
        methodsOf[op.path] << op.method;
    }
    const auto ask = [&](const QByteArray& method, const QString& path, const QByteArray& token,
                         const QByteArray& body) {
        return Http(net, api, method, path, token, body);
    };
    for (const OpenApiOperation& op : operations) {
        QString path = op.path;
        path.replace(QStringLiteral("{wall}"), QStringLiteral("lobby"));
        // DELETE gets an id that does not exist, so the real command is left alone for the other
        // routes, whatever their order. Its 404 has to be described like every other status.
        path.replace(QStringLiteral("{id}"), op.method == "DELETE" ? QStringLiteral("nope") : id);
        // The body follows from the path's end: raw bytes, a command, or nothing for the rest.
        const QByteArray body = path.endsWith("/raw")        ? R"({"bytes":"02 40 02 01 01 03"})"
                                : path.endsWith("/commands") ? R"({"command":"status"})"
                                                             : "";
        const QByteArray name = (op.method + " " + op.path).toUtf8();
        const HttpReply good = ask(op.method.toUtf8(), path, admin, body);
        // Which of the described statuses comes is left open; one that is not described fails.
        // This is how the description is kept true to the service.
        QVERIFY2(op.statuses.contains(good.status),
                 name + " answered " + QByteArray::number(good.status));
        // "error" in the body goes with a status from 400 up and with no other, so a client can
        // rely on either sign.
        QVERIFY2(good.body.contains("error") == (good.status >= 400), name);
        // Only the health probe is open; it answers without a token as with one.
        const HttpReply none = ask(op.method.toUtf8(), path, {}, body);
        if (op.path == QStringLiteral("/healthz")) {
            QCOMPARE(none.status, good.status);
        } else {
            QCOMPARE(none.status, 401);
            QVERIFY2(op.statuses.contains(401) && none.body.contains("error"), name);
        }
        // A method the path does not take: 405, as described, naming the
        // methods it does take.
        const HttpReply wrong = ask("PATCH", path, admin, body);
        QCOMPARE(wrong.status, 405);
        QVERIFY2(op.statuses.contains(405) && wrong.body.contains("error"), name);
        // The Allow header is a list such as "GET, POST". Its order means nothing, so both sides
        // are sorted before they are compared.
        QStringList allowed = QString::fromUtf8(wrong.allow).split(QStringLiteral(", "));
        allowed.sort();
        QStringList documented = methodsOf[op.path];
        documented.sort();
        QCOMPARE(allowed, documented);
    }
    // Beyond the described paths there is nothing, and that is JSON too.
    const HttpReply nothing = ask("GET", QStringLiteral("/api/v2/walls"), admin, {});
    QCOMPARE(nothing.status, 404);
    QVERIFY(nothing.body.contains("error"));
}

QTEST_MAIN(ServiceE2e)
#include "test_service_e2e.moc"
