// The console itself through novud's frame port, and novu-cli through the
// same port after it, on one simulated wall: each gets its own answers (the
// console marks no unit silent, the CLI exits 0) and every frame reaches the
// wall whole.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "../ui/test_main_support.h"
#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu;
using namespace novu::test;

class ServiceConsole : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

  private slots:
    void theConsoleAndTheCliShareTheWallOneAfterTheOther();
};

void ServiceConsole::theConsoleAndTheCliShareTheWallOneAfterTheOther() {
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(sim.Port()));
    const int port = service.FramePort("lobby");
    QVERIFY(service.WaitFor("link: connected"));

    Console c(m_dir.filePath(QStringLiteral("NOVU.ini")));
    c.window->show();
    c.Find<QLineEdit>("editX")->setText(QStringLiteral("2"));
    c.Find<QLineEdit>("editY")->setText(QStringLiteral("2"));
    c.state.IPaddress = "127.0.0.1";
    c.state.LanPort = uint16_t(port);
    c.state.ComPort = 0;
    QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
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
