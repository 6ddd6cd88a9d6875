// The console wired as the program wires it, against the wall simulator on
// a loopback port (and on a pseudo-terminal): connect, the start-up query,
// the input of every unit, ON on a 2 x 2 wall, a drag group's layout, the
// store at disconnect and the design it restores.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "../ui/test_main_support.h"
#include "WallSimProcess.h"
#include "engine/MessageCatalog.h"
#include "formats/ConfigStore.h"
#include "ui/main/CLayoutGridWidget.h"

using namespace novu;
using namespace novu::test;

class TestE2eWallSim : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // The whole walk on a connected 2 x 2 wall: start-up query and inputs,
    // ON to every unit in order, disconnect, the store.
    void Walk(Console& c, WallSim& sim, int disconnectMessage) {
        QTRY_VERIFY_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("start-up query")) == QList<int>{1},
                                 10000);
        // The answer starts the input of the whole wall, one unit after another.
        QTRY_VERIFY2_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral(": input ")) ==
                                      (QList<int>{1, 2, 3, 4}),
                                  qPrintable(sim.Output()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);
        QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());

        auto* combo = c.Find<QComboBox>("comboCmdMode");
        combo->setCurrentIndex(ModeAllUnits);
        emit combo->activated(ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QCOMPARE(c.state.ProtocolBusy, 1);
        QTRY_VERIFY2_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("power on")) ==
                                      (QList<int>{1, 2, 3, 4}),
                                  qPrintable(sim.Output()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);
        // The power sequence waits 350 ms between units; the pipe adds only jitter.
        const QList<qint64> powerTimes = sim.TimesOf(QStringLiteral("power on"));
        QCOMPARE(powerTimes.size(), 4);
        for (int i = 1; i < powerTimes.size(); ++i) {
            QVERIFY2(
                powerTimes[i] - powerTimes[i - 1] >= 300,
                qPrintable(QStringLiteral("gap %1 ms").arg(powerTimes[i] - powerTimes[i - 1])));
        }

        // A drag over the whole wall makes one 2 x 2 group; each unit gets its
        // own layout frame in turn.
        auto* grid = c.Find<CLayoutGridWidget>("gridWidget");
        const auto centre = [&](int id) {
            const DisplayRecord& d = c.state.Displays[std::size_t(id)];
            return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
        };
        QTest::mousePress(grid, Qt::LeftButton, {}, centre(1));
        QTest::mouseMove(grid, centre(4));
        QTest::mouseRelease(grid, Qt::LeftButton, {}, centre(4));
        QCOMPARE(int(c.state.MDragCount), 2);
        QTRY_VERIFY2_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("layout 2x2")) ==
                                      (QList<int>{1, 2, 3, 4}),
                                  qPrintable(sim.Output()), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);

        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
        QCOMPARE(c.presenter.messages.back(), disconnectMessage);
        // The disconnect has saved the file.
        SettingsStore reread(Ini());
        QCOMPARE(reread.GetInt(SectionConfig, "RegLoadExist"), std::optional<int>(1));
        QCOMPARE(reread.GetInt(SectionConfig, "Xnum"), std::optional<int>(2));
        QCOMPARE(reread.GetInt(SectionConfig, "Ynum"), std::optional<int>(2));
        QCOMPARE(reread.GetInt(SectionConfig, "CmndMode"), std::optional<int>(ModeAllUnits));
        QCOMPARE(reread.GetInt(SectionUnits, "004EL"), std::optional<int>(InputDvi1));
        QCOMPARE(reread.GetInt(SectionUnits, "004ER"), std::optional<int>(0x22));
        QCOMPARE(reread.GetInt(SectionGroups, "MDragCount"), std::optional<int>(2));

        // Something else on the screen, then the saved design back.
        c.state.Xnum = 1;
        c.state.Ynum = 1;
        c.state.MDragCount = 1;
        c.state.GroupIds = {};
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(int(c.state.Xnum), 2);
        QCOMPARE(int(c.state.Ynum), 2);
        QCOMPARE(int(c.state.MDragCount), 2);
        QCOMPARE(int(c.state.GroupIds[1].first), 1);
        QCOMPARE(int(c.state.GroupIds[1].last), 4);
        QCOMPARE(int(c.state.Displays[4].LayoutFrame[5]), 0x22);
        QCOMPARE(int(c.state.Displays[4].LayoutFrame[6]), 4);
        // Keys are swallowed until the grid's timer has finished the load.
        QTRY_VERIFY_WITH_TIMEOUT(c.state.OpenLastPending == 0, 5000);
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 0);
    }

    static void TwoByTwo(Console& c) {
        c.Find<QLineEdit>("editX")->setText(QStringLiteral("2"));
        c.Find<QLineEdit>("editY")->setText(QStringLiteral("2"));
    }

  private slots:
    void init() { QFile::remove(Ini()); }

    void LanWalk() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        const QString where = sim.Where();
        QVERIFY2(where.startsWith(QStringLiteral("127.0.0.1:")), qPrintable(where));
        const int port = where.section(QLatin1Char(':'), 1).toInt();
        QVERIFY(port > 0);

        Console c(Ini());
        c.window->show();
        TwoByTwo(c);
        c.state.IPaddress = "127.0.0.1";
        c.state.LanPort = uint16_t(port);
        c.state.ComPort = 0;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(c.state.LanMode, 1);
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgLanConnected});
        Walk(c, sim, MsgLanDisconnected);
    }

    void SerialWalk() {
        WallSim sim({QStringLiteral("--pty"), QStringLiteral("--size"), QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        const QString device = sim.Where();
        QVERIFY2(device.startsWith(QStringLiteral("/dev/")), qPrintable(device));
        {
            // COM1 is the simulator's terminal for this console.
            QSettings ini(Ini(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Ports/COM1"), device);
        }
        Console c(Ini(), DeviceProbe(SerialDeviceExists));
        QCOMPARE(c.window->FoundPorts().front(), std::string("COM1"));
        QCOMPARE(int(c.state.ComPort), 1);
        c.window->show();
        TwoByTwo(c);
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(c.state.LanMode, 0);
        QCOMPARE(c.presenter.messages, std::vector<int>{MsgSerialConnected});
        Walk(c, sim, MsgSerialDisconnected);
    }
};

QTEST_MAIN(TestE2eWallSim)
#include "test_e2e_wallsim.moc"
