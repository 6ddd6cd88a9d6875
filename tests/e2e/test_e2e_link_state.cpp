// What the operator sees of the wall, against the wall simulator over
// loopback and a pseudo-terminal: the link's state in the status line, a
// command that ends when the link goes, units marked when they stay silent,
// and the data view's traffic saved and captured to files.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "../transport/test_lan_helpers.h"
#include "../ui/test_main_support.h"
#include "WallSimProcess.h"
#include "engine/TrafficLog.h"
#include "ui/main/CLayoutGridWidget.h"

using namespace novu;
using namespace novu::test;

namespace {

// Starts, kills, restarts or silences the wall simulator under a connected console and checks what
// the window then tells the operator: link label, unit marks, tool tips and log files. The free
// functions set controls and turn labels, cells and log files into values to compare. ConnectLan,
// KillDuringAllUnitsOn and SettleDataView hold the steps that several tests share. The wall size
// must be set before connecting, because the connection is followed by an input command to each
// unit. A data view must be settled before a command whose traffic is counted.
constexpr int Generous = 5000; // bounds a failing wait; never a measure of speed

// Looks the label up on each call, so a polling check sees the current text.
QString LinkText(Console& c) {
    return c.Find<QLabel>("labelLinkState")->text();
}

int PortOf(WallSim& sim) {
    return sim.Where().section(QLatin1Char(':'), 1).toInt();
}

// Port 0 lets the system pick a free port; a real number brings a simulator back where an earlier
// one was. TcpArgs(0, "2x2", {"--silent", "3"}) gives --tcp 0 --size 2x2 --silent 3.
QStringList TcpArgs(int port, const char* size, QStringList more = {}) {
    return QStringList{QStringLiteral("--tcp"), QString::number(port), QStringLiteral("--size"),
                       QString::fromLatin1(size)} +
           more;
}

// The size has to match the --size given to the simulator, since the tests wait for a report from
// each of its units.
void SetSize(Console& c, int x, int y) {
    c.Find<QLineEdit>("editX")->setText(QString::number(x));
    c.Find<QLineEdit>("editY")->setText(QString::number(y));
}

void SelectMode(Console& c, int mode) {
    auto* combo = c.Find<QComboBox>("comboCmdMode");
    combo->setCurrentIndex(mode);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is sent by hand.
    emit combo->activated(mode);
}

// Gives the middle of a unit's cell as a position in the grid widget. The id is the unit number,
// counted from 1, and indexes Displays directly.
QPoint CentreOf(const Console& c, int id) {
    const DisplayRecord& d = c.state.Displays[std::size_t(id)];
    return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
}

// Lines of a log file: the time stamp and the rest.
std::vector<std::pair<QString, QString>> FileLines(const QString& path) {
    QFile file(path);
    std::vector<std::pair<QString, QString>> lines;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // A file that cannot be opened gives an empty list, which the callers' count check turns
        // into a failure.
        return lines;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The newline at the end of the last line leaves an empty piece after the split.
        if (!line.isEmpty()) {
            // The stamp is characters 0 to 22, character 23 separates, and the text starts at 24.
            lines.emplace_back(line.left(23), line.mid(24));
        }
    }
    return lines;
}

// The direction is derived from the entry's colour. Setting lines and answers do not count, so the
// result is the number of frames sent.
int OutEntries(const TrafficLog& log) {
    int n = 0;
    for (const TrafficEntry& e : log.Entries()) {
        n += DirectionOf(e.colour) == "out" ? 1 : 0;
    }
    return n;
}

} // namespace

// Tests that bring the wall back hold the simulator in a unique_ptr, so the process can be
// replaced while the console and its window live on.
class TestE2eLinkState : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Connects over the LAN and waits for the start-up input of every unit.
    static void ConnectLan(Console& c, WallSim& sim, int units) {
        c.state.IPaddress = "127.0.0.1";
        c.state.LanPort = uint16_t(PortOf(sim));
        c.state.ComPort = 0;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        // The flag is set at once, even if nobody listens, so the label below is what shows that a
        // peer was reached.
        QCOMPARE(c.state.Connected, 1);
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(c), QStringLiteral("connected"), Generous);
        // A silent unit prints a line of its own instead of an input. On a 2 x 2 wall with one
        // silent unit, 3 inputs + 1 silent line make the 4 expected.
        QTRY_VERIFY2_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral(": input ")).size() +
                                          sim.UnitsWith(QStringLiteral(": silent")).size() >=
                                      units,
                                  qPrintable(sim.Output()), 20000);
        // The last input's command must have ended, or the next click would meet a busy protocol.
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);
    }

    // ON to every unit in turn; the peer goes while unit 2 is addressed.
    static void KillDuringAllUnitsOn(Console& c, WallSim& sim) {
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QCOMPARE(c.state.ProtocolBusy, 1);
        // Polls until the sequence has reached unit 2. The wall must be larger than three units,
        // or the later check on StepId could not tell an early end from a full run.
        QTRY_VERIFY_WITH_TIMEOUT(c.state.StepId == 2, Generous);
        sim.Kill();
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, Generous);
        // It ended where the link went, without running through units 3..12.
        QVERIFY2(c.state.StepId <= 3, qPrintable(QString::number(c.state.StepId)));
        QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());
        // A null override cursor means the one set for the running command has been taken back.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // The data view logs its two settings once it is open and then arms the
    // end of command, which would cut short a command started before it ran.
    static void SettleDataView(Console& c) {
        // This wait has to come first: the timer checked next is also unarmed before the data view
        // has logged its settings.
        QTRY_VERIFY_WITH_TIMEOUT(c.window->DataView()->Log().Entries().size() >= 2, Generous);
        QTRY_VERIFY_WITH_TIMEOUT(!c.window->Timers().IsArmed(TimerId::EndOfCommand), Generous);
    }

  private slots:
    void init() { QFile::remove(Ini()); }

    void LanStateFollowsTheSimulator() {
        auto sim = std::make_unique<WallSim>(TcpArgs(0, "2x2"));
        QVERIFY(sim->Started());
        // Read while the simulator is running, so that its successor can be started on the same
        // port.
        const int port = PortOf(*sim);
        QVERIFY(port > 0);
        Console c(Ini());
        c.window->show();
        SetSize(c, 2, 2);
        QCOMPARE(LinkText(c), QStringLiteral("not connected"));
        ConnectLan(c, *sim, 4);
        QCOMPARE(c.state.UseReconnectSocket, 0);

        sim->Kill();
        // Just the start of the text is compared; what stands in the brackets is left open.
        QTRY_VERIFY2_WITH_TIMEOUT(LinkText(c).startsWith(QStringLiteral("lost (")),
                                  qPrintable(LinkText(c)), Generous);
        // The protocol's own flag is untouched: the link still counts as connected.
        QCOMPARE(c.state.Connected, 1);

        // The wall is back on the same port; the operator connects again.
        sim = std::make_unique<WallSim>(TcpArgs(port, "2x2"));
        QVERIFY(sim->Started());
        QCOMPARE(PortOf(*sim), port);
        // The console still counts as connected, so it has to disconnect before the connect key
        // can start a new link.
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(LinkText(c), QStringLiteral("not connected"));
        ConnectLan(c, *sim, 4);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        // The new simulator starts with empty output, so the list shows this one click: ON to unit
        // 1 alone.
        QTRY_VERIFY2_WITH_TIMEOUT(sim->UnitsWith(QStringLiteral("power on")) == QList<int>{1},
                                  qPrintable(sim->Output()), Generous);
    }

    void NothingListeningIsNoPeer() {
        // Kept for the whole test, so the port goes on refusing while the console tries it.
        RefusingLoopbackPort nobody;
        QVERIFY(nobody.Port() != 0);
        Console c(Ini());
        c.window->show();
        c.state.IPaddress = "127.0.0.1";
        c.state.LanPort = nobody.Port();
        c.state.ComPort = 0;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(c), QStringLiteral("no peer"), Generous);

        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        QVERIFY(c.window->DataView() != nullptr);
        const TrafficLog& log = c.window->DataView()->Log();
        // Without this the end-of-command timer armed by the view could end ON early, and the
        // check would pass for the wrong reason.
        SettleDataView(c);
        // ON goes out once and gives the controls back, instead of twenty
        // tries 350 ms apart into nothing.
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, Generous);
        // The view's two setting entries are in the same log but are not frames, so a single ON
        // gives 1.
        QCOMPARE(OutEntries(log), 1);
        QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());
    }

    void PeerKilledAtUnitTwoGivesTheControlsBack() {
        // Twelve units leave ten still to be addressed when the peer goes at unit 2, enough to
        // notice a sequence that runs on.
        WallSim sim(TcpArgs(0, "4x3"));
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        SetSize(c, 4, 3);
        ConnectLan(c, sim, 12);
        KillDuringAllUnitsOn(c, sim);
        QVERIFY2(LinkText(c).startsWith(QStringLiteral("lost (")), qPrintable(LinkText(c)));
    }

    void PtyHangUp() {
        WallSim sim({QStringLiteral("--pty"), QStringLiteral("--size"), QStringLiteral("4x3")});
        QVERIFY(sim.Started());
        const QString device = sim.Where();
        QVERIFY2(device.startsWith(QStringLiteral("/dev/")), qPrintable(device));
        {
            // The settings object is in its own block because its destructor writes the file, and
            // the console constructed below reads the port from it.
            QSettings ini(Ini(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Ports/COM1"), device);
        }
        // Uses the real device check, so the simulator's terminal is looked for in the file
        // system.
        Console c(Ini(), DeviceProbe(SerialDeviceExists));
        c.window->show();
        SetSize(c, 4, 3);
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(c.state.Connected, 1);
        QCOMPARE(LinkText(c), device + QStringLiteral(" open"));
        // All twelve units answer here, so the count is exact.
        QTRY_VERIFY_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral(": input ")).size() == 12, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);

        KillDuringAllUnitsOn(c, sim);
        // A serial link reports a hang-up with the device name, where a LAN link reports "lost (".
        QTRY_COMPARE_WITH_TIMEOUT(LinkText(c), device + QStringLiteral(" hung up"), Generous);
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(LinkText(c), QStringLiteral("not connected"));
    }

    void SilentUnitIsMarkedUntilItAnswers() {
        auto sim = std::make_unique<WallSim>(
            TcpArgs(0, "2x2", {QStringLiteral("--silent"), QStringLiteral("3")}));
        QVERIFY(sim->Started());
        const int port = PortOf(*sim);
        Console c(Ini());
        c.window->show();
        SetSize(c, 2, 2);
        ConnectLan(c, *sim, 4);

        c.state.RtyNum = 3; // three silent tries are as telling as twenty
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);
        // Unit 3 is missing from the list, yet unit 4 is there: the sequence goes on past a unit
        // that does not answer.
        QCOMPARE(sim->UnitsWith(QStringLiteral("power on")), (QList<int>{1, 2, 4}));

        // A reference into the window, so the same object shows the marks again after the
        // reconnection below.
        const SilentUnits& marks = c.window->Silent();
        for (int id = 1; id <= 4; ++id) {
            // The mark must exist for unit 3 and for no other unit of the wall.
            QCOMPARE(marks.Find(id) != nullptr, id == 3);
        }
        // 0x40 is the power-on command, the same code that the tool tip below names.
        QCOMPARE(int(marks.Find(3)->command), 0x40);
        QCOMPARE(c.Find<QLabel>("labelSilentUnits")->text(),
                 QStringLiteral("1 unit did not answer"));
        auto* grid = c.Find<CLayoutGridWidget>("gridWidget");
        // Anchored at both ends so that extra text fails; the input name and the time are left
        // open because they vary.
        const QRegularExpression tip(
            QStringLiteral("^Unit 3, input \\w+, did not answer power on \\(0x40\\) at "
                           "\\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY2(tip.match(grid->ToolTipAt(CentreOf(c, 3))).hasMatch(),
                 qPrintable(grid->ToolTipAt(CentreOf(c, 3))));
        const QRegularExpression answered(
            QStringLiteral("^Unit \\d, input \\w+, answered at \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY(answered.match(grid->ToolTipAt(CentreOf(c, 1))).hasMatch());

        // The same wall with unit 3 back: the input of every unit after
        // connecting reaches it, and its answer clears the mark.
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        // The old process has to be gone before the new one is built. A plain assignment would
        // construct the new simulator first, while the port is still taken.
        sim.reset();
        sim = std::make_unique<WallSim>(TcpArgs(port, "2x2"));
        QVERIFY(sim->Started());
        SelectMode(c, ModeOneUnit);
        ConnectLan(c, *sim, 4);
        QCOMPARE(marks.Count(), std::size_t(0));
        // With no unit marked the label is empty rather than reading "0 units".
        QVERIFY(c.Find<QLabel>("labelSilentUnits")->text().isEmpty());
        QVERIFY(answered.match(grid->ToolTipAt(CentreOf(c, 3))).hasMatch());
    }

    void SavedLogMatchesTheFrames() {
        WallSim sim(TcpArgs(0, "2x2"));
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        SetSize(c, 2, 2);
        ConnectLan(c, sim, 4);

        QTest::keyClick(c.window.get(), Qt::Key_F12, Qt::ControlModifier);
        CDataViewDlg* view = c.window->DataView();
        QVERIFY(view != nullptr);
        SettleDataView(c);
        const QString capturePath = m_dir.filePath(QStringLiteral("capture.txt"));
        const QString savePath = m_dir.filePath(QStringLiteral("saved.txt"));
        QString chosen = capturePath;
        // The chooser takes the variable by reference, so it returns the path that is current when
        // the view asks: first the capture file, later the saved one.
        view->SetFileChooser([&](const QString&) { return chosen; });
        QTest::mouseClick(view->findChild<QCheckBox*>(QStringLiteral("chkCapture")),
                          Qt::LeftButton);
        // The two settings were logged before the capture began, yet the final comparison expects
        // them in the capture file too.
        QVERIFY(view->Log().Capturing());

        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, 20000);
        QCOMPARE(sim.UnitsWith(QStringLiteral("power on")), (QList<int>{1, 2, 3, 4}));
        // Two settings plus a frame and an answer for each of four units: 2 + 4 * 2 = 10 entries.
        QTRY_VERIFY_WITH_TIMEOUT(view->Log().Entries().size() == 2 + 8, Generous);
        chosen = savePath;
        QTest::mouseClick(view->findChild<QPushButton*>(QStringLiteral("btnSave")), Qt::LeftButton);

        const auto saved = FileLines(savePath);
        QCOMPARE(saved.size(), std::size_t(10));
        QVERIFY(saved[0].second.startsWith(QStringLiteral("setting ")));
        QVERIFY(saved[1].second.startsWith(QStringLiteral("setting ")));
        // Each unit's frame as it went out, then its answer as it came in.
        for (int unit = 1; unit <= 4; ++unit) {
            const auto& out = saved[std::size_t(2 * unit)];
            const auto& in = saved[std::size_t(2 * unit + 1)];
            // For unit 3 this is "out 0x02 0x40 0x02 0x03 0x01 0x03". The fixed "0x0" before the
            // number suits units below 10.
            QCOMPARE(out.second, QStringLiteral("out 0x02 0x40 0x02 0x0%1 0x01 0x03").arg(unit));
            // The answer is compared up to its fifth byte; what follows is not fixed here.
            QVERIFY2(
                in.second.startsWith(QStringLiteral("in 0x02 0x40 0x02 0x0%1 0x01 ").arg(unit)),
                qPrintable(in.second));
        }
        for (std::size_t i = 1; i < saved.size(); ++i) {
            // Stamps are compared as text, and neighbours may share the same one.
            QVERIFY2(saved[i - 1].first <= saved[i].first, qPrintable(saved[i].first));
        }
        // The frames left 350 ms apart: their stamps rise.
        for (int unit = 2; unit <= 4; ++unit) {
            QVERIFY(saved[std::size_t(2 * unit - 2)].first < saved[std::size_t(2 * unit)].first);
        }
        // The capture has the same lines, written as they came.
        QCOMPARE(FileLines(capturePath), saved);
    }
};

QTEST_MAIN(TestE2eLinkState)
#include "test_e2e_link_state.moc"
