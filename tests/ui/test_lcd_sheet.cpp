// The LCD control sheet through its widgets: opened by the hidden sequence,
// the status decoded from the wall's answer, the control page's locks, the
// elapsed-time edit and the IP serial number.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "fixtures/StatusAnswerData.h"
#include "protocol/StatusAnswer.h"
#include "service_support.h"
#include "ui/lcd/CPControlPageDlg.h"
#include "ui/lcd/CPStatusPageDlg.h"
#include "ui/lcd/CPropertySheetDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// The values are picked for the odd cases of decoding: 0x80 shows as -127, 0xFF as an error,
// resolution 62 as not supported, and one serial digit is 0x0A, which is no decimal digit. Tests
// that only need some valid answer use the same data.
std::vector<uint8_t> StatusData(uint8_t id) {
    return test::StatusAnswerData({.id = id,
                                   .power = 1,
                                   .input = 11,
                                   .resolution = 62,
                                   .fanStatus = 1,
                                   .temperature1 = 0x80,
                                   .temperature2 = 0xFF,
                                   .fanHealth = '2',
                                   .firmware = {2, 1, 0, 4, 1, 1, 9},
                                   .ipSerial = {0, 0, 0, 4, 0x0A, 6, 7, 8},
                                   .elapsed = {0, 1, 2, 0, 0, 7}});
}

void TypeSequence(Console& c) {
    for (char letter : CNOVUDlg::SequenceB) {
        // The keys go to the main window, which recognises the sequence itself. The offset from
        // Key_A works for capital letters A to Z.
        QTest::keyClick(c.window.get(), Qt::Key(Qt::Key_A + (letter - 'A')));
    }
}

QString ValueText(CPropertySheetDlg* sheet, StatusField field) {
    // Reads the text as the operator sees it on the status page, not the decoded state behind it;
    // the page has to exist, so the sheet must still be open.
    return sheet->StatusPage()->Value(field)->text();
}

} // namespace

// Each test has a wall and a console of its own, the wall built first so that it goes last. Most
// begin with OpenSheet(), answer its status request and wait until the engine is free before they
// send anything more.
class TestLcdSheet : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // A connected console with the sheet open and its status request on the wire.
    CPropertySheetDlg* OpenSheet(Console& c, LoopbackWall& wall) {
        // The sequence opens nothing without a connection, so the connect has to come first. On
        // return the request is on the wire but unanswered, which leaves each test free to answer
        // it, spoil it or stay silent.
        ConnectLan(c, wall);
        TypeSequence(c);
        auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
        if (sheet == nullptr) {
            return nullptr;
        }
        // Exactly one frame is expected, so a second request at opening would make this fail. As
        // this function returns a value, QVERIFY cannot be used here, and nullptr tells the
        // caller.
        if (!Until(c, wall, [&] { return FramesOf(wall, 0x87).size() == 1; })) {
            return nullptr;
        }
        return sheet;
    }

    template <class T> static T* Child(QWidget* parent, const char* name) {
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    // A new console would otherwise start with the settings an earlier test's console saved.
    void init() { QFile::remove(Ini()); }

    void SequenceOpensOnlyWhileConnected() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        // Typed before any connect, the whole sequence has to be without effect. OpenSheet() then
        // connects and types the same letters on the same console, so the connection is what makes
        // the difference.
        TypeSequence(c);
        QVERIFY(c.window->Tools().Find(ToolDialog::Sheet) == nullptr);
        QCOMPARE(c.state.SheetOpen, 0);

        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QCOMPARE(c.state.SheetOpen, 1);
        QCOMPARE(sheet->windowTitle(), QStringLiteral("LCD Control"));
        QCOMPARE(sheet->Tabs()->tabText(0), QStringLiteral("Status"));
        QCOMPARE(sheet->Tabs()->tabText(1), QStringLiteral("Control"));
        QCOMPARE(FramesOf(wall, 0x87).front(), Bytes({0x02, 0x87, 0x02, 0x01, 0x01, 0x03}));
        // Until the answer is in, the field holds this placeholder and not a value that could be
        // taken for the unit's.
        QCOMPARE(ValueText(sheet, StatusField::Resolution), QStringLiteral("RcvData"));

        // Again while open: the same window, no second request.
        TypeSequence(c);
        QCOMPARE(c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet), sheet);
        // Comparing the pointers alone would miss a second sheet that was made and left hidden, so
        // the window's children are counted as well.
        QCOMPARE(c.window->findChildren<CPropertySheetDlg*>().size(), 1);
        QVERIFY(AllArrived(c, wall));
        QCOMPARE(FramesOf(wall, 0x87).size(), 1);

        sheet->close();
        QCOMPARE(c.state.SheetOpen, 0);
    }

    void AnswerIsDecodedIntoTheFields() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        // Taking the answer and showing it are two steps, so the test waits for one field to be
        // filled before it reads the others.
        QVERIFY(Until(
            c, wall, [&] { return ValueText(sheet, StatusField::QuvaId) == QStringLiteral("1"); }));
        QCOMPARE(ValueText(sheet, StatusField::QuvaId), QStringLiteral("1"));
        QCOMPARE(ValueText(sheet, StatusField::PowerStatus), QStringLiteral("ON"));
        QCOMPARE(ValueText(sheet, StatusField::InputSource), QStringLiteral("DVI"));
        QCOMPARE(ValueText(sheet, StatusField::Resolution), QStringLiteral("Not Supported"));
        QCOMPARE(ValueText(sheet, StatusField::FanStatus), QStringLiteral("FULL SPEED"));
        // Read as one's complement, 0x80 is minus 0x7F, hence -127 and not -128. 0xFF is not a
        // temperature at all and shows as ERROR.
        QCOMPARE(ValueText(sheet, StatusField::Temperature1), QStringLiteral("-127\u2103"));
        QCOMPARE(ValueText(sheet, StatusField::Temperature2), QStringLiteral("ERROR"));
        QCOMPARE(ValueText(sheet, StatusField::Fan), QStringLiteral("DON'T CARE"));
        // The firmware digits 2 1 0 4 1 1 9 are joined with a dot before the seventh. The version
        // below it is the console's own and does not come from the answer.
        QCOMPARE(ValueText(sheet, StatusField::FirmwareVersion), QStringLiteral("210411.9"));
        QCOMPARE(ValueText(sheet, StatusField::NovuVersion), QStringLiteral("110929"));
        QCOMPARE(sheet->findChild<QLabel*>(QStringLiteral("lblFanStatus"))->text(),
                 QStringLiteral("FAN Status"));
        QCOMPARE(c.state.StatusDecoded, 1);
        // The 0x0A among the serial digits becomes 0 on this path.
        QCOMPARE(c.state.IpSerial, (std::array<uint8_t, 8>{0, 0, 0, 4, 0, 6, 7, 8}));

        // The control page shows the digits the status brought.
        sheet->Tabs()->setCurrentIndex(1);
        // The eight digits 0 0 0 4 0A 6 7 8 appear with the fifth as 0, and the elapsed time is
        // its six digits in a row, leading zero included.
        QCOMPARE(Child<QLineEdit>(sheet, "editIpSerial")->text(), QStringLiteral("00040678"));
        QCOMPARE(Child<QLineEdit>(sheet, "editElapsed")->text(), QStringLiteral("012007"));
    }

    void WrongLengthShowsCheckPower() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        // An answer with the unit number and the 01 but no values still proves that the unit is
        // there. The page therefore keeps the number 1 and asks for a check of the power, while
        // the other values count as unknown.
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, {0x01, 0x01})));
        QVERIFY(Until(c, wall, [&] {
            return ValueText(sheet, StatusField::PowerStatus) == QStringLiteral("Check Power");
        }));
        QCOMPARE(ValueText(sheet, StatusField::PowerStatus), QStringLiteral("Check Power"));
        QCOMPARE(ValueText(sheet, StatusField::QuvaId), QStringLiteral("1"));
        QCOMPARE(ValueText(sheet, StatusField::Fan), QStringLiteral("Unknown"));
        QCOMPARE(ValueText(sheet, StatusField::NovuVersion), QStringLiteral("110929"));
    }

    void SilentUnitEndsInUnknown() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        // Set before the sheet opens, because the request goes out on opening; two transmissions
        // without an answer then end the wait.
        c.state.RtyNum = 2;
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(Until(c, wall, [&] {
            return ValueText(sheet, StatusField::PowerStatus) == QStringLiteral("Unknown");
        }));
        QCOMPARE(ValueText(sheet, StatusField::PowerStatus), QStringLiteral("Unknown"));
        // The console's own version is no value of the unit's.
        QCOMPARE(ValueText(sheet, StatusField::NovuVersion), QStringLiteral("110929"));
        // The page has to leave its waiting state by itself, not just change its texts.
        QVERIFY(!sheet->StatusPage()->IsWaiting());
    }

    // The link goes while the sheet waits for the unit's status: the unit's
    // values are not known, the console's own version still is.
    void LinkLostDuringAReadKeepsTheVersion() {
        // The wall is held by pointer so that it can be destroyed in the middle of the test, while
        // the console lives on and loses its link.
        auto wall = std::make_unique<LoopbackWall>();
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, *wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(sheet->StatusPage()->IsWaiting());
        wall.reset();
        // Until() needs a wall to work with, and there is none left. The wait therefore runs in
        // real time, up to 5 seconds, until the console notices the closed connection. The unit's
        // fields then show "?", as opposed to the "Unknown" of a unit that stayed silent.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->Linked(), 5000);
        QCOMPARE(ValueText(sheet, StatusField::PowerStatus), QStringLiteral("?"));
        QCOMPARE(ValueText(sheet, StatusField::NovuVersion), QStringLiteral("110929"));
    }

    void RefusedRequestStopsWaitingInTime() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        ConnectLan(c, wall);
        // Another command holds the engine: the request is refused and
        // nothing will ever move RetryLeft.
        c.state.RtyNum = 1;
        c.state.ProtocolBusy = 1;
        c.state.RetryLeft = 5;
        // OpenSheet() cannot serve here, since it waits for a request frame and this request is
        // refused before it is sent. The sheet has to end its wait on its own, with RetryLeft
        // standing still at 5.
        TypeSequence(c);
        auto* sheet = c.window->Tools().Get<CPropertySheetDlg>(ToolDialog::Sheet);
        QVERIFY(sheet != nullptr);
        QVERIFY(Until(c, wall, [&] {
            return ValueText(sheet, StatusField::QuvaId) == QStringLiteral("Unknown");
        }));
        QCOMPARE(ValueText(sheet, StatusField::QuvaId), QStringLiteral("Unknown"));
        QVERIFY(!sheet->StatusPage()->IsWaiting());
        QCOMPARE(FramesOf(wall, 0x87).size(), 0);
        // The engine was marked busy by hand, so it is also released by hand before the console is
        // taken down.
        c.state.ProtocolBusy = 0;
    }

    void SlideShowLocksPatternsButNotTheFan() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        // The lock waits on the status page and is taken when the control page shows.
        c.state.SlideShowRunning = 1;
        c.window->Tools().LockAll(true);
        // The lock has been given but the status page is in front, so the button on the hidden
        // control page is still open. Turning to that page applies it.
        QVERIFY(Child<QPushButton>(sheet, "btnRed")->isEnabled());
        sheet->Tabs()->setCurrentIndex(1);
        for (const char* name : {"btnRed", "btnGreen", "btnBlue", "btnWhite", "btnScreen",
                                 "btnIpSet", "btnElapsedInit", "btnOverTempOn"}) {
            QVERIFY2(!Child<QPushButton>(sheet, name)->isEnabled(), name);
        }
        // The four fan buttons are left out of the slide show's lock, and the click below proves
        // that they also work and are not merely enabled.
        for (const char* name : {"btnFanAuto", "btnFanFullSpeed", "btnFanCheck", "btnFanUncheck"}) {
            QVERIFY2(Child<QPushButton>(sheet, name)->isEnabled(), name);
        }
        QCOMPARE(Child<QPushButton>(sheet, "btnFanCheck")->text(), QStringLiteral("Check"));

        // Fan check still goes out while the show runs: 02 E8 03 ID 01 01 03.
        QTest::mouseClick(Child<QPushButton>(sheet, "btnFanCheck"), Qt::LeftButton);
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0xE8).isEmpty(); }));
        QCOMPARE(FramesOf(wall, 0xE8).front(), Bytes({0x02, 0xE8, 0x03, 0x01, 0x01, 0x01, 0x03}));

        c.state.SlideShowRunning = 0;
        // The control page is in front this time, so the unlock takes effect at once and needs no
        // change of page.
        sheet->Lock(false);
        QVERIFY(Child<QPushButton>(sheet, "btnRed")->isEnabled());
    }

    void TypingIntoElapsedTimeChangesNothing() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        QVERIFY(Until(c, wall, [&] { return c.state.StatusDecoded == uint8_t(1); }));
        QCOMPARE(c.state.StatusDecoded, uint8_t(1));
        sheet->Tabs()->setCurrentIndex(1);
        auto* elapsed = Child<QLineEdit>(sheet, "editElapsed");
        QCOMPARE(elapsed->text(), QStringLiteral("012007"));
        elapsed->setFocus();
        // Digits and Backspace are both tried, since an edit that refuses input could still let
        // its text be deleted.
        QTest::keyClicks(elapsed, "99");
        QTest::keyClick(elapsed, Qt::Key_Backspace);
        QCOMPARE(elapsed->text(), QStringLiteral("012007"));
        // Even a change that gets past the keyboard is undone.
        elapsed->setText(QStringLiteral("5"));
        QCOMPARE(elapsed->text(), QStringLiteral("012007"));
    }

    void SerialWriteIsRightAligned() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        // The status read has to be finished first: a write asked for while the engine is busy
        // would be refused.
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        sheet->Tabs()->setCurrentIndex(1);
        auto* serial = Child<QLineEdit>(sheet, "editIpSerial");
        serial->clear();
        QTest::keyClicks(serial, "12x3"); // the edit takes digits only
        QCOMPARE(serial->text(), QStringLiteral("123"));
        // Enter anywhere on the page writes it.
        QTest::keyClick(serial, Qt::Key_Return);
        // The three typed digits are filled up with zeros on the left to eight, so 123 goes out as
        // 0 0 0 0 0 1 2 3. With the unit number and the 01 that makes the length 10, hex 0A.
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x76).isEmpty(); }));
        QCOMPARE(FramesOf(wall, 0x76).front(),
                 Bytes({0x02, 0x76, 0x0A, 0x01, 0x01, 0, 0, 0, 0, 0, 1, 2, 3, 0x03}));
        // Escape on the page does not close the sheet.
        QTest::keyClick(serial, Qt::Key_Escape);
        QVERIFY(c.window->Tools().IsOpen(ToolDialog::Sheet));
    }

    void SerialGetWithABadDigitShowsDashes() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        sheet->Tabs()->setCurrentIndex(1);
        auto* serial = Child<QLineEdit>(sheet, "editIpSerial");
        // A resend a second apart: the answer below is in long before the
        // request runs out, however slowly this machine gets to it.
        c.state.DelayTime = 1000;
        QTest::mouseClick(Child<QPushButton>(sheet, "btnIpGet"), Qt::LeftButton);
        // The edit is closed from the click until the answer is in, so nothing typed in between
        // can be overwritten by it.
        QVERIFY(!serial->isEnabled());
        // The request is on the wire (a busy machine may see it resent).
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x75).isEmpty(); }));
        QCOMPARE(FramesOf(wall, 0x75).front(), Bytes({0x02, 0x75, 0x02, 0x01, 0x01, 0x03}));
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x75, {0x01, 0x01, 1, 2, 3, 4, 0x0A, 6, 7, 8})));
        // Here a digit of 0x0A spoils the whole number and shows eight dashes, unlike the status
        // answer, where the same byte turns into a 0. The state keeps the bytes as they came.
        QVERIFY(Until(c, wall, [&] { return serial->text() == QStringLiteral("--------"); }));
        QCOMPARE(serial->text(), QStringLiteral("--------"));
        // The dashes are the answer's, not a request that went unanswered.
        QCOMPARE(c.state.IpSerial, (std::array<uint8_t, 8>{1, 2, 3, 4, 0x0A, 6, 7, 8}));
        QVERIFY(serial->isEnabled());
        // "--------" is no number: Set sends nothing.
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        // The engine is free at this point, so the missing 0x76 frame can only be due to the
        // dashes and not to a busy engine.
        QTest::mouseClick(Child<QPushButton>(sheet, "btnIpSet"), Qt::LeftButton);
        QVERIFY(AllArrived(c, wall));
        QCOMPARE(FramesOf(wall, 0x76).size(), 0);
    }

    void RefreshWithControlPageReadsTheDigitsLate() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        sheet->Tabs()->setCurrentIndex(1);
        sheet->Refresh();
        auto* serial = Child<QLineEdit>(sheet, "editIpSerial");
        // The refresh closes the edit until the new digits are known, although the old ones are
        // still valid in form.
        QVERIFY(!serial->isEnabled());
        QVERIFY(Until(c, wall, [&] {
            return FramesOf(wall, 0x87).size() >= 2;
        })); // the refresh's request (perhaps resent)
        std::vector<uint8_t> data = StatusData(1);
        // Place 25 holds the fifth serial digit, 0x0A in the usual data. With 9 there the number
        // reads 00049678 and differs from the 00040678 of the first answer, so the wait cannot end
        // on the old text.
        data[25] = 9;
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, data)));
        QVERIFY(Until(c, wall, [&] { return serial->text() == QStringLiteral("00049678"); }));
        QCOMPARE(serial->text(), QStringLiteral("00049678"));
        QVERIFY(serial->isEnabled());
    }

    void ButtonsSendNothingWhileDisconnected() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPropertySheetDlg* sheet = OpenSheet(c, wall);
        QVERIFY(sheet != nullptr);
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x87, StatusData(1))));
        QVERIFY(Until(c, wall, [&] { return c.state.ProtocolBusy == 0; }));
        sheet->Tabs()->setCurrentIndex(1);
        // Only the console's flag changes; the connection to the wall stays up. A frame sent in
        // spite of the flag would therefore still arrive and be counted.
        c.state.Connected = 0;
        // Everything the wall has received is counted, not the frames of one command, because the
        // four buttons would send different ones.
        const qsizetype before = wall.received.size();
        for (const char* name : {"btnRed", "btnFanCheck", "btnIpGet", "btnIpSet"}) {
            QTest::mouseClick(Child<QPushButton>(sheet, name), Qt::LeftButton);
        }
        QVERIFY(AllArrived(c, wall));
        QCOMPARE(wall.received.size(), before);
        // The link was never cut, so the flag is made to agree with it again before the console is
        // taken down.
        c.state.Connected = 1;
    }
};

QTEST_MAIN(TestLcdSheet)
#include "test_lcd_sheet.moc"
