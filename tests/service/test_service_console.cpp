// The console itself through novud's frame port, and novu-cli through the
// same port after it, on one simulated wall: each gets its own answers (the
// console marks no unit silent, the CLI exits 0) and every frame reaches the
// wall whole. And the console through the port while the service runs a
// long command of its own sees exactly what it sees straight at the wall.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "../ui/test_main_support.h"
#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu;
using namespace novu::test;

namespace {

// The console of an x by y wall, connected over LAN to port on loopback.
void Connect(Console& c, int x, int y, int port) {
    c.window->show();
    c.Find<QLineEdit>("editX")->setText(QString::number(x));
    c.Find<QLineEdit>("editY")->setText(QString::number(y));
    c.state.IPaddress = "127.0.0.1";
    c.state.LanPort = uint16_t(port);
    c.state.ComPort = 0;
    QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
}

} // namespace

class ServiceConsole : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

  private slots:
    void theConsoleAndTheCliShareTheWallOneAfterTheOther();
    void throughTheServiceDuringAStatusReadTheConsoleSeesWhatItSeesDirect();
};

namespace {

struct InfoRound {
    QString result;     // the status line's command result
    QString silent;     // the silent units' mark
    QList<int> perUnit; // INFO frames each unit got, 1..12
    QString cli;        // novu-cli's report of a status read right after
    int cliExit = -1;
};

// At port of a 4 x 3 wall: novu-cli reads the status of every unit, then
// the console connects and sends INFO to all units once.
InfoRound RunInfo(const QString& ini, WallSim& sim, int port, const std::function<void()>& first,
                  const std::function<void()>& afterInfo) {
    InfoRound out;
    first();
    QProcess cli;
    cli.start(QStringLiteral(NOVU_CLI_PATH),
              {"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "4x3", "--retries", "5",
               "--all", "status"});
    if (!QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 2 * EventBoundMs)) {
        return out;
    }
    out.cli = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    out.cliExit = cli.exitCode();

    Console c(ini);
    const qsizetype connectMark = sim.Lines().size();
    Connect(c, 4, 3, port);
    if (c.state.Connected != 1 ||
        !QTest::qWaitFor(
            [&] {
                return sim.LinesFrom(connectMark).filter(QStringLiteral(": input ")).size() >= 11;
            },
            EventBoundMs) ||
        !QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0; }, EventBoundMs)) {
        return out;
    }
    auto* combo = c.Find<QComboBox>("comboCmdMode");
    combo->setCurrentIndex(ModeAllUnits);
    emit combo->activated(ModeAllUnits);
    const qsizetype mark = sim.Lines().size();
    QTest::mouseClick(c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return c.state.ProtocolBusy == 1; }, EventBoundMs) ||
        !QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0; }, EventBoundMs)) {
        return out;
    }
    afterInfo();
    out.result = c.Find<QLabel>("labelCommand")->text();
    out.silent = c.Find<QLabel>("labelSilentUnits")->text();
    const QStringList lines = sim.LinesFrom(mark);
    for (int unit = 1; unit <= 12; ++unit) {
        out.perUnit << int(lines.filter(QStringLiteral("unit %1: ").arg(unit))
                               .filter(QStringLiteral("information"))
                               .size());
    }
    return out;
}

} // namespace

void ServiceConsole::throughTheServiceDuringAStatusReadTheConsoleSeesWhatItSeesDirect() {
    const QStringList wall{"--tcp", "0", "--size", "4x3", "--silent", "3"};
    WallSim direct(wall);
    WallSim shared(wall);
    QVERIFY(direct.Started() && shared.Started());
    const InfoRound straight = RunInfo(
        m_dir.filePath(QStringLiteral("direct.ini")), direct, direct.Port(), [] {}, [] {});
    QVERIFY2(!straight.result.isEmpty(), qPrintable(direct.Output()));

    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 4x3\n"
                                          "retries = 40\nframe-port = 127.0.0.1:0\n")
                               .arg(shared.Port()));
    const int port = service.FramePort("lobby");
    const int api = service.ApiPort();
    QVERIFY(service.WaitFor("link: connected"));
    QNetworkAccessManager net;
    QString statusId;
    QString stateAfterInfo;
    const InfoRound through = RunInfo(
        m_dir.filePath(QStringLiteral("through.ini")), shared, port,
        [&] {
            // The service reads every unit's status meanwhile: unit 3's
            // silence alone keeps it busy for 16 s.
            const HttpReply r = Http(net, api, "POST", "/api/v1/walls/lobby/commands",
                                     service.Token(), R"({"command":"status","units":"all"})");
            statusId = r.body["id"].toString();
        },
        [&] {
            stateAfterInfo = Http(net, api, "GET", "/api/v1/commands/" + statusId, service.Token())
                                 .body["state"]
                                 .toString();
        });
    QVERIFY(!statusId.isEmpty());
    // The service's read still ran when the CLI's read and the console's
    // INFO had gone round.
    QCOMPARE(stateAfterInfo, QStringLiteral("running"));

    qInfo("direct:  %s | %s | cli exit %d", qPrintable(straight.result),
          qPrintable(straight.silent), straight.cliExit);
    qInfo("through: %s | %s | cli exit %d", qPrintable(through.result), qPrintable(through.silent),
          through.cliExit);
    QCOMPARE(through.result, straight.result);
    QCOMPARE(through.silent, straight.silent);
    QCOMPARE(through.perUnit, straight.perUnit);
    QCOMPARE(through.cliExit, straight.cliExit);
    QCOMPARE(through.cli, straight.cli);
}

void ServiceConsole::theConsoleAndTheCliShareTheWallOneAfterTheOther() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(sim.Port()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));

    Console c(m_dir.filePath(QStringLiteral("NOVU.ini")));
    Connect(c, 2, 2, port);
    QCOMPARE(c.state.Connected, 1);
    // The start-up query and the inputs of the whole wall, through the service.
    QVERIFY2(QTest::qWaitFor([&] { return sim.UnitsWith(QStringLiteral(": input ")).size() == 4; },
                             EventBoundMs),
             qPrintable(sim.Output()));
    QVERIFY(QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0; }, EventBoundMs));

    auto* combo = c.Find<QComboBox>("comboCmdMode");
    combo->setCurrentIndex(ModeAllUnits);
    emit combo->activated(ModeAllUnits);
    QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sim.UnitsWith(QStringLiteral(": power on")).size() == 4; },
                            EventBoundMs));
    QVERIFY(QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0; }, EventBoundMs));
    QCOMPARE(c.Find<QLabel>("labelSilentUnits")->text(), QString());

    // novu-cli through the same port while the console stays connected.
    QProcess cli;
    cli.start(QStringLiteral(NOVU_CLI_PATH), {"--lan", QStringLiteral("127.0.0.1:%1").arg(port),
                                              "--size", "2x2", "--all", "power", "off"});
    QVERIFY(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, EventBoundMs));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return sim.UnitsWith(QStringLiteral(": power off")).size() == 4; }, EventBoundMs));

    // And the console again: its link through the service still carries.
    QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return sim.UnitsWith(QStringLiteral(": power on")).size() == 8; },
                            EventBoundMs));
    QVERIFY(QTest::qWaitFor([&] { return c.state.ProtocolBusy == 0; }, EventBoundMs));
    QCOMPARE(c.Find<QLabel>("labelSilentUnits")->text(), QString());
    QVERIFY2(!sim.Output().contains("garbage"), qPrintable(sim.Output()));
}

QTEST_MAIN(ServiceConsole)
#include "test_service_console.moc"
