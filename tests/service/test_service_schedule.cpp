// What the API makes of a wall's power timer and what it says of the wall's
// groups, against novud and the wall simulator with a real HTTP client: the
// times changed where the wall file allows it and by the timer control's
// rules, fired by the running wall, kept across a restart until the file's
// author changes them; and the groups a design made, whether through the
// API or by a client of the frame port.
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;

namespace {

// A power-on entry waits at most for its minute to come round.
constexpr int MinuteBoundMs = 70000;

QString Walls(int port, const QString& lobbyTimes) {
    return QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 3x2\nframe-port = 127.0.0.1:0\n"
                          "timer-changes = api\n%2"
                          "[attic]\nlan = 127.0.0.1:%1\nsize = 1x1\nframe-port = 127.0.0.1:0\n"
                          "power-on = 06:00\n")
        .arg(port)
        .arg(lobbyTimes);
}

const QString FileTimes = QStringLiteral("power-on = 03:17\npower-off = 23:59\n");

QJsonObject Schedule(QNetworkAccessManager& net, int api, const QByteArray& token) {
    return Http(net, api, "GET", QStringLiteral("/api/v1/walls/lobby"), token)
        .body["schedule"]
        .toObject();
}

QByteArray TokenIn(const QString& folder) {
    QFile f(folder + "/api.token");
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

QJsonObject Times(const QStringList& on, const QStringList& off, const QString& mode) {
    return {{"powerOn", QJsonArray::fromStringList(on)},
            {"powerOff", QJsonArray::fromStringList(off)},
            {"mode", mode}};
}

QByteArray Body(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Stream {
    QWebSocket socket;
    QList<QJsonObject> events;
    Stream(int port, const QByteArray& token) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
            events << QJsonDocument::fromJson(t.toUtf8()).object();
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + token);
        socket.open(request);
    }
    // The first event of that name after from (that has a field of that
    // value, when given), or an empty object.
    QJsonObject Next(const QString& name, qsizetype from = 0, const QString& field = {},
                     const QJsonValue& value = {}) {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < events.size(); ++i) {
                    if (events[i]["event"] == name &&
                        (field.isEmpty() || events[i][field] == value)) {
                        found = events[i];
                        return true;
                    }
                }
                return false;
            },
            EventBoundMs);
        return found;
    }
};

} // namespace

class ServiceSchedule : public QObject {
    Q_OBJECT
  private slots:
    void refusedByTheTimerControlsRulesAndWhereTheFileKeepsThem();
    void aChangeRunsAtOnceAndOutlivesARestartUntilTheFileChanges();
    void groupsMadeThroughTheApiAndTheFramePortAreReported();
};

void ServiceSchedule::refusedByTheTimerControlsRulesAndWhereTheFileKeepsThem() {
    WallSim sim({"--tcp", "0", "--size", "3x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port(), FileTimes));
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("[lobby] link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    const QJsonObject fromFile = Schedule(net, api, token);
    QCOMPARE(fromFile, (QJsonObject{{"powerOn", QJsonArray{"03:17"}},
                                    {"powerOff", QJsonArray{"23:59"}},
                                    {"mode", "once"},
                                    {"from", "file"},
                                    {"changeable", true}}));

    QStringList eleven;
    for (int m = 1; m <= 11; ++m) {
        eleven << QStringLiteral("08:%1").arg(m, 2, 10, QLatin1Char('0'));
    }
    const struct {
        const char* what;
        QString wall;
        QByteArray body;
        int status;
        const char* error;
    } refused[] = {
        {"eleven times", "lobby", Body(Times(eleven, {}, "daily")), 400,
         "powerOn: takes at most 10 times"},
        {"a time twice", "lobby", Body(Times({}, {"22:00", "21:00", "22:00"}, "once")), 400,
         "powerOff: gives 22:00 twice"},
        {"no leading zero", "lobby", Body(Times({"7:30"}, {}, "once")), 400,
         "powerOn: takes times of day HH:MM"},
        {"no such hour", "lobby", Body(Times({}, {"24:00"}, "once")), 400, "not '24:00'"},
        {"a number for a time", "lobby", R"({"powerOn":[730],"powerOff":[],"mode":"once"})", 400,
         "powerOn: expected a list"},
        {"a list missing", "lobby", R"({"powerOn":[],"mode":"once"})", 400,
         "powerOff: expected a list"},
        {"no such mode", "lobby", Body(Times({}, {}, "weekly")), 400, "mode:"},
        {"an unknown field", "lobby", R"({"powerOn":[],"powerOff":[],"mode":"once","x":1})", 400,
         "unknown field 'x'"},
        {"not JSON", "lobby", "{", 400, "not JSON"},
        {"a wall whose file keeps its times", "attic", Body(Times({"07:00"}, {}, "once")), 403,
         "timer-changes = api"},
        {"no such wall", "cellar", Body(Times({}, {}, "once")), 404, "no wall cellar"},
    };
    for (const auto& r : refused) {
        const HttpReply reply =
            Http(net, api, "PUT", "/api/v1/walls/" + r.wall + "/schedule", token, r.body);
        QVERIFY2(reply.status == r.status,
                 qPrintable(QStringLiteral("%1: %2").arg(r.what).arg(reply.status)));
        QVERIFY2(reply.body["error"].toString().contains(QLatin1String(r.error)),
                 qPrintable(QString(r.what) + ": " + reply.body["error"].toString()));
    }
    QCOMPARE(Schedule(net, api, token), fromFile);
    QVERIFY(!QFile::exists(service.TokenDir() + "/schedules.ini"));
    // The same time in both lists is the timer control's to take.
    const HttpReply both = Http(net, api, "PUT", QStringLiteral("/api/v1/walls/lobby/schedule"),
                                token, Body(Times({"07:30"}, {"07:30"}, "daily")));
    QCOMPARE(both.status, 200);
    QCOMPARE(both.body["schedule"].toObject()["from"], QStringLiteral("api"));
    QCOMPARE(both.body["timer"], QStringLiteral("Running, next: ON 07:30 daily"));
}

void ServiceSchedule::aChangeRunsAtOnceAndOutlivesARestartUntilTheFileChanges() {
    WallSim sim({"--tcp", "0", "--size", "3x2"});
    QVERIFY(sim.Started());
    QTemporaryDir state;
    const QStringList stateDir{QStringLiteral("--token-dir"), state.path()};
    // This minute and the next: one of them is still to come whenever the
    // request arrives.
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList soon{now.toString(QStringLiteral("HH:mm")),
                           now.addSecs(60).toString(QStringLiteral("HH:mm"))};
    const QJsonObject changed = Times(soon, {"23:58"}, "daily");
    QNetworkAccessManager net;
    {
        ServiceProcess service(Walls(sim.Port(), FileTimes), stateDir);
        const int api = service.ApiPort();
        QVERIFY(service.WaitFor("[lobby] link: connected"));
        const QByteArray token = TokenIn(state.path());
        Stream stream(api, token);
        QVERIFY(QTest::qWaitFor([&] { return !stream.events.isEmpty(); }, EventBoundMs));
        const qsizetype mark = stream.events.size();
        const HttpReply put = Http(net, api, "PUT", QStringLiteral("/api/v1/walls/lobby/schedule"),
                                   token, Body(changed));
        QCOMPARE(put.status, 200);
        // Everyone on the stream hears of it.
        const QJsonObject event = stream.Next(QStringLiteral("schedule"), mark);
        QCOMPARE(event["wall"], QStringLiteral("lobby"));
        QCOMPARE(event["schedule"].toObject()["powerOn"].toArray(),
                 QJsonArray::fromStringList(soon));
        // The running wall's timer has the new times: its minute switches
        // the units on.
        QVERIFY2(
            QTest::qWaitFor([&] { return sim.UnitsWith(QStringLiteral("power on")).size() >= 6; },
                            MinuteBoundMs),
            qPrintable(service.Log()));
        QVERIFY(service.Log().contains("[lobby] timer: power ON fires"));
    }
    {
        // A restart: the kept times, not the file's.
        ServiceProcess service(Walls(sim.Port(), FileTimes), stateDir);
        const int api = service.ApiPort();
        QVERIFY(service.WaitFor("[lobby] link: connected"));
        QJsonObject kept = changed;
        kept["from"] = QStringLiteral("api");
        kept["changeable"] = true;
        QCOMPARE(Schedule(net, api, TokenIn(state.path())), kept);
        QVERIFY(service.Log().contains("[lobby] power times as changed through the API"));
    }
    {
        // The file's author changes the times: the file's hold, the kept ones go.
        ServiceProcess service(Walls(sim.Port(), QStringLiteral("power-on = 04:00\n")), stateDir);
        const int api = service.ApiPort();
        QVERIFY(service.WaitFor("[lobby] link: connected"));
        const QJsonObject times = Schedule(net, api, TokenIn(state.path()));
        QCOMPARE(times["powerOn"].toArray(), QJsonArray{"04:00"});
        QCOMPARE(times["from"], QStringLiteral("file"));
        QVERIFY(service.Log().contains("the wall file's power times changed since"));
        QFile kept(state.path() + "/schedules.ini");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(!kept.readAll().contains("[lobby]"));
    }
}

void ServiceSchedule::groupsMadeThroughTheApiAndTheFramePortAreReported() {
    WallSim sim({"--tcp", "0", "--size", "3x2", "--silent", "5"});
    QVERIFY(sim.Started());
    ServiceProcess service(Walls(sim.Port(), {}));
    const int api = service.ApiPort();
    const int framePort = service.FramePort(QStringLiteral("lobby"));
    QVERIFY(service.WaitFor("[lobby] link: connected"));
    const QByteArray token = service.Token();
    QNetworkAccessManager net;
    Stream stream(api, token);
    const auto groups = [&] {
        return Http(net, api, "GET", QStringLiteral("/api/v1/walls/lobby"), token)
            .body["groups"]
            .toArray();
    };
    QCOMPARE(groups(), QJsonArray());

    // Through the API: the 2 x 2 group from unit 1, whose unit 5 stays silent.
    const HttpReply design =
        Http(net, api, "POST", QStringLiteral("/api/v1/walls/lobby/commands"), token,
             R"({"command":"design","input":"dvi","groups":[{"first":1,"last":5,"input":"pc"}]})");
    QCOMPARE(design.status, 202);
    const QJsonArray viaApi{
        QJsonObject{{"first", 1}, {"last", 5}, {"input", "pc"}, {"answered", QJsonArray{1, 2, 4}}}};
    QVERIFY2(QTest::qWaitFor([&] { return groups() == viaApi; }, EventBoundMs),
             qPrintable(QJsonDocument(groups()).toJson()));
    QVERIFY(!stream.Next(QStringLiteral("design"), 0, QStringLiteral("groups"), viaApi).isEmpty());

    // A client of the frame port (the console, a script) lays out 3..6 on
    // VIDEO with frames of its own.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(framePort));
    QVERIFY(client.waitForConnected(EventBoundMs));
    const qsizetype mark = stream.events.size();
    client.write(QByteArray::fromHex("02E2040301120103"));
    QVERIFY(QTest::qWaitFor([&] { return client.bytesAvailable() > 0; }, EventBoundMs));
    client.write(QByteArray::fromHex("02E2040601120203"));
    const QJsonObject column{
        {"first", 3}, {"last", 6}, {"input", "video"}, {"answered", QJsonArray{3, 6}}};
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return groups() == QJsonArray{viaApi[0], column};
                 },
                 EventBoundMs),
             qPrintable(QJsonDocument(groups()).toJson()));
    QVERIFY(!stream
                 .Next(QStringLiteral("design"), mark, QStringLiteral("groups"),
                       QJsonArray{viaApi[0], column})
                 .isEmpty());
    // The units the client laid out show its input too.
    const QJsonArray units =
        Http(net, api, "GET", QStringLiteral("/api/v1/walls/lobby/units"), token)
            .body["units"]
            .toArray();
    QCOMPARE(units[5].toObject()["input"], QStringLiteral("video"));

    // A unit of the first group taken out on its own breaks that group.
    client.write(QByteArray::fromHex("02DD040201110103"));
    QVERIFY2(QTest::qWaitFor([&] { return groups() == QJsonArray{column}; }, EventBoundMs),
             qPrintable(QJsonDocument(groups()).toJson()));
}

QTEST_GUILESS_MAIN(ServiceSchedule)
#include "test_service_schedule.moc"
