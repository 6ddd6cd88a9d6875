// Picture control through its widgets: the values read from the wall, the
// rows each input unlocks, stepping and entering in full integers, the
// hidden sequence, and picture data files through the file dialogs.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>
#include <iterator>

#include "engine/MessageCatalog.h"
#include "formats/PictureDataFile.h"
#include "service_support.h"
#include "tests/WaitingFifo.h"
#include "ui/common/CValueRow.h"
#include "ui/lcd/CPictureControlDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// A picture answer: every one-byte value is its row number + 10, the RGB
// values 0x0100 + row number; gain G of the RGB rows is 0x0400.
std::vector<uint8_t> PictureData(uint8_t id) {
    // The array starts as 54 zeros, so a byte that no row claims stays 0. Byte 0 is the unit
    // number, byte 1 is 01, and each row then writes its own value at its answerByte.
    std::vector<uint8_t> d(54, 0);
    d[0] = id;
    d[1] = 0x01;
    for (const PictureRow& row : PictureRows) {
        const auto at = std::size_t(row.answerByte);
        // A wide row takes two bytes, high byte first: row 10 becomes 01 0A, which the dialog
        // shows as 266. A one-byte row takes its number plus 10, so row 1 is 11 and row 19 is 29.
        // Different rows thus hold different values, and a value shown in the wrong row fails a
        // check.
        if (row.wide) {
            d[at] = 0x01;
            d[at + 1] = uint8_t(row.number);
        } else {
            d[at] = uint8_t(row.number + 10);
        }
    }
    // Both exceptions have to follow the loop, which has already written 01 0B here for row 11 and
    // 30 for row 20. The gain becomes 1024, and gamma becomes 4, inside its range of 1 to 6.
    d[15] = 0x04; // RGB gain G
    d[16] = 0x00;
    d[53] = 4; // gamma
    return d;
}

QString FixturePath(const char* name) {
    // The two literals are joined at compile time, so NOVU_FIXTURES_DIR has to be defined as a
    // quoted string. The path is not checked here; the Missing row relies on getting one that
    // leads to no file.
    return QStringLiteral(NOVU_FIXTURES_DIR "/pdt/") + QString::fromLatin1(name);
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives the same empty array as a file without content, so a test
    // that wants proof of a written file checks isEmpty() before it parses the bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers the next modal file dialog with name, after checking what it offers.
void AnswerFileDialog(const QString& name, QString* suffix, QStringList* filters) {
    // Arm this before the click that opens the dialog: the click returns only after the modal
    // dialog is closed, so the zero timer has to fire inside the dialog's own event loop. While no
    // file dialog is active, the function arms itself again. suffix and filters are captured as
    // pointers, so their targets have to live until the dialog is answered.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            AnswerFileDialog(name, suffix, filters);
            return;
        }
        *suffix = dialog->defaultSuffix();
        *filters = dialog->nameFilters();
        // accept() is protected in QFileDialog, hence the call by name through the meta-object.
        // Accepting adds the default suffix to a name that has none, so "saved" comes back to the
        // dialog's caller as "saved.pdt".
        dialog->selectFile(name);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// Most tests build a wall and a console of their own and bring them to a known state with
// OpenAnswered(). The data-driven tests that can live with one dialog take it from SharedDialog()
// instead, and have to allow for what their earlier rows left in it.
class TestLcdPicture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Connected, unit 1 on input state, picture control open and answered.
    CPictureControlDlg* OpenAnswered(Console& c, LoopbackWall& wall, uint8_t state,
                                     const std::vector<uint8_t>& answer = PictureData(1)) {
        // The input state is set after the connect and before Ctrl+P, so the dialog opens on the
        // input under test. Failure is reported as nullptr because QVERIFY cannot be used in a
        // function that returns a value; each caller verifies the pointer itself.
        ConnectLan(c, wall);
        c.state.Displays[1].State = state;
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        auto* dialog = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
        if (dialog == nullptr ||
            !Until(c, wall, [&] { return FramesOf(wall, 0x88).size() == 1; })) {
            return nullptr;
        }
        // The answer being taken is not enough: a test that sends at once needs the engine free,
        // so the wait goes on until ProtocolBusy is back at 0.
        if (!AnswerTaken(c, wall, AnswerFrame(0x88, answer)) ||
            !Until(c, wall, [&] { return c.state.ProtocolBusy == 0; })) {
            return nullptr;
        }
        c.presenter.messages.clear(); // the connect message
        return dialog;
    }

    // One answered dialog that the rows of one data-driven test share, so
    // that each row does not wait for a connect and a picture read of its own.
    struct Shared {
        // The wall is declared before the console, so it is built first and destroyed last: the
        // console never outlives the wall it is connected to. d is a plain pointer into that
        // console and is of no use once c is gone.
        explicit Shared(const QString& ini) : c(ini, Time::Virtual) {}
        LoopbackWall wall;
        Console c;
        CPictureControlDlg* d = nullptr;
        QString owner;
    };
    std::unique_ptr<Shared> m_shared;
    // Builds the dialog on the first row and hands the same one to the rows after it. If opening
    // failed, d is null and the next row tries again with a new wall and console. Null is returned
    // both for a failed opening and for a previous command that does not end.
    Shared* SharedDialog() {
        if (!m_shared || m_shared->d == nullptr) {
            m_shared = std::make_unique<Shared>(Ini());
            // currentTestFunction() gives the function without its row tag, so all rows of one
            // test carry the same owner and init() can tell them from the next test.
            m_shared->owner = QLatin1String(QTest::currentTestFunction());
            m_shared->d = OpenAnswered(m_shared->c, m_shared->wall, InputDvi1);
            // One transmission per command: the loopback wall does not answer settings.
            m_shared->c.state.RtyNum = 1;
        }
        Console& c = m_shared->c;
        // The previous row's command has ended.
        if (!Until(c, m_shared->wall, [&] { return c.state.SequenceActive == 0; })) {
            return nullptr;
        }
        // The rows compare the recorded messages and boxes exactly, so whatever the previous row
        // caused has to be gone before this one starts.
        c.presenter.messages.clear();
        c.presenter.boxes.clear();
        return m_shared->d != nullptr ? m_shared.get() : nullptr;
    }

    // Rows count from 1, as PictureRow::number does, while the PictureRows table and the values
    // read from a file count from 0: row 11 is values[10].
    static QLineEdit* Edit(CPictureControlDlg* d, int row) { return d->Row(row)->Edit(); }
    template <class T> static T* Child(QWidget* parent, const char* name) {
        // The search goes through all descendants and gives null if either the object name or the
        // type differs, so the names used in the tests have to follow those set in the dialog.
        return parent->findChild<T*>(QString::fromLatin1(name));
    }

  private slots:
    // Qt Test calls init() before each data row too, not just before each function. That is why
    // the shared dialog is dropped on a change of owner and not every time.
    void init() {
        // A shared dialog lives for the rows of its own test only.
        if (m_shared && m_shared->owner != QLatin1String(QTest::currentTestFunction())) {
            m_shared.reset();
        }
        // Each new console starts without settings saved by an earlier one. While a shared console
        // is alive the file is its own and is left alone.
        if (!m_shared) {
            QFile::remove(Ini());
        }
    }
    // When the last function run is one that shares a dialog, for example when it is run alone by
    // name, no later init() would drop it.
    void cleanupTestCase() { m_shared.reset(); }

    void AnswerFillsTheRowsItShows() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        QCOMPARE(c.state.PictureOpen, 1);
        QCOMPARE(d->windowTitle(), QStringLiteral("Picture Control"));
        QCOMPARE(d->size(), QSize(165, 306));
        // The third byte counts what lies between it and the closing 03: here 2, the unit number 1
        // and the 01. The other frames in these tests are built the same way.
        QCOMPARE(FramesOf(wall, 0x88).front(), Bytes({0x02, 0x88, 0x02, 0x01, 0x01, 0x03}));
        // Expected from PictureData(): 1 + 10, 19 + 10, the gamma of 4 set apart from the loop,
        // and 0x010A = 266 for the wide row 10.
        QCOMPARE(Edit(d, 1)->text(), QStringLiteral("11"));
        QCOMPARE(Edit(d, 19)->text(), QStringLiteral("29"));
        QCOMPARE(Edit(d, 20)->text(), QStringLiteral("4"));
        QCOMPARE(Edit(d, 10)->text(), QStringLiteral("266"));
        // 0x0400 is above the RGB range: shown as the unit said it, not as a 0
        // it never had.
        QCOMPARE(c.state.RgbGainG, uint16_t(0x0400));
        QCOMPARE(Edit(d, 11)->text(), QStringLiteral("1024"));
        QCOMPARE(c.state.StatusDecoded, uint8_t(1));
    }

    void InputDecidesTheServiceRows_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("rgb");
        QTest::addColumn<bool>("video");
        // DVI opens neither group of service rows, InputDvi2 opens the RGB group and InputVideo
        // the video group. No input in this table opens both.
        QTest::newRow("DVI") << int(InputDvi1) << false << false;
        QTest::newRow("PC") << int(InputDvi2) << true << false;
        QTest::newRow("VIDEO") << int(InputVideo) << false << true;
    }
    void InputDecidesTheServiceRows() {
        QFETCH(int, state);
        QFETCH(bool, rgb);
        QFETCH(bool, video);
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, uint8_t(state));
        QVERIFY(d != nullptr);
        // Rows 1, 4 and 20 are open on each of the three inputs. Rows 10 and 16 stand for the RGB
        // and the video group, each checked together with a button of its group so that edit and
        // buttons cannot drift apart.
        QVERIFY(Edit(d, 1)->isEnabled());
        QVERIFY(Edit(d, 4)->isEnabled());
        QVERIFY(Edit(d, 20)->isEnabled());
        QCOMPARE(Edit(d, 10)->isEnabled(), rgb);
        QCOMPARE(Child<QPushButton>(d, "btnRgbOffsetBPlus")->isEnabled(), rgb);
        QCOMPARE(Child<QPushButton>(d, "btnAutoCalibration")->isEnabled(), rgb);
        QCOMPARE(Edit(d, 16)->isEnabled(), video);
        QCOMPARE(Child<QPushButton>(d, "btnVideoColorMinus")->isEnabled(), video);
    }

    void StepAndEnterInFullIntegers_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("widget"); // object names: "btn" + widget + "Minus"/"Plus"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");  // -1 "-", +1 "+", 0 Enter
        QTest::addColumn<int>("sent"); // -1: nothing sent, the message instead
        // 300 cut to one byte would be 44, an ordinary brightness. The typed number has to be
        // judged whole, before any narrowing: 300 - 1 = 299 is still refused, and so is 300 with
        // Enter.
        QTest::newRow("BrightnessTyped300Minus")
            << 1 << QStringLiteral("UserBrightness") << QStringLiteral("300") << -1 << -1;
        QTest::newRow("BrightnessTyped300Enter")
            << 1 << QStringLiteral("UserBrightness") << QStringLiteral("300") << 0 << -1;
        // 0 - 1 is below the range. The step is refused and not wrapped round to 255.
        QTest::newRow("BrightnessZeroMinus")
            << 1 << QStringLiteral("UserBrightness") << QStringLiteral("0") << -1 << -1;
        QTest::newRow("BrightnessPlus")
            << 1 << QStringLiteral("UserBrightness") << QStringLiteral("50") << +1 << 51;
        // Gamma runs from 1 to 6, so 6 + 1 = 7 and 1 - 1 = 0 are both refused. The two Enter rows
        // with 0 and 7 try the same borders without a step, and 2 is the one gamma value here that
        // is sent.
        QTest::newRow("GammaSixPlus")
            << 20 << QStringLiteral("LcdGamma") << QStringLiteral("6") << +1 << -1;
        QTest::newRow("GammaOneMinus")
            << 20 << QStringLiteral("LcdGamma") << QStringLiteral("1") << -1 << -1;
        QTest::newRow("GammaEnterZero")
            << 20 << QStringLiteral("LcdGamma") << QStringLiteral("0") << 0 << -1;
        QTest::newRow("GammaEnterSeven")
            << 20 << QStringLiteral("LcdGamma") << QStringLiteral("7") << 0 << -1;
        QTest::newRow("GammaEnterTwo")
            << 20 << QStringLiteral("LcdGamma") << QStringLiteral("2") << 0 << 2;
        // The text has to be a number as a whole; the leading 1 of "1a" is not sent.
        QTest::newRow("SharpnessEnterText")
            << 3 << QStringLiteral("UserSharpness") << QStringLiteral("1a") << 0 << -1;
        // 255 is the last value that fits the byte. 255 + 1 = 256 has to be refused, since as one
        // byte it would reach the unit as 0.
        QTest::newRow("WhiteBalanceTop")
            << 4 << QStringLiteral("WbGainR") << QStringLiteral("255") << +1 << -1;
    }
    void StepAndEnterInFullIntegers() {
        QFETCH(int, row);
        QFETCH(QString, widget);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, sent);
        Shared* shared = SharedDialog();
        QVERIFY(shared != nullptr);
        Console& c = shared->c;
        LoopbackWall& wall = shared->wall;
        CPictureControlDlg* d = shared->d;
        const PictureRow& r = PictureRows[std::size_t(row - 1)];
        // The shared wall still holds the frames of earlier rows, so frames are counted against
        // this number and not against zero. The text is also noted before typing, because an
        // earlier row may have changed it: after BrightnessPlus the edit holds 51, no longer 11.
        const qsizetype framesBefore = FramesOf(wall, r.code).size();
        const QString before = Edit(d, row)->text();
        QLineEdit* edit = Edit(d, row);
        edit->setFocus();
        // With the old text selected the typed digits replace it; otherwise they would be added to
        // it.
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        if (key == 0) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            auto* button = d->findChild<QPushButton*>(
                QStringLiteral("btn") + widget +
                (key < 0 ? QStringLiteral("Minus") : QStringLiteral("Plus")));
            QVERIFY(button != nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // A refusal shows exactly one message and puts back the text from before the typing, not
        // the typed one. AllArrived() comes before the count, because a frame still on its way
        // would let "nothing sent" pass.
        if (sent < 0) {
            QCOMPARE(c.presenter.messages, std::vector<int>{MsgOutOfRange});
            QCOMPARE(edit->text(), before);
            QVERIFY(AllArrived(c, wall));
            QCOMPARE(FramesOf(wall, r.code).size(), framesBefore);
        } else {
            // The edit shows the new number before the unit has answered, and QuietCommand is read
            // at the same point, before Until() lets the command run on.
            QVERIFY(c.presenter.messages.empty());
            QCOMPARE(edit->text(), QString::number(sent));
            QCOMPARE(c.state.QuietCommand, 1);
            QVERIFY(
                Until(c, wall, [&] { return FramesOf(wall, r.code).size() == framesBefore + 1; }));
            QCOMPARE(FramesOf(wall, r.code).size(), framesBefore + 1);
            // Length 3 covers the unit number, the 01 and the value; BrightnessPlus gives 02, the
            // row's code, 03 01 01 33 03, as 51 is hex 33.
            QCOMPARE(FramesOf(wall, r.code).back(),
                     Bytes({0x02, r.code, 0x03, 0x01, 0x01, sent, 0x03}));
            // Quiet: the main window's controls stay as they are.
            QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());
        }
    }

    // Two quick "+" on 12: the edit shows the operator's target at once, the
    // second waits for the first frame and the wall ends at 14, as the edit
    // does. A silent unit took neither: the edit goes back to 12 and 14 is
    // never sent.
    void QuickStepsEndAtTheLatestTarget_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("UnitAnswers") << true;
        QTest::newRow("UnitSilent") << false;
    }
    void QuickStepsEndAtTheLatestTarget() {
        QFETCH(bool, answers);
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        // Two transmissions let the silent case show that the resend repeats 13 and does not slip
        // in the newer target 14.
        c.state.RtyNum = 2;
        QLineEdit* edit = Edit(d, 2);
        QCOMPARE(edit->text(), QStringLiteral("12"));
        auto* plus = Child<QPushButton>(d, "btnUserContrastPlus");
        // There is no Until() between the clicks, so the second step comes while the first command
        // is still unfinished. That is the situation under test; a wait here would turn it into
        // two separate steps.
        QTest::mouseClick(plus, Qt::LeftButton);
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("14"));
        const QByteArray sent13 = Bytes({0x02, 0x8B, 0x03, 0x01, 0x01, 13, 0x03});
        const QByteArray sent14 = Bytes({0x02, 0x8B, 0x03, 0x01, 0x01, 14, 0x03});
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x8B).isEmpty(); }));
        QCOMPARE(FramesOf(wall, 0x8B).front(), sent13);
        // The first answer frees the waiting step, and 14 goes out as a command of its own that
        // needs a second answer. Without that one, 14 would count as not taken either.
        if (answers) {
            QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x8B, {0x01, 0x01})));
            QVERIFY(Until(c, wall, [&] { return FramesOf(wall, 0x8B).contains(sent14); }));
            QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x8B, {0x01, 0x01})));
        }
        // Both conditions are needed for the end: no command is running, and no later step is
        // still waiting on NextStepTimer.
        QVERIFY(Until(c, wall, [&] {
            return c.state.SequenceActive == 0 &&
                   !d->IsTimerActive(CPictureControlDlg::NextStepTimer);
        }));
        QCOMPARE(edit->text(), answers ? QStringLiteral("14") : QStringLiteral("12"));
        QCOMPARE(FramesOf(wall, 0x8B).contains(sent14), answers);
        if (!answers) {
            QCOMPARE(FramesOf(wall, 0x8B), QList<QByteArray>(2, sent13)); // sent and resent
        }
        // Once the wall is free, the next step goes out from what the edit shows.
        QTest::mouseClick(plus, Qt::LeftButton);
        // The step counts from the number the edit has settled on: 14 + 1 = 15 after the answers,
        // 12 + 1 = 13 after the silence.
        const QByteArray next = Bytes({0x02, 0x8B, 0x03, 0x01, 0x01, answers ? 15 : 13, 0x03});
        QVERIFY(Until(c, wall, [&] { return FramesOf(wall, 0x8B).back() == next; }));
        QCOMPARE(edit->text(), QString::number(answers ? 15 : 13));
    }

    // A read that gets no answer leaves "?" in every row, not zeros.
    void AFailedReadShowsNothingKnown() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        // One transmission without an answer is enough to make the read fail, so nothing is waited
        // for that the test does not need.
        c.state.RtyNum = 1;
        ConnectLan(c, wall);
        QTest::keyClick(c.window.get(), Qt::Key_P, Qt::ControlModifier);
        auto* d = c.window->Tools().Get<CPictureControlDlg>(ToolDialog::Picture);
        QVERIFY(d != nullptr);
        // The stopped AnswerTimer marks the point where the dialog has given up waiting; before
        // it, "?" could also mean that the read is still running.
        QVERIFY(Until(c, wall, [&] { return !d->IsTimerActive(CPictureControlDlg::AnswerTimer); }));
        for (int row : {1, 2, 4, 20}) {
            QCOMPARE(Edit(d, row)->text(), QStringLiteral("?"));
        }
        // "?" is not a value to save, so saving returns false and tells the operator in one box.
        QVERIFY(!d->SaveUserDataTo(m_dir.filePath(QStringLiteral("unknown.pdt"))));
        QCOMPARE(c.presenter.boxes.size(), std::size_t(1));
    }

    void HiddenSequenceWidensAndEscapeNarrows() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        QLineEdit* edit = Edit(d, 2);
        edit->setFocus();
        // A wrong letter starts the count again; the letters never reach the edit.
        QTest::keyClick(edit, Qt::Key(Qt::Key_A + (PictureServiceKeys[0] - 'A')));
        QTest::keyClick(edit, Qt::Key_Z);
        QVERIFY(!d->IsWide());
        // The complete sequence follows a lone first letter and a Z. The key is worked out as an
        // offset from Key_A, which holds for capital letters A to Z only.
        for (char letter : PictureServiceKeys) {
            QTest::keyClick(edit, Qt::Key(Qt::Key_A + (letter - 'A')));
        }
        QVERIFY(d->IsWide());
        QCOMPARE(d->size(), QSize(562, 306));
        QCOMPARE(edit->text(), QStringLiteral("?")); // refreshed anew: nothing known yet
        // One request dates from the opening, so the second is the first that belongs to the
        // refresh. Its answer brings row 2 back to 2 + 10 = 12.
        QVERIFY(Until(c, wall, [&] {
            return FramesOf(wall, 0x88).size() >= 2;
        })); // the refresh's request (perhaps resent)
        QVERIFY(AnswerTaken(c, wall, AnswerFrame(0x88, PictureData(1))));
        QVERIFY(Until(c, wall, [&] { return edit->text() == QStringLiteral("12"); }));
        QCOMPARE(edit->text(), QStringLiteral("12"));

        // In the wide layout Escape takes back the width and nothing else: the dialog stays open
        // and keeps the values it has read, with no return to "?".
        QTest::keyClick(edit, Qt::Key_Escape);
        QVERIFY(!d->IsWide());
        QCOMPARE(d->size(), QSize(165, 306));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QVERIFY(c.window->Tools().IsOpen(ToolDialog::Picture));
    }

    void SlideShowLocksEverything() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi2);
        QVERIFY(d != nullptr);
        // The dialog was opened on InputDvi2 so that the RGB edit and the calibration button were
        // open beforehand; on another input they would be disabled even without the lock.
        c.window->Tools().LockAll(true);
        for (const char* name :
             {"editUserBrightness", "editWbGainR", "editRgbGainR", "editLcdGamma"}) {
            QVERIFY2(!Child<QLineEdit>(d, name)->isEnabled(), name);
        }
        for (const char* name :
             {"btnNormal", "btnUserLoad", "btnFactorySave", "btnAutoCalibration"}) {
            QVERIFY2(!Child<QPushButton>(d, name)->isEnabled(), name);
        }
        // Only closes the window: a window can always be closed.
        QVERIFY(Child<QPushButton>(d, "btnExit")->isEnabled());
        // Unlocking brings back the rows of the current input and not every row: the RGB edit
        // opens again, the video edit stays closed.
        c.window->Tools().LockAll(false);
        QVERIFY(Child<QLineEdit>(d, "editRgbGainR")->isEnabled());
        QVERIFY(!Child<QLineEdit>(d, "editVideoColor")->isEnabled());
    }

    void SaveThroughTheFileDialogAddsPdt() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        QString suffix;
        QStringList filters;
        const QString base = m_dir.filePath(QStringLiteral("saved"));
        // The base name carries no extension, so finding the file under .pdt below proves that the
        // dialog's default suffix was applied.
        AnswerFileDialog(base, &suffix, &filters);
        QTest::mouseClick(Child<QPushButton>(d, "btnUserSave"), Qt::LeftButton);
        QCOMPARE(suffix, QStringLiteral("pdt"));
        QCOMPARE(filters, (QStringList{QStringLiteral("PictureControlData Files(*.pdt)"),
                                       QStringLiteral("All Files(*.*)")}));
        const QByteArray bytes = ReadAll(base + QStringLiteral(".pdt"));
        QVERIFY(!bytes.isEmpty());
        const PictureFileRead read = ReadPictureDataFile(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        QVERIFY2(read.ok, read.error.c_str());
        QCOMPARE(read.values[0], uint16_t(11));
        QCOMPARE(read.values[10], uint16_t(0x0400)); // the edit's number, the unit's own
        QCOMPARE(read.values[19], uint16_t(4));
    }

    void LoadSendsTheFileValues() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        QString suffix;
        QStringList filters;
        AnswerFileDialog(FixturePath("user_values.pdt"), &suffix, &filters);
        QTest::mouseClick(Child<QPushButton>(d, "btnUserLoad"), Qt::LeftButton);
        QCOMPARE(suffix, QStringLiteral("pdt"));
        // The edits take the file's values at once, ahead of the send. Row 10 is wide: its 300
        // travels as 01 2C. Nine one-byte values, six wide ones and five more one-byte values make
        // 9 + 12 + 5 = 26 bytes, and with unit number and 01 the length is 28, hex 1C.
        QCOMPARE(Edit(d, 1)->text(), QStringLiteral("40"));
        QCOMPARE(Edit(d, 10)->text(), QStringLiteral("300"));
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x86).isEmpty(); }));
        QVERIFY(!Edit(d, 1)->isEnabled()); // locked until the unit's values are read back
        // 02 86 1C ID 01, 26 value bytes in their order, 03.
        QCOMPARE(FramesOf(wall, 0x86).front(),
                 Bytes({0x02, 0x86, 0x1C, 0x01, 0x01, 40,   60,   10,   120,  130,  140,
                        5,    6,    7,    0x01, 0x2C, 0x03, 0xFF, 0x00, 0x00, 0x02, 0x00,
                        0x02, 0x01, 0x02, 0x02, 90,   91,   92,   75,   2,    0x03}));
        QVERIFY(c.presenter.boxes.empty());
    }

    void BadFilesAreRefusedAndNothingIsSent_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("says");
        // The second column is a piece of the reason the operator has to read. A file that ends
        // early and one whose count is too large give the same reason; a missing file is reported
        // by its name.
        QTest::newRow("Truncated")
            << QStringLiteral("truncated.pdt") << QStringLiteral("cut short");
        QTest::newRow("OversizedCount")
            << QStringLiteral("oversized_count.pdt") << QStringLiteral("cut short");
        // A picture file needs one value for each of the 20 rows, so 19 good values are refused as
        // a whole and not loaded in part.
        QTest::newRow("Nineteen") << QStringLiteral("nineteen.pdt")
                                  << QStringLiteral("ends after 19");
        QTest::newRow("NotANumber")
            << QStringLiteral("not_number.pdt") << QStringLiteral("not a number");
        QTest::newRow("Missing") << QStringLiteral("no_such_file.pdt")
                                 << QStringLiteral("no_such_file.pdt");
    }
    void BadFilesAreRefusedAndNothingIsSent() {
        QFETCH(QString, fixture);
        QFETCH(QString, says);
        Shared* shared = SharedDialog();
        QVERIFY(shared != nullptr);
        Console& c = shared->c;
        CPictureControlDlg* d = shared->d;
        // A refused file leaves no trace: one box, the edits as the unit filled them, no frame and
        // no lock. The zero count of 0x86 frames holds on the shared wall because the rows of this
        // test alone use it and none of them sends.
        QVERIFY(!d->LoadUserDataFrom(FixturePath(fixture.toLatin1().constData())));
        QCOMPARE(c.presenter.boxes.size(), std::size_t(1));
        QVERIFY2(QString::fromStdString(c.presenter.boxes.front()).contains(says),
                 c.presenter.boxes.front().c_str());
        QCOMPARE(Edit(d, 1)->text(), QStringLiteral("11"));
        // Nothing is on its way: no pause before a send was begun.
        QVERIFY(!d->LoadPending());
        QCOMPARE(FramesOf(shared->wall, 0x86).size(), 0);
        QVERIFY(Edit(d, 1)->isEnabled());
    }

    // A pipe or a folder chosen for Load is refused with the reason before
    // anything opens it, through the dialog's own Load.
    void NoRegularFileIsRefusedBeforeOpening() {
        Shared* shared = SharedDialog();
        QVERIFY(shared != nullptr);
        Console& c = shared->c;
        CPictureControlDlg* d = shared->d;
        WaitingFifo fifo(
            QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.pdt"))).toStdString());
        QVERIFY(fifo.Made());
        // The second path ends in "/." so that its last part is a single dot, which is the name
        // the message then has to show for the folder.
        const QList<QPair<QString, QString>> cases{
            {QString::fromStdString(fifo.Path()),
             QStringLiteral("pipe.pdt is a named pipe, not a file. Nothing was sent.")},
            {m_dir.path() + QStringLiteral("/."),
             QStringLiteral(". is a folder, not a file. Nothing was sent.")}};
        for (const auto& [path, says] : cases) {
            c.presenter.boxes.clear();
            QVERIFY(!d->LoadUserDataFrom(path));
            QCOMPARE(c.presenter.boxes.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(c.presenter.boxes.front()), says);
        }
        // Opening a named pipe for reading can block until a writer comes, which would freeze the
        // console. The refusal therefore has to come from looking at the kind of file, without
        // opening it.
        QVERIFY2(!fifo.ReaderCame(), "the pipe was opened");
        QCOMPARE(Edit(d, 1)->text(), QStringLiteral("11"));
    }

    void ALoadedValueOutsideItsRangeIsSentAsItStands() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        QVERIFY(d->LoadUserDataFrom(FixturePath("out_of_range.pdt")));
        // LoadPending() is true right after the load, in the pause before the send; the frame
        // itself appears only once Until() has let time pass.
        QVERIFY(d->LoadPending());
        QCOMPARE(Edit(d, 1)->text(), QStringLiteral("150"));
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x86).isEmpty(); }));
        // Byte 5 is the first value, behind 02, 86, the length, the unit number and the 01. The
        // cast is needed because a byte array holds char, where 150 can read as -106.
        QCOMPARE(uint8_t(FramesOf(wall, 0x86).front()[5]), uint8_t(150));
        QVERIFY(c.presenter.boxes.empty());
    }

    // A unit whose gamma lies outside 1..6 shows it as it is; that state is
    // saved as shown and comes back whole.
    void SaveWritesTheEditsAsTheyStandAndTheFileLoadsBack() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        std::vector<uint8_t> answer = PictureData(1);
        // Put in place before the dialog opens, so that the 9 comes from the unit and not from
        // typing, which would be refused.
        answer[53] = 9; // gamma
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1, answer);
        QVERIFY(d != nullptr);
        QCOMPARE(Edit(d, 20)->text(), QStringLiteral("9"));
        const QString path = m_dir.filePath(QStringLiteral("gamma_nine.pdt"));
        QVERIFY(d->SaveUserDataTo(path));
        QVERIFY(c.presenter.boxes.empty());
        const QByteArray bytes = ReadAll(path);
        const PictureFileRead read = ReadPictureDataFile(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
        QVERIFY2(read.ok, read.error.c_str());
        // The file's texts are compared with all the edits, not just their numbers, since what is
        // saved is what the operator sees.
        for (int row = 1; row <= PictureRowCount; ++row) {
            QCOMPARE(QString::fromStdU16String(read.texts[std::size_t(row - 1)]),
                     Edit(d, row)->text());
        }
        QVERIFY(d->LoadUserDataFrom(path));
        QVERIFY(Until(c, wall, [&] { return !FramesOf(wall, 0x86).isEmpty(); }));
        // The 26 value bytes fill places 5 to 30 and the closing 03 is at 31, so gamma, as the
        // last value, is at 30.
        const QByteArray sent = FramesOf(wall, 0x86).front();
        QCOMPARE(uint8_t(sent[5]), uint8_t(11)); // user brightness
        QCOMPARE(uint8_t(sent[30]), uint8_t(9)); // gamma, the last value, as the unit had it
        QVERIFY(c.presenter.boxes.empty());
    }

    void ExitAndCtrlXClose() {
        LoopbackWall wall;
        Console c(Ini(), Time::Virtual);
        CPictureControlDlg* d = OpenAnswered(c, wall, InputDvi1);
        QVERIFY(d != nullptr);
        // In a value's edit Ctrl+X cuts text; on a button it is the dialog's EXIT.
        Edit(d, 1)->selectAll();
        QTest::keyClick(Edit(d, 1), Qt::Key_X, Qt::ControlModifier);
        // The edit has used up the key: its text is gone and the dialog is still open. The same
        // key on a button has no text to cut and closes the dialog, after which d is not used any
        // more.
        QCOMPARE(Edit(d, 1)->text(), QString());
        QCOMPARE(c.state.PictureOpen, 1);
        QTest::keyClick(Child<QPushButton>(d, "btnUserSave"), Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(c.state.PictureOpen, 0);
        QVERIFY(c.window->Tools().Find(ToolDialog::Picture) == nullptr);
        QCOMPARE(c.state.Connected, 1); // the main window's Ctrl+X did not run
    }
};

QTEST_MAIN(TestLcdPicture)
#include "test_lcd_picture.moc"
