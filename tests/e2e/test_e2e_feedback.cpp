// What the operator is told about the wall, against the wall simulator over
// loopback: a command's progress and its Cancel, each command's result and
// each refused click in the status line, tool dialogs that lock and say so
// when the link goes, and the design sent to the wall after "Open Last
// Design".
#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "../ui/test_main_support.h"
#include "WallSimProcess.h"
#include "engine/CommandReport.h"
#include "ui/common/CToolDialog.h"
#include "ui/converter/CConverterPage.h"
#include "ui/converter/CDVIPropertySheetDlg.h"
#include "ui/lcd/CPStatusPageDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

constexpr int Generous = 5000; // bounds a failing wait; never a measure of speed

// Progress, results and refusals share this one label, so a test sees only the latest of them.
QString CommandText(Console& c) {
    return c.Find<QLabel>("labelCommand")->text();
}

// Further arguments go after the size: {"--silent", "3"} gives a wall whose unit 3 does not
// answer. Port 0 asks for a free port, while a given number brings a wall back where it was.
QStringList TcpArgs(int port, const char* size, QStringList more = {}) {
    return QStringList{QStringLiteral("--tcp"), QString::number(port), QStringLiteral("--size"),
                       QString::fromLatin1(size)} +
           more;
}

void SelectMode(Console& c, int mode) {
    auto* combo = c.Find<QComboBox>("comboCmdMode");
    combo->setCurrentIndex(mode);
    // The signal a user's choice would cause; setCurrentIndex does not emit activated by itself.
    emit combo->activated(mode);
}

// Connects as the operator does, with the wall's size typed in first, and returns only when the
// start-up is over. Tests can therefore send their first command at once without having it
// refused.
void Connect(Console& c, WallSim& sim, int x, int y) {
    c.Find<QLineEdit>("editX")->setText(QString::number(x));
    c.Find<QLineEdit>("editY")->setText(QString::number(y));
    c.state.IPaddress = "127.0.0.1";
    c.state.LanPort = uint16_t(sim.Port());
    c.state.ComPort = 0;
    QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(c.state.Connected, 1);
    QTRY_COMPARE_WITH_TIMEOUT(c.Find<QLabel>("labelLinkState")->text(), QStringLiteral("connected"),
                              Generous);
    QTRY_VERIFY_WITH_TIMEOUT(c.state.OpenLastPending == 0, Generous);
    // Allowed four times as long as the other waits, because the start-up goes through the units
    // one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0 && !c.state.SequenceActive, 20000);
}

// Every control of the main window is the operator's again.
void ExpectControlsBack(Console& c) {
    // isEnabled is also false when a parent widget is disabled, so this finds a locked panel as
    // well as a single locked button.
    for (const char* name : {"btnOn", "btnOff", "btnInfo", "btnPlay", "comboCmdMode", "editX"}) {
        QVERIFY2(c.Find<QWidget>(name)->isEnabled(), name);
    }
    // Null means that no wait cursor set for the whole application is left behind.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QCOMPARE(c.state.ProtocolBusy, 0);
}

} // namespace

class TestE2eFeedback : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // ON to every unit of a 4 x 3 wall, stopped when the status line counts
    // unit 4; stop is the operator's way of stopping it.
    void CancelHalfWay(const std::function<void(Console&)>& stop) {
        WallSim sim(TcpArgs(0, "4x3"));
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        Connect(c, sim, 4, 3);
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        auto* cancel = c.Find<QPushButton>("btnCancelCommand");
        QVERIFY(cancel->isVisible());
        QTRY_VERIFY2_WITH_TIMEOUT(CommandText(c).startsWith(QStringLiteral("ON: unit 4 of 12, ")),
                                  qPrintable(CommandText(c)), Generous);
        stop(c);
        QVERIFY2(CommandText(c).startsWith(QStringLiteral("ON cancelled at unit 4 of 12: ")),
                 qPrintable(CommandText(c)));
        QVERIFY(!cancel->isVisible());
        ExpectControlsBack(c);
        // Unit 4's ON left before the cancel, but the simulator's line for it
        // may reach the test after it: the mark stands once that line is in.
        QTRY_VERIFY_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("power on")).contains(4), Generous);
        // A frame of ON sent after the cancel would reach the wall before
        // the INFO that follows it.
        const qsizetype mark = sim.Lines().size();
        SelectMode(c, ModeOneUnit);
        QTest::mouseClick(c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(CommandText(c), QStringLiteral("INFO: unit 1 answered"),
                                  Generous);
        const QStringList after = sim.LinesFrom(mark);
        QVERIFY2(!after.filter(QStringLiteral("power on")).size(), qPrintable(after.join('\n')));
        QVERIFY(sim.UnitsWith(QStringLiteral("power on")).size() <= 4);
    }

  private slots:
    void init() { QFile::remove(Ini()); }

    void CancelButtonStopsTheCommand() {
        // First of two ways to the same cancel: the button shown while a command runs.
        CancelHalfWay([](Console& c) {
            QTest::mouseClick(c.Find<QPushButton>("btnCancelCommand"), Qt::LeftButton);
        });
    }

    void EscStopsTheCommand() {
        // Esc goes to the window itself, so it has to work without the button being clicked.
        CancelHalfWay([](Console& c) { QTest::keyClick(c.window.get(), Qt::Key_Escape); });
    }

    void EveryCommandLeavesItsResult() {
        WallSim sim(TcpArgs(0, "2x2", {QStringLiteral("--silent"), QStringLiteral("3")}));
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        Connect(c, sim, 2, 2);
        QTest::mouseClick(c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(CommandText(c), QStringLiteral("INFO: unit 1 answered"),
                                  Generous);
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOff"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(CommandText(c), QStringLiteral("OFF: 3 of 4 answered; 3 silent"),
                                  20000);
        SelectMode(c, ModeBroadcast);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            CommandText(c), QStringLiteral("Broadcast ON sent (no answers expected)"), Generous);
        QTRY_VERIFY_WITH_TIMEOUT(c.state.ProtocolBusy == 0, Generous);

        // A converter command while ON goes from unit to unit is refused,
        // and says so instead of doing nothing.
        QTest::keyClick(c.window.get(), Qt::Key_V, Qt::ControlModifier);
        auto* converter = c.window->Tools().Find(ToolDialog::Converter);
        QVERIFY(converter != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!c.state.SequenceActive && !c.state.ProtocolBusy, Generous);
        QTRY_VERIFY_WITH_TIMEOUT(!c.window->Engine().Running().has_value(), Generous);
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QCOMPARE(c.state.ProtocolBusy, 1);
        QTest::mouseClick(converter->findChild<QPushButton*>(QStringLiteral("btnOsdUp")),
                          Qt::LeftButton);
        QCOMPARE(CommandText(c), QStringLiteral("refused: a command is running"));
        // Still said once ON has gone on to its next unit, not gone with it.
        QTRY_VERIFY2_WITH_TIMEOUT(CommandText(c).startsWith(QStringLiteral("ON: unit ")),
                                  qPrintable(CommandText(c)), Generous);
        QVERIFY2(CommandText(c).endsWith(QStringLiteral("; refused: a command is running")),
                 qPrintable(CommandText(c)));
        // Ctrl+A's broadcast would land between ON's frames: refused as well.
        const qsizetype mark = sim.Lines().size();
        QTest::keyClick(c.window.get(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(CommandText(c), QStringLiteral("refused: a command is running"));
        QTRY_COMPARE_WITH_TIMEOUT(CommandText(c), QStringLiteral("ON: 3 of 4 answered; 3 silent"),
                                  20000);
        // The simulator has printed ON's later frames, so a broadcast sent
        // before them would be there too.
        QTRY_VERIFY_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("power on")).contains(4), Generous);
        QVERIFY(sim.LinesFrom(mark).filter(QStringLiteral("automatic tracking")).isEmpty());
    }

    // ON to a 2 x 1 wall whose unit 2 is silent: while unit 2 is sent again
    // and again, the time left the status line shows runs down with the
    // resends it has left instead of standing still.
    void TimeLeftRunsDownWhileASilentUnitIsRetried() {
        WallSim sim(TcpArgs(0, "2x1", {QStringLiteral("--silent"), QStringLiteral("2")}));
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        Connect(c, sim, 2, 1);
        c.state.RtyNum = 8; // 8 tries of 350 ms: three whole seconds to count down
        SelectMode(c, ModeAllUnits);
        QTest::mouseClick(c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        const QString atUnit2 = QStringLiteral("ON: unit 2 of 2, ");
        QStringList shown; // each text of unit 2's progress, in the order shown
        const bool ended = QTest::qWaitFor(
            [&] {
                const QString text = CommandText(c);
                if (text.startsWith(atUnit2) && (shown.isEmpty() || shown.last() != text)) {
                    shown << text;
                }
                return text.startsWith(QStringLiteral("ON: 1 of 2 answered"));
            },
            20000);
        QVERIFY2(ended, qPrintable(CommandText(c)));
        // Once unit 2 has proved silent its resends count in; from then on
        // every change is a step down, to under a second at the last.
        const auto seconds = [&atUnit2](const QString& text) {
            const QString left = text.mid(atUnit2.size());
            return left.startsWith(QStringLiteral("under 1 s")) ? 0
                                                                : left.section(' ', 0, 0).toInt();
        };
        const auto top =
            std::max_element(shown.begin(), shown.end(), [&](const QString& a, const QString& b) {
                return seconds(a) < seconds(b);
            });
        QVERIFY2(top != shown.end() && seconds(*top) >= 2, qPrintable(shown.join('\n')));
        QVERIFY2(shown.end() - top >= 3, qPrintable(shown.join('\n')));
        for (auto it = top + 1; it != shown.end(); ++it) {
            QVERIFY2(seconds(*it) < seconds(*(it - 1)), qPrintable(shown.join('\n')));
        }
        QCOMPARE(seconds(shown.last()), 0);
    }

    void DialogsShowTheWallIsNotConnected() {
        auto sim = std::make_unique<WallSim>(TcpArgs(0, "2x2"));
        QVERIFY(sim->Started());
        const int port = sim->Port();
        Console c(Ini());
        c.window->show();
        Connect(c, *sim, 2, 2);
        c.window->OpenSheet();
        QTRY_VERIFY_WITH_TIMEOUT(!c.state.ProtocolBusy && !c.state.SequenceActive, Generous);
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!c.state.ProtocolBusy && !c.state.SequenceActive, Generous);
        QTest::keyClick(c.window.get(), Qt::Key_V, Qt::ControlModifier);
        const ToolDialog open[] = {ToolDialog::Sheet, ToolDialog::Picture, ToolDialog::Converter};
        for (ToolDialog id : open) {
            QVERIFY(c.window->Tools().Find(id) != nullptr);
        }
        auto* sheetVersion = c.window->Tools()
                                 .Find(ToolDialog::Sheet)
                                 ->findChild<QLabel*>(QStringLiteral("valNovuVersion"));
        auto* sheetPower = c.window->Tools()
                               .Find(ToolDialog::Sheet)
                               ->findChild<QLabel*>(QStringLiteral("valPowerStatus"));
        auto* converterVersion = c.window->Tools()
                                     .Find(ToolDialog::Converter)
                                     ->findChild<QLabel*>(QStringLiteral("valueNovuVersion"));
        auto* converterInput = c.window->Tools()
                                   .Find(ToolDialog::Converter)
                                   ->findChild<QLabel*>(QStringLiteral("valueInputSource"));
        QTRY_COMPARE_WITH_TIMEOUT(sheetVersion->text(), QStringLiteral("110929"), Generous);
        QTRY_COMPARE_WITH_TIMEOUT(converterVersion->text(), QStringLiteral("110929"), Generous);

        sim->Kill();
        for (ToolDialog id : open) {
            CToolDialog* dialog = c.window->Tools().Find(id);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->Linked(), Generous);
            auto* note = dialog->findChild<QLabel*>(QStringLiteral("labelNotConnected"));
            QVERIFY(note != nullptr && note->isVisible());
            QCOMPARE(note->text(), QString::fromLatin1(WallNotConnectedText));
            QVERIFY(dialog->windowTitle().endsWith(QStringLiteral(" (not connected)")));
            for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                // EXIT only closes the window, which is always possible.
                const bool exit = button->objectName() == QLatin1String("btnExit");
                QVERIFY2(button->isEnabled() == exit || !button->isVisibleTo(dialog),
                         qPrintable(button->objectName()));
            }
        }
        QCOMPARE(sheetPower->text(), QStringLiteral("?"));
        QCOMPARE(converterInput->text(), QStringLiteral("?"));
        QCOMPARE(sheetVersion->text(), QStringLiteral("110929"));
        QCOMPARE(converterVersion->text(), QStringLiteral("110929"));
        // And they stay so: the dialogs' own waits for answers were given up,
        // so nothing is left to fill them in later.
        auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
        auto* converter = c.window->Tools().Get<CDVIPropertySheetDlg>(ToolDialog::Converter);
        QVERIFY(sheet != nullptr && converter != nullptr);
        QVERIFY(!sheet->StatusPage()->IsWaiting());
        QVERIFY(!converter->ActivePage()->Waiting());
        QVERIFY(!converter->ActivePage()->Settling());
        QVERIFY(!c.window->Timers().IsArmed(TimerId::ConverterStatus));
        QCOMPARE(converterInput->text(), QStringLiteral("?"));
        QVERIFY(!c.window->Tools()
                     .Find(ToolDialog::Converter)
                     ->findChild<QPushButton*>(QStringLiteral("btnOsdUp"))
                     ->isEnabled());
        // The menu items whose commands need the wall are greyed.
        for (const char* name : {"actPictureControl", "actDviConverter", "actSendDesign"}) {
            QVERIFY2(!c.window->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), name);
        }

        // The wall is back; the operator connects again and the dialogs read.
        sim = std::make_unique<WallSim>(TcpArgs(port, "2x2"));
        QVERIFY(sim->Started());
        QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        Connect(c, *sim, 2, 2);
        for (ToolDialog id : open) {
            CToolDialog* dialog = c.window->Tools().Find(id);
            QVERIFY(dialog->Linked());
            QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("labelNotConnected"))->isVisible());
        }
        // After the start-up of the new connection and its refreshes.
        QTRY_COMPARE_WITH_TIMEOUT(sheetPower->text(), QStringLiteral("ON"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(converterInput->text() != QStringLiteral("?"), 20000);
        QVERIFY(c.window->findChild<QAction*>(QStringLiteral("actSendDesign"))->isEnabled());
    }

    // Two consoles use the same settings file and the same simulator in turn. The second has to
    // bring back the first one's grouping and send it only when asked.
    void LastDesignIsSentToTheWall() {
        WallSim sim(TcpArgs(0, "2x2"));
        QVERIFY(sim.Started());
        {
            // A session that grouped units 1 and 2 on PC and left 3 and 4 on DVI.
            Console c(Ini());
            c.window->show();
            Connect(c, sim, 2, 2);
            // The simulator prints the input of this button as PC, which is what the expected
            // lines below name.
            c.Find<QRadioButton>("rbtnDvi2")->setChecked(true);
            auto* grid = c.Find<CLayoutGridWidget>("gridWidget");
            const auto centre = [&](int id) {
                const DisplayRecord& d = c.state.Displays[std::size_t(id)];
                return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
            };
            // Units 1 and 2 lie side by side, so the drag makes a group two wide and one high, the
            // "2x1" expected later.
            QTest::mousePress(grid, Qt::LeftButton, {}, centre(1));
            QTest::mouseMove(grid, centre(2));
            QTest::mouseRelease(grid, Qt::LeftButton, {}, centre(2));
            // The grouping has to be complete before the session ends, as it is the design the
            // next console opens.
            QTRY_VERIFY_WITH_TIMEOUT(!c.state.ProtocolBusy && !c.state.SequenceActive, 20000);
            QTest::keyClick(c.window.get(), Qt::Key_D, Qt::ControlModifier);
        }
        // The next session starts as every unit on DVI.
        const qsizetype mark = sim.Lines().size();
        Console c(Ini());
        c.window->show();
        // Set before connecting, because the choice to open the last design is made while the
        // connection starts.
        c.presenter.welcome = WelcomeOutcome::LastDesign;
        Connect(c, sim, 2, 2);
        // After connecting, the design is only on the console, and the status line has to say so
        // until it is sent.
        QCOMPARE(CommandText(c), QString::fromLatin1(DesignNotSentText));
        QTest::keyClick(c.window.get(), Qt::Key_G, Qt::ControlModifier);
        // All four units count, including 3 and 4, which were never grouped.
        QTRY_COMPARE_WITH_TIMEOUT(CommandText(c), QStringLiteral("send design: 4 of 4 answered"),
                                  20000);
        const QStringList sent = sim.LinesFrom(mark);
        const QStringList expected = {
            QStringLiteral("unit 1: input PC, layout 2x1 pos 1"),
            QStringLiteral("unit 2: input PC, layout 2x1 pos 2"),
            QStringLiteral("unit 3: input DVI, layout 1x1 pos 1"),
            QStringLiteral("unit 4: input DVI, layout 1x1 pos 1"),
        };
        // Looks for each line anywhere after the mark and ignores order and extra lines, since
        // connecting sets inputs of its own before the design is sent.
        for (const QString& line : expected) {
            QVERIFY2(!sent.filter(line).isEmpty(), qPrintable(sent.join('\n')));
        }
        ExpectControlsBack(c);
    }
};

QTEST_MAIN(TestE2eFeedback)
#include "test_e2e_feedback.moc"
