// The LCD dialogs against the wall simulator on a loopback port: the
// sheet shows the simulated unit's status, a stepped picture value and a
// tracking value come back from the unit, a picture data file round trip
// reaches the unit, and one refresh cascade runs all three dialogs in turn.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "ConsoleOnWallSim.h"
#include "protocol/StatusAnswer.h"
#include "ui/common/CValueRow.h"
#include "ui/lcd/CPStatusPageDlg.h"
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/lcd/CTrackingDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

// Drives the console window with key presses and mouse clicks against a WallSim process and checks
// both ends: the text in the dialogs and the lines the simulator prints. Each test starts its own
// simulator on port 0, builds a Console on the common ini path, connects, opens a dialog and waits
// until the console is idle before it sends the next command. A value counts as read back when the
// simulator has printed the change and the dialog shows it after a new query. The tests share the
// temporary directory, so init() removes the settings file before each one.
class TestE2eLcd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The path is the same for every test in the class, because the directory lives as long as the
    // test object.
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Reads the label at the moment of the call, so the QTRY macros, which evaluate their
    // expression again on each poll, see a status that arrives later.
    static QString Status(CPropertySheetDlg* sheet, StatusField field) {
        return sheet->StatusPage()->Value(field)->text();
    }

  private slots:
    // Settings left by one test would otherwise be the starting state of the next console. The
    // result is ignored because there may be no file to remove.
    void init() { QFile::remove(Ini()); }

    void SheetShowsTheSimulatedUnit() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        // Declared after the simulator and so destroyed before it: the console goes while its peer
        // is still running.
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim, c.Find<QRadioButton>("rbtnDvi1")));
        for (char letter : CNOVUDlg::SequenceB) {
            // Qt numbers the letter keys in sequence, so 'A' gives Key_A + 0 and 'C' gives Key_A +
            // 2. This holds for capital letters; a small letter would land 32 codes further on.
            QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + (letter - 'A')));
        }
        // Typing the sequence must have opened the sheet by now; the lookup is not repeated, and
        // the lines below use the pointer.
        auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
        QVERIFY(sheet != nullptr);
        // What the simulator keeps for unit 1.
        QTRY_COMPARE_WITH_TIMEOUT(Status(sheet, StatusField::PowerStatus), QStringLiteral("ON"),
                                  5000);
        // These comparisons do not wait. They rely on the answer that set the power field having
        // filled the other fields as well.
        QCOMPARE(Status(sheet, StatusField::QuvaId), QStringLiteral("1"));
        QCOMPARE(Status(sheet, StatusField::InputSource), QStringLiteral("DVI"));
        QCOMPARE(Status(sheet, StatusField::Resolution), QStringLiteral("1280x1024x60"));
        QCOMPARE(Status(sheet, StatusField::FanStatus), QStringLiteral("AUTO"));
        // The unit sign is the single character U+2103, so a degree sign followed by a C would not
        // match.
        QCOMPARE(Status(sheet, StatusField::Temperature1), QStringLiteral("+37\u2103"));
        QCOMPARE(Status(sheet, StatusField::Fan), QStringLiteral("GOOD"));
        QCOMPARE(Status(sheet, StatusField::FirmwareVersion), QStringLiteral("100703.2"));
        // The tab change and the clicks below start from a finished sequence, not in the middle of
        // the status query.
        QVERIFY(WaitUntilIdle(c, 10000));

        sheet->Tabs()->setCurrentIndex(1);
        auto* serial = sheet->findChild<QLineEdit*>(QStringLiteral("editIpSerial"));
        auto* elapsed = sheet->findChild<QLineEdit*>(QStringLiteral("editElapsed"));
        QCOMPARE(serial->text(), QStringLiteral("12345678"));
        QCOMPARE(elapsed->text(), QStringLiteral("001237"));

        // A new serial number: the engine re-reads the sheet after the unit's answer.
        serial->setText(QStringLiteral("123"));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("btnIpSet")),
                          Qt::LeftButton);
        // The three typed digits reach the unit padded to eight: "123" becomes 00000123.
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("IP serial 00000123")), 5000);
        // The edit held "123" after typing, so eight digits here show that it was filled again
        // from the console's side and is not the typed text left standing.
        QTRY_COMPARE_WITH_TIMEOUT(serial->text(), QStringLiteral("00000123"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));

        // The elapsed time reset and full-speed fan come back in the next status.
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("btnElapsedInit")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(elapsed->text(), QStringLiteral("000000"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("btnFanFullSpeed")),
                          Qt::LeftButton);
        // Waits for the unit to report the change first; a refresh sent before that could still
        // fetch the old fan status.
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("unit 1: fan full speed")),
                                 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        c.window->Tools().Refresh(ToolDialog::Sheet);
        // The label read AUTO at the start of the test, so the new text has to come from the
        // refresh just asked for.
        QTRY_COMPARE_WITH_TIMEOUT(Status(sheet, StatusField::FanStatus),
                                  QStringLiteral("FULL SPEED"), 5000);
    }

    void PictureValueIsReadBack() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim, c.Find<QRadioButton>("rbtnDvi1")));
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        auto* picture = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
        QVERIFY(picture != nullptr);
        // Rows are counted from 1: brightness is row 1 here, and contrast is row 2 in the tests
        // below.
        QLineEdit* brightness = picture->Row(1)->Edit();
        // Waits for the first reading, since the plus button needs a known value to step from.
        QTRY_COMPARE_WITH_TIMEOUT(brightness->text(), QStringLiteral("50"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::mouseClick(picture->findChild<QPushButton*>(QStringLiteral("btnUserBrightnessPlus")),
                          Qt::LeftButton);
        // One click is one step, so 50 becomes 51 on the unit.
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("unit 1: brightness 51")),
                                 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        // Read anew from the unit: nothing known first, then the unit's value.
        c.window->Tools().Refresh(ToolDialog::Picture);
        // Compared without waiting, straight after the refresh: a polling check could miss the
        // short time in which the edit shows the question mark.
        QCOMPARE(brightness->text(), QStringLiteral("?"));
        // The question mark has replaced the stepped value, so the 51 seen now is the unit's
        // answer and not what the click left in the edit.
        QTRY_COMPARE_WITH_TIMEOUT(brightness->text(), QStringLiteral("51"), 5000);
    }

    void TrackingOnAPcUnitIsReadBack() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim, c.Find<QRadioButton>("rbtnDvi2")));
        // Confirms that the choice of DVI2 has reached the record of unit 1 before the tracking
        // dialog is opened for it. Displays is indexed by unit number.
        QCOMPARE(int(c.state.Displays[1].State), int(InputDvi2));
        QTest::keyClick(c.window.get(), Qt::Key_T, Qt::ControlModifier);
        auto* tracking = c.window->Tools().Get<CTrackingDlg>(ToolDialog::Tracking);
        QVERIFY(tracking != nullptr);
        QLineEdit* phase = tracking->Row(2)->Edit();
        QTRY_COMPARE_WITH_TIMEOUT(phase->text(), QStringLiteral("32"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::mouseClick(tracking->findChild<QPushButton*>(QStringLiteral("btnPhasePlus")),
                          Qt::LeftButton);
        // The phase starts at 32, so one click on plus must give 33.
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("unit 1: tracking phase 33")),
                                 5000);
        // The step's command has ended before the refresh asks again.
        QVERIFY(WaitUntilIdle(c, 10000));
        c.window->Tools().Refresh(ToolDialog::Tracking);
        QCOMPARE(phase->text(), QStringLiteral("?"));
        QTRY_COMPARE_WITH_TIMEOUT(phase->text(), QStringLiteral("33"), 5000);
        // The shared state must agree with the edit, not just the text on the screen.
        QCOMPARE(c.state.LcdTrackPhase, 33);
    }

    // Unit 2 is silent: picture control and tracking show nothing for it,
    // neither zeros nor unit 1's values, and a step sends nothing it would
    // then claim.
    void ASilentUnitShowsNoValuesItNeverGave() {
        // A 2 x 2 wall in which unit 2 gives no answers, while units 1, 3 and 4 behave as usual.
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2"), QStringLiteral("--silent"), QStringLiteral("2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        // Fewer tries make each command to the silent unit give up sooner, which keeps the
        // sequences within the waits below.
        c.state.RtyNum = 3;
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        c.Find<QLineEdit>("editX")->setText(QStringLiteral("2"));
        c.Find<QLineEdit>("editY")->setText(QStringLiteral("2"));
        c.Find<QRadioButton>("rbtnDvi2")->setChecked(true);
        c.state.IPaddress = "127.0.0.1";
        c.state.LanPort = uint16_t(sim.Port());
        // With ComPort at 0 the connect key uses the LAN address and port set above.
        c.state.ComPort = 0;
        QTest::keyClick(c.window.get(), Qt::Key_C, Qt::ControlModifier);
        // Three of the four units can report an input; waiting for a fourth would run into the
        // timeout because unit 2 is silent.
        QTRY_VERIFY_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral(": input ")).size() >= 3, 20000);
        QVERIFY(WaitUntilIdle(c, 20000));
        QTest::keyClick(c.window.get(), Qt::Key_T, Qt::ControlModifier);
        auto* tracking = c.window->Tools().Get<CTrackingDlg>(ToolDialog::Tracking);
        QVERIFY(tracking != nullptr);
        // Unit 1's real values are put on the screen first. Without them, question marks for unit
        // 2 would not show that old values are cleared.
        QTRY_COMPARE_WITH_TIMEOUT(tracking->Row(2)->Edit()->text(), QStringLiteral("32"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        auto* picture = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
        QVERIFY(picture != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(picture->Row(1)->Edit()->text(), QStringLiteral("50"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));

        // The operator selects unit 2 with a right click: both windows read it.
        const DisplayRecord& unit2 = c.state.Displays[2];
        // The right button selects the unit under the pointer. The point is the middle of the
        // cell, halfway between its left and right and its top and bottom edges.
        QTest::mouseClick(
            c.window->Grid(), Qt::RightButton, {},
            QPoint((unit2.CellLeft + unit2.CellRight) / 2, (unit2.CellTop + unit2.CellBottom) / 2));
        QCOMPARE(int(c.state.CurrentPDPID), 2);
        // A question mark is also what a dialog shows while it waits for an answer. The check
        // therefore waits until both answer timers and the sequence have ended, so that the marks
        // below are the final result.
        QTRY_VERIFY_WITH_TIMEOUT(!picture->IsTimerActive(CPictureControlDlg::AnswerTimer) &&
                                     !tracking->IsTimerActive(1) && c.state.SequenceActive == 0,
                                 20000);
        QVERIFY(WaitUntilIdle(c, 20000));
        for (int row : {1, 2, 3, 4}) {
            QCOMPARE(picture->Row(row)->Edit()->text(), QStringLiteral("?"));
            QCOMPARE(tracking->Row(row)->Edit()->text(), QStringLiteral("?"));
        }
        // Nothing to step from: the edit stays as it is.
        auto* contrastPlus =
            picture->findChild<QPushButton*>(QStringLiteral("btnUserContrastPlus"));
        // The button may be disabled when there is no value; then there is nothing to click, and
        // the edit must still be unchanged.
        if (contrastPlus->isEnabled()) {
            QTest::mouseClick(contrastPlus, Qt::LeftButton);
            QTest::mouseClick(contrastPlus, Qt::LeftButton);
        }
        // Checked twice: here for a value worked out at the click, and again after the idle wait
        // for one that arrives with the end of a command.
        QCOMPARE(picture->Row(2)->Edit()->text(), QStringLiteral("?"));
        QVERIFY(WaitUntilIdle(c, 10000));
        QCOMPARE(picture->Row(2)->Edit()->text(), QStringLiteral("?"));
    }

    void SavedPictureFileReachesTheUnit() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim, c.Find<QRadioButton>("rbtnDvi1")));
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        auto* picture = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
        QVERIFY(picture != nullptr);
        QLineEdit* contrast = picture->Row(2)->Edit();
        QTRY_COMPARE_WITH_TIMEOUT(contrast->text(), QStringLiteral("50"), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));

        const QString path = m_dir.filePath(QStringLiteral("unit1.pdt"));
        QVERIFY(picture->SaveUserDataTo(path));
        // Holds the texts in row order from index 0, so row 2 is saved[1] and row 19 is saved[18].
        QStringList saved;
        for (int row = 1; row <= PictureRowCount; ++row) {
            saved << picture->Row(row)->Edit()->text();
        }

        // Change two values on the unit.
        auto* plus = picture->findChild<QPushButton*>(QStringLiteral("btnUserContrastPlus"));
        QTest::mouseClick(plus, Qt::LeftButton);
        // The unit has to differ from the file before loading, or the load would prove nothing:
        // contrast goes from 50 to 51 here and dimming down to 99 below.
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("unit 1: contrast 51")),
                                 5000);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::mouseClick(picture->findChild<QPushButton*>(QStringLiteral("btnUserDimmingMinus")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sim.Output().contains(QStringLiteral("unit 1: dimming 99")), 5000);
        QVERIFY(WaitUntilIdle(c, 10000));

        // The file brings the saved values back to the unit in one 0x86 frame.
        const qsizetype mark = sim.Lines().size();
        // The mark is the number of lines printed so far, so the searches below skip the picture
        // data sent when the dialog was opened.
        QVERIFY(picture->LoadUserDataFrom(path));
        QTRY_VERIFY_WITH_TIMEOUT(sim.LinesFrom(mark)
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("user data loaded")),
                                 5000);
        QString loaded;
        for (const QString& line : sim.LinesFrom(mark)) {
            if (line.contains(QStringLiteral("user data loaded"))) {
                // Keeps what follows the marker text, that is the list of values separated by
                // spaces. Should several lines match, the last one counts.
                loaded = line.section(QStringLiteral("user data loaded "), 1);
            }
        }
        // Comparing whole lists checks the number and the order of the values too: a missing,
        // extra or swapped value fails.
        QCOMPARE(loaded.split(QLatin1Char(' ')), saved);
        // The console reads the unit afterwards and shows what it has.
        QTRY_COMPARE_WITH_TIMEOUT(FramesSinceMarkContain(sim, mark, "picture data sent"), true,
                                  5000);
        // Contrast was stepped to 51 above, so 50 shows that the saved value has come back.
        QTRY_COMPARE_WITH_TIMEOUT(contrast->text(), QStringLiteral("50"), 5000);
        QCOMPARE(picture->Row(19)->Edit()->text(), saved[18]);
    }

    void CascadeRunsTheThreeDialogsInTurn() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim, c.Find<QRadioButton>("rbtnDvi2")));
        // Opens the sheet; the two keys below add picture control and tracking. Each opening is
        // followed by a wait, so its own query is over before the next starts.
        for (char letter : CNOVUDlg::SequenceB) {
            QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + (letter - 'A')));
        }
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        QVERIFY(WaitUntilIdle(c, 10000));
        QTest::keyClick(c.window.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(WaitUntilIdle(c, 10000));
        // Each open dialog counts 1, so the sum is 1 + 1 + 1 = 3; with one of them closed the
        // cascade could not be complete.
        QCOMPARE(c.state.SheetOpen + c.state.PictureOpen + c.state.TrackingOpen, 3);

        // Selecting unit 3 refreshes every open dialog for it, one after another.
        const qsizetype mark = sim.Lines().size();
        const DisplayRecord& unit3 = c.state.Displays[3];
        QTest::mouseClick(
            c.window->Grid(), Qt::RightButton, {},
            QPoint((unit3.CellLeft + unit3.CellRight) / 2, (unit3.CellTop + unit3.CellBottom) / 2));
        QCOMPARE(int(c.state.CurrentPDPID), 3);
        QCOMPARE(int(c.state.RefreshChain), 9);
        // Tracking is the last of the three, so once its answer is out the list collected below is
        // complete.
        QTRY_VERIFY_WITH_TIMEOUT(FramesSinceMarkContain(sim, mark, "unit 3: tracking values sent"),
                                 15000);
        QStringList order;
        for (const QString& line : sim.LinesFrom(mark)) {
            // Other units' lines are left out. "unit 3: status sent" passes and is stored as
            // "status sent".
            if (line.startsWith(QStringLiteral("unit 3: "))) {
                order << line.section(QStringLiteral(": "), 1);
            }
        }
        // The exact list is required: a query sent twice, left out or out of turn fails.
        QCOMPARE(order,
                 (QStringList{QStringLiteral("status sent"), QStringLiteral("picture data sent"),
                              QStringLiteral("tracking values sent")}));
        auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
        // The simulator prints its line when it sends, which can be before the console has handled
        // the answer, so the dialogs are polled.
        QTRY_COMPARE(Status(sheet, StatusField::QuvaId), QStringLiteral("3"));
        auto* tracking = c.window->Tools().Get<CTrackingDlg>(ToolDialog::Tracking);
        QTRY_COMPARE(tracking->Row(2)->Edit()->text(), QStringLiteral("32"));
        QVERIFY(tracking->Row(2)->Edit()->isEnabled());
    }

  private:
    // Joins the lines printed since the mark and looks for the text in them. It fetches them anew
    // on each call, so it can stand inside a QTRY macro.
    static bool FramesSinceMarkContain(WallSim& sim, qsizetype mark, const char* text) {
        return sim.LinesFrom(mark).join(QLatin1Char('\n')).contains(QLatin1String(text));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(TestE2eLcd)
#include "test_e2e_lcd.moc"
