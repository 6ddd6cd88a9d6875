// Tracking through its widgets: read only from a unit on "PC", locked with
// zeros for any other, the values and their ranges, and the keys it swallows.
#include <QLineEdit>
#include <QPushButton>

#include "engine/GridLayout.h"
#include "engine/MessageCatalog.h"
#include "service_support.h"
#include "ui/common/CValueRow.h"
#include "ui/lcd/CTrackingDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// The answer the wall gives to the 0x4B read: two bytes of 0x01, then the four values in row
// order, each raised by 127. So 77 is -50, 127 is 0, 104 is -23 and 167 is 40. Tests compare with
// these decoded numbers, so a change here must be carried through to them.
const std::vector<uint8_t> EdgeValues{0x01, 0x01, 77, 127, 104, 167};

} // namespace

// Each test builds its own wall and console and opens the dialog through Open or OpenAnswered. The
// wall answers when a test hands it a frame, so a test that withholds one plays a silent unit.
// Virtual time lets the waits of the dialog and the protocol pass by Advance or Until.
class TestLcdTracking : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Connected to a 2 x 1 wall, unit 1 on state, tracking open.
    CTrackingDlg* Open(Console& c, LoopbackWall& wall, uint8_t state) {
        // The order matters: unit 1's own state goes in after the grid is reset and before Ctrl+T,
        // because the dialog decides by it whether to read. InputDvi2 leads to a read, InputDvi1
        // to a locked dialog. The messages are emptied last, so that a test finds just those it
        // causes itself.
        ConnectLan(c, wall);
        GridReset(c.state, 2, 1, InputDvi1);
        c.state.Displays[1].State = state;
        QTest::keyClick(c.window.get(), Qt::Key_T, Qt::ControlModifier);
        c.presenter.messages.clear();
        return c.window->Tools().Get<CTrackingDlg>(ToolDialog::Tracking);
    }

    // Returns with the values shown and the protocol idle, ready for a test to send something.
    // Failures come back as null, since QVERIFY holds a plain return and cannot stand in a
    // function that returns a pointer; callers check the result.
    CTrackingDlg* OpenAnswered(Console& c, LoopbackWall& wall) {
        CTrackingDlg* d = Open(c, wall, InputDvi2);
        if (d == nullptr || !Until(c, wall, [&] { return FramesOf(wall, 0x4B).size() == 1; })) {
            return nullptr;
        }
        // Both conditions are needed: -50 shows that the answer was decoded (77 - 127), and
        // ProtocolBusy at 0 that the read is finished, so the test's next command does not meet
        // one still running.
        if (!AnswerTaken(c, wall, AnswerFrame(0x4B, EdgeValues)) || !Until(c, wall, [&] {
                return c.state.LcdTrackFrequency == -50 && c.state.ProtocolBusy == 0;
            })) {
            return nullptr;
        }
        return d;
    }

    // Rows count from 1, in the order frequency, phase, line start, pixel start.
    static QStringList Texts(CTrackingDlg* d) {
        QStringList texts;
        for (int row = 1; row <= 4; ++row) {
            texts << d->Row(row)->Edit()->text();
        }
        return texts;
    }

    // Gives null when no descendant has both this type and this object name. The callers use the
    // result unchecked, so a widget renamed in the dialog must be renamed here too.
    template <class T> static T* Child(QWidget* parent, const char* name) {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    // Runs before each test and each data row. They share one folder and one file name, so without
    // this a configuration saved by one would be loaded by the next.
    void init() { QFile::remove(Ini()); }

    void PcUnitIsReadAndUnlocked() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        QCOMPARE(c.state.TrackingOpen, 1);
        QCOMPARE(d->windowTitle(), QStringLiteral("Tracking"));
        // Start byte 0x02, the code, the number of data bytes, the data, end byte 0x03.
        QCOMPARE(FramesOf(wall, 0x4B).front(), Bytes({0x02, 0x4B, 0x02, 0x01, 0x01, 0x03}));
        QCOMPARE(Texts(d), (QStringList{"-50", "0", "-23", "40"}));
        QCOMPARE(c.state.LcdTrackFrequency, -50);
        QCOMPARE(c.state.LcdTrackPixelStart, 40);
        QVERIFY(Child<QPushButton>(d, "btnTrackingAuto")->isEnabled());
        // Closing clears the values.
        d->close();
        // The pixel start was 40 a moment ago, so 0 here can come from nothing but the closing.
        QCOMPARE(c.state.TrackingOpen, 0);
        QCOMPARE(c.state.LcdTrackPixelStart, 0);
    }

    void OtherInputStaysLockedAndSendsNothing() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = Open(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        // A count of zero proves something only after a request has had time to go out and
        // whatever was sent has reached the wall.
        c.Advance(600);
        QVERIFY(AllArrived(c, wall));
        QCOMPARE(FramesOf(wall, 0x4B).size(), 0);
        QCOMPARE(Texts(d), (QStringList{"?", "?", "?", "?"}));
        QVERIFY(!d->Row(2)->Edit()->isEnabled());
        QVERIFY(!Child<QPushButton>(d, "btnTrackingAuto")->isEnabled());
        QVERIFY(Child<QPushButton>(d, "btnExit")->isEnabled());
        QVERIFY(!d->IsTimerActive(1)); // it does not wait for an answer that cannot come
    }

    // Unit 1's values are no values of unit 2's.
    void SelectingAUnitNotOnPcLocksKnowingNothing() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        auto* grid = c.window->Grid();
        const DisplayRecord& unit2 = c.state.Displays[2];
        // The middle of unit 2's cell, taken from its own record, so the click hits it whatever
        // size the grid has. Unit 2 still has the input given at the reset, not unit 1's.
        QTest::mouseClick(
            grid, Qt::RightButton, {},
            QPoint((unit2.CellLeft + unit2.CellRight) / 2, (unit2.CellTop + unit2.CellBottom) / 2));
        QCOMPARE(int(c.state.CurrentPDPID), 2);
        QCOMPARE(Texts(d), (QStringList{"?", "?", "?", "?"}));
        QVERIFY(!d->Row(1)->Edit()->isEnabled());
        QVERIFY(!Child<QPushButton>(d, "btnTrackingAuto")->isEnabled());
    }

    // Two quick "+" on -50: the edit shows -48 at once and the wall gets -49,
    // then -48; a silent unit took neither and the edit goes back to -50.
    void QuickStepsEndAtTheLatestTarget_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("UnitAnswers") << true;
        QTest::newRow("UnitSilent") << false;
    }
    void QuickStepsEndAtTheLatestTarget() {
        QFETCH(bool, answers);
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        // Two sends in all for each command. The silent case counts on it: the frame for -49 goes
        // out twice, then the step is given up.
        c.state.RtyNum = 2;
        QLineEdit* edit = d->Row(1)->Edit();
        QCOMPARE(edit->text(), QStringLiteral("-50"));
        auto* plus = Child<QPushButton>(d, "btnFrequencyPlus");
        QTest::mouseClick(plus, Qt::LeftButton);
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("-48"));
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x4C).isEmpty(); }));
        const QByteArray first = FramesOf(wall, 0x4C).front();
        if (answers) {
            QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x4C, {0x01, 0x01})));
            // Waits for a frame that differs from the first, which carries -49 as 78; the new one
            // carries -48 as 79.
            QVERIFY(Until(c, wall, [&] {
                return FramesOf(wall, 0x4C).size() >= 2 && FramesOf(wall, 0x4C).back() != first;
            }));
            QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x4C, {0x01, 0x01})));
        }
        // The timer counts as well as the sequence: a step still waiting on it could change the
        // edit and the frames after they are compared.
        QVERIFY(Until(c, wall, [&] {
            return c.state.SequenceActive == 0 && !d->IsTimerActive(CTrackingDlg::NextStepTimer);
        }));
        QCOMPARE(edit->text(), answers ? QStringLiteral("-48") : QStringLiteral("-50"));
        const QList<QByteArray> frames = FramesOf(wall, 0x4C);
        if (answers) {
            QCOMPARE(frames.size(), 2);
            QVERIFY(frames.back() != frames.front());
            QCOMPARE(c.state.LcdTrackFrequency, -48);
        } else {
            QCOMPARE(frames, QList<QByteArray>(2, first)); // -49 sent and resent, no -48
        }
    }

    void ValuesInTheirRanges_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");  // -1 "-", +1 "+", 0 Enter
        QTest::addColumn<int>("sent"); // the value, or 999: nothing sent, the message
        QTest::newRow("PhaseTopPlus")
            << 2 << QStringLiteral("Phase") << QStringLiteral("63") << +1 << 999;
        // A step starts from the typed text, not from the value last read: 0 - 1 is -1, below the
        // range, just as 63 + 1 above is beyond it.
        QTest::newRow("PhaseZeroMinus")
            << 2 << QStringLiteral("Phase") << QStringLiteral("0") << -1 << 999;
        QTest::newRow("FrequencyEnterBelow")
            << 1 << QStringLiteral("Frequency") << QStringLiteral("-51") << 0 << 999;
        // The leading number counts and the rest is dropped: the edit then shows 10 and the frame
        // carries 137.
        QTest::newRow("FrequencyEnterTrailingText")
            << 1 << QStringLiteral("Frequency") << QStringLiteral("10x") << 0 << 10;
        // -22 - 1 is -23, sent as 104. The unit reported that same value on opening, so a step
        // back to the known value must still be sent.
        QTest::newRow("LineStartMinus")
            << 3 << QStringLiteral("LineStart") << QStringLiteral("-22") << -1 << -23;
        QTest::newRow("PixelStartPlus")
            << 4 << QStringLiteral("PixelStart") << QStringLiteral("39") << +1 << 40;
    }
    void ValuesInTheirRanges() {
        QFETCH(int, row);
        QFETCH(QString, widget);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, sent);
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        // Each row has its own set command, following the read's 0x4B: 0x4C for row 1 up to 0x4F
        // for row 4.
        const uint8_t code = uint8_t(0x4B + row);
        QLineEdit* edit = d->Row(row)->Edit();
        // The text as read from the unit, to which a refused entry must return.
        const QString before = edit->text();
        edit->setFocus();
        edit->selectAll();
        // "x" is swallowed by the dialog, so type the text in directly.
        edit->insert(typed);
        if (key == 0) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            // The object name is put together from the row's widget name, such as btnPhaseMinus.
            // The temporary byte array lives until the whole statement ends, so the pointer into
            // it stays valid during the search.
            QTest::mouseClick(
                Child<QPushButton>(d, (QStringLiteral("btn") + widget +
                                       (key < 0 ? QStringLiteral("Minus") : QStringLiteral("Plus")))
                                          .toLatin1()
                                          .constData()),
                Qt::LeftButton);
        }
        // 999 cannot be mistaken for a value: with 127 added it would not fit the frame's single
        // byte.
        if (sent == 999) {
            QCOMPARE(c.presenter.messages, std::vector<int>{MsgOutOfRange});
            QCOMPARE(edit->text(), before);
            c.Advance(150);
            QVERIFY(AllArrived(c, wall));
            QCOMPARE(FramesOf(wall, code).size(), 0);
        } else {
            QVERIFY(c.presenter.messages.empty());
            QCOMPARE(edit->text(), QString::number(sent));
            QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, code).isEmpty(); }));
            // The unit takes value + 127.
            QCOMPARE(FramesOf(wall, code).front(),
                     Bytes({0x02, code, 0x03, 0x01, 0x01, sent + 127, 0x03}));
        }
    }

    void EAndXTypeNothing() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        QLineEdit* edit = d->Row(2)->Edit();
        edit->setFocus();
        // Puts the cursor behind the "0" with nothing selected, so the 5 is added to it and the
        // result is "05" and not "5".
        edit->end(false);
        QTest::keyClicks(edit, "eExX5");
        QCOMPARE(edit->text(), QStringLiteral("05"));
        // Escape closes an ordinary QDialog; this one must stay open.
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(c.window->Tools().IsOpen(ToolDialog::Tracking));
    }

    void WrongAnswerShowsNothingKnown() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = Open(c, wall, InputDvi2);
        QVERIFY(d != nullptr);
        // The request is on the wire (a busy machine may see it resent).
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x4B).isEmpty(); }));
        // Its 77 and 127 would read as -50 and 0, but with two values missing none may be taken
        // over: the edits show "?" and the state stays 0.
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x4B, {0x01, 0x01, 77, 127}))); // length 4
        // Any answer ends the command, which unlocks the dialog; nothing of
        // the unit is known, also once the dialog's waits for its answer are over.
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        c.Advance(400);
        QCOMPARE(Texts(d), (QStringList{"?", "?", "?", "?"}));
        QCOMPARE(c.state.LcdTrackFrequency, 0);
    }

    void TrackingAutoRereadsAfterThreeSeconds() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CTrackingDlg* d = OpenAnswered(c, wall);
        QVERIFY(d != nullptr);
        // Read before the click, so the measured span covers the whole wait, by the console's own
        // clock.
        const long clicked = c.clock->Now();
        QTest::mouseClick(Child<QPushButton>(d, "btnTrackingAuto"), Qt::LeftButton);
        QVERIFY(!d->Row(1)->Edit()->isEnabled());
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x4A).isEmpty(); }));
        QCOMPARE(FramesOf(wall, 0x4A).front(), Bytes({0x02, 0x4A, 0x02, 0x01, 0x01, 0x03}));
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x4A, {0x01, 0x01})));
        // The first 0x4B frame is the read made on opening, the second the one under test.
        QVERIFY(Until(c, wall, [&] { return FramesOf(wall, 0x4B).size() == 2; }));
        QVERIFY2(c.clock->Now() - clicked >= 3000,
                 qPrintable(QString::number(c.clock->Now() - clicked)));
    }
};

QTEST_MAIN(TestLcdTracking)
#include "test_lcd_tracking.moc"
