// The BIC control dialog opened through the main window's opener and driven
// through its widgets and keys, against a loopback wall that the test answers
// frame by frame.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

#include "engine/MessageCatalog.h"
#include "protocol/FrameCodec.h"
#include "test_main_support.h"
#include "ui/lcd/CBicModeDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

namespace {

// Exercises the dialog from button to wire: a test clicks or types, ExpectFrame compares what the
// loopback wall received with the exact command bytes and feeds back an answer, and the test then
// checks the widgets. init() builds a fresh console on a virtual clock, connects it and opens the
// dialog; cleanup() takes all of it down again. Time passes only when a helper such as Settled or
// NothingSentFor moves the clock on. The wall's received buffer is shared by the helpers and has
// to be empty before the next command, which is why ExpectFrame clears it at its end.
constexpr int Unit = 1;

QByteArray AnswerFrame(int code, std::vector<uint8_t> data) {
    // An answer takes five bytes besides its data, one more than a command does. An Ack with two
    // data bytes is therefore 7 bytes long.
    QByteArray out(int(data.size()) + 5, '\0');
    BuildAnswerFrame(uint8_t(code), data.data(), uint8_t(data.size()),
                     reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

QByteArray Ack(int code) {
    return AnswerFrame(code, {Unit, 0x01});
}

// The value travels high byte first: 0x00000400 goes out as 00 00 04 00 behind the register
// number.
QByteArray ReadAnswer(int reg, uint32_t value) {
    return AnswerFrame(0x6A, {Unit, 0x01, 0x04, 0x01, uint8_t(reg), uint8_t(value >> 24),
                              uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)});
}

// The fourth data byte tells a read (0x01) from a write (0x00). Length 5 counts the bytes from the
// unit to the register.
QByteArray ReadFrame(int reg) {
    return Bytes({0x02, 0x6A, 0x05, Unit, 0x01, 0x04, 0x01, reg, 0x03});
}

// The four value bytes raise the length from 5 to 9. A value of 1034 (0x40A) ends the data with 00
// 00 04 0A.
QByteArray WriteFrame(int reg, uint32_t value) {
    return Bytes({0x02, 0x6A, 0x09, Unit, 0x01, 0x04, 0x00, reg, int(value >> 24) & 0xFF,
                  int(value >> 16) & 0xFF, int(value >> 8) & 0xFF, int(value) & 0xFF, 0x03});
}

// The command frames in what the wall received.
QList<QByteArray> Frames(const QByteArray& bytes) {
    QList<QByteArray> frames;
    for (int i = 0; i + 4 <= bytes.size();) {
        const int len = uint8_t(bytes[i + 2]);
        // A byte that starts no complete frame is stepped over singly, so the search recovers
        // after stray bytes. The loop condition guarantees that the length byte at i + 2 exists.
        if (bytes[i] != 0x02 || i + len + 4 > bytes.size()) {
            ++i;
            continue;
        }
        frames << bytes.mid(i, len + 4);
        i += len + 4;
    }
    return frames;
}

void ClickRadio(QRadioButton* button) {
    // A radio button reacts only on its indicator and text, so a click in the middle of a wide one
    // can miss. Eight pixels from the left edge hits the indicator.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

} // namespace

// Qt Test calls init() before and cleanup() after each test function, and runs a function once per
// row of its matching _data function.
class TestBicDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Console> m_c;
    std::unique_ptr<LoopbackWall> m_wall;
    // Borrowed from the main window's tool dialogs. It dangles once the dialog is closed and
    // deleted, so a test that closes the dialog must not use it afterwards.
    CBicModeDlg* m_dlg = nullptr;

    template <typename T> T* Find(const char* name) const {
        // Gives null for an unknown name, and the callers use the result unchecked: an object name
        // changed in the dialog has to be changed here too.
        return m_dlg->findChild<T*>(QString::fromLatin1(name));
    }
    QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QRadioButton* Radio(const char* name) const { return Find<QRadioButton>(name); }
    QString LabelText(const char* name) const { return Find<QLabel>(name)->text(); }
    // A key typed while a control of the dialog has the focus (keys that reach
    // the window itself belong to the console's own key rules).
    void Type(Qt::Key key) const { QTest::keyClick(Radio("rbtnBic"), key); }

    // The wall must get frame (resent as often as the engine likes) and, when
    // answer is not empty, is answered; then the command must end.
    void ExpectFrame(const QByteArray& frame, const QByteArray& answer = {}) {
        // Only the beginning is compared while waiting, because repeats may follow the first copy.
        // On failure the message shows the bytes that did arrive.
        QVERIFY2(Settled([&] { return m_wall->received.startsWith(frame); }),
                 qPrintable(m_wall->received.toHex(' ')));
        if (!answer.isEmpty()) {
            QVERIFY(AnswerTaken(*m_c, *m_wall, answer));
        }
        // Without an answer this waits until the engine has given up on the command, which may
        // take several resends on the virtual clock.
        QVERIFY(Settled([&] { return m_c->state.ProtocolBusy == 0; }));
        // The buffer may hold only whole copies of the one frame: four sendings of a 9-byte read
        // make 36 bytes, and 36 % 9 is 0. A different command in between fails here or in the loop
        // below.
        QCOMPARE(m_wall->received.size() % frame.size(), 0);
        for (int at = 0; at < m_wall->received.size(); at += int(frame.size())) {
            QCOMPARE(m_wall->received.mid(at, frame.size()).toHex(' '), frame.toHex(' '));
        }
        // The next ExpectFrame matches from the first byte, so nothing of this command may remain.
        m_wall->received.clear();
    }

    // Runs the console's clock on until done holds (or a minute has passed on it).
    bool Settled(const std::function<bool()>& done) { return Until(*m_c, *m_wall, done, 60000); }

    void NothingSentFor(int ms) {
        // Needs an empty buffer at the start. AllArrived comes after the clock step so that bytes
        // still on their way are counted too.
        m_c->Advance(ms);
        QVERIFY(AllArrived(*m_c, *m_wall));
        QCOMPARE(m_wall->received.toHex(' '), QByteArray());
    }

    // RED read: its pattern, then the register, answered with value.
    void ReadRed(uint32_t value) {
        // Returns when the read command has ended, which can be before the dialog has shown the
        // value. Callers wait for the slider or the edit to become enabled before they use it.
        ClickRadio(Radio("rbtnRed"));
        QTest::mouseClick(Button("btnDeteriorationExe"), Qt::LeftButton);
        QVERIFY(!Find<QSlider>("sliderDeterioration")->isEnabled());
        ExpectFrame(Bytes({0x02, 0x57, 0x02, Unit, 0x01, 0x03}), Ack(0x57));
        ExpectFrame(ReadFrame(0x10), ReadAnswer(0x10, value));
    }

  private slots:
    void init() {
        // The folder lives as long as the test object, so settings saved by an earlier test would
        // otherwise be loaded into this one.
        QFile::remove(m_dir.filePath(QStringLiteral("NOVU.ini")));
        m_c = std::make_unique<Console>(m_dir.filePath(QStringLiteral("NOVU.ini")), Time::Virtual);
        m_wall = std::make_unique<LoopbackWall>();
        m_c->AimAt(*m_wall);
        m_c->window->OnMenuConnect();
        QCOMPARE(m_c->state.Connected, 1);
        QVERIFY(Settled([&] { return m_wall->Connections() == 1; }));
        // The start-up query stays unanswered: no input sequence follows.
        QVERIFY(Settled([&] {
            return m_wall->received == Bytes({0x02, 0xE3, 0x02, Unit, 0x01, 0x03});
        }));
        QCOMPARE(m_wall->received, Bytes({0x02, 0xE3, 0x02, Unit, 0x01, 0x03}));
        // The query and the connect message are checked and then dropped, so each test starts with
        // an empty buffer and an empty message list.
        m_wall->received.clear();
        QCOMPARE(m_c->presenter.messages, std::vector<int>{MsgLanConnected});
        m_c->presenter.messages.clear();
        // Set before the dialog opens, so all tests run with the same values whatever the defaults
        // are.
        m_c->state.RtyNum = 4;
        m_c->state.DelayTime = 40;
        m_c->window->OpenBicControl();
        m_dlg = m_c->window->Tools().Get<CBicModeDlg>(ToolDialog::Bic);
        QVERIFY(m_dlg != nullptr);
    }
    void cleanup() {
        // The pointer goes first because the dialog belongs to the console's window. The console
        // is then destroyed while the wall it is connected to still exists.
        m_dlg = nullptr;
        m_c.reset();
        m_wall.reset();
    }

    void OpenerMakesOneDialogAndXClosesIt() {
        QCOMPARE(m_c->state.BicOpen, 1);
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("BIC Control"));
        // A second call must return to the same dialog: the registered pointer is unchanged and
        // the window has just one child of that class.
        m_c->window->OpenBicControl();
        QCOMPARE(m_c->window->Tools().Find(ToolDialog::Bic), m_dlg);
        QCOMPARE(m_c->window->findChildren<CBicModeDlg*>().size(), 1);

        // The dialog leaves the tool list at once but its object is deleted later, from the event
        // loop. QPointer turns null at that moment, which is what Settled waits for.
        QPointer<CBicModeDlg> watch(m_dlg);
        Type(Qt::Key_X);
        QCOMPARE(m_c->state.BicOpen, 0);
        QVERIFY(m_c->window->Tools().Find(ToolDialog::Bic) == nullptr);
        QVERIFY(Settled([&] { return watch.isNull(); }));

        // The way in is the Device menu's item, the only one that names BIC;
        // Ctrl+B stays swallowed.
        QList<QAction*> bicItems;
        for (QAction* menu : m_c->window->menuBar()->actions()) {
            for (QAction* item : menu->menu()->actions()) {
                if (item->isVisible() && item->text().contains(QStringLiteral("BIC"))) {
                    QCOMPARE(menu->text(), QStringLiteral("&Device"));
                    bicItems << item;
                }
            }
        }
        QCOMPARE(bicItems.size(), 1);
        QCOMPARE(bicItems.front()->text(), QStringLiteral("BIC Service\u2026"));
        QVERIFY(bicItems.front()->isEnabled());
        bicItems.front()->trigger();
        QCOMPARE(m_c->state.BicOpen, 1);
        // m_dlg is stale by now, so the new dialog is looked up through Tools().
        QTRY_VERIFY(m_c->window->Tools().Find(ToolDialog::Bic) != nullptr);
        m_c->window->Tools().Find(ToolDialog::Bic)->close();
        QCOMPARE(m_c->state.BicOpen, 0);
        QTest::keyClick(m_c->window.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_c->state.BicOpen, 0);
        // Nor the opener itself while disconnected.
        m_c->window->OnMenuDisconnect();
        QVERIFY(!bicItems.front()->isEnabled());
        // Calls the opener directly, past the disabled menu item, to show that it checks the
        // connection itself.
        m_c->window->OpenBicControl();
        QCOMPARE(m_c->state.BicOpen, 0);
    }

    void StartsWithTheDefaultsInTheReducedLayout() {
        QCOMPARE(m_dlg->size(), QSize(216, 281));
        QVERIFY(!m_dlg->IsFullLayout());
        for (const char* name : {"rbtnBic", "rbtnWbLocalOn", "rbtnYGlobalOn", "rbtnScreen"}) {
            QVERIFY2(Radio(name)->isChecked(), name);
        }
        // 0 lies outside the slider's 70 to 130 and stands for "no percentage known"; the controls
        // stay off until a colour has been read.
        QCOMPARE(Edit("editDeterioration")->text(), QStringLiteral("0"));
        QVERIFY(!Edit("editDeterioration")->isEnabled());
        QVERIFY(!Find<QSlider>("sliderDeterioration")->isEnabled());
        QVERIFY(!Find<QLabel>("labelPercent")->isEnabled());
        QCOMPARE(Find<QSlider>("sliderDeterioration")->minimum(), 70);
        QCOMPARE(Find<QSlider>("sliderDeterioration")->maximum(), 130);
        for (const char* name : {"labelHw", "labelSw", "labelTemperature", "labelRunTime",
                                 "labelUpTime", "labelGeneration"}) {
            QCOMPARE(LabelText(name), QStringLiteral("------"));
        }
        QCOMPARE(Edit("editSoftStart")->text(), QStringLiteral("100"));
        QCOMPARE(Edit("editSoftStart")->maxLength(), 3);
        QCOMPARE(Find<QScrollBar>("spinSoftStart")->minimum(), 50);
        QCOMPARE(Find<QScrollBar>("spinSoftStart")->maximum(), 100);
        auto* list = Find<QComboBox>("comboPhosphor");
        // The leading space is part of the entry's text.
        QCOMPARE(list->currentText(), QStringLiteral(" DATA 1"));
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->itemText(3), QStringLiteral(" DATA 4"));
    }

    void LetterSequenceShowsTheFullLayoutAndEscTheReducedOne() {
        const QStringList fullOnly{"boxWhiteBalance", "boxYGlobal", "boxTemperature",
                                   "boxRunTime",      "boxUpTime",  "boxGeneration",
                                   "boxSoftStart",    "boxVersion"};
        // isVisible() is also false when a parent is hidden, so this works only while the dialog
        // itself is on screen.
        const auto shown = [&](const QString& name) {
            return m_dlg->findChild<QWidget*>(name)->isVisible();
        };
        // A wrong letter in between starts the count again.
        Type(Qt::Key_B);
        Type(Qt::Key_Q);
        Type(Qt::Key_I);
        Type(Qt::Key_C);
        QVERIFY(!m_dlg->IsFullLayout());
        QVERIFY(!shown(QStringLiteral("boxTemperature")));

        // Typed in an edit, the letters are taken by the dialog, not the edit.
        QLineEdit* softStart = Edit("editSoftStart");
        for (char letter : CBicModeDlg::FullLayoutSequence) {
            // Qt's letter keys follow one another from Key_A, so 'C' gives Key_A + 2. This holds
            // only for capital letters in the sequence.
            QTest::keyClick(softStart, Qt::Key(Qt::Key_A + (letter - 'A')));
        }
        QVERIFY(m_dlg->IsFullLayout());
        QCOMPARE(m_dlg->size(), QSize(216, 504));
        for (const QString& name : fullOnly) {
            QVERIFY2(shown(name), qPrintable(name));
        }
        // The edit has kept its text, so the letters were caught before they reached it.
        QCOMPARE(softStart->text(), QStringLiteral("100"));
        for (const char* name : {"boxMode", "boxDeterioration", "boxPhosphor"}) {
            QVERIFY(shown(QString::fromLatin1(name)));
        }

        // E is swallowed; Esc goes back to the reduced layout and closes nothing.
        QTest::keyClick(softStart, Qt::Key_E);
        QCOMPARE(softStart->text(), QStringLiteral("100"));
        QTest::keyClick(softStart, Qt::Key_Escape);
        QVERIFY(!m_dlg->IsFullLayout());
        QCOMPARE(m_dlg->size(), QSize(216, 281));
        for (const QString& name : fullOnly) {
            QVERIFY2(!shown(name), qPrintable(name));
        }
        QCOMPARE(m_c->state.BicOpen, 1);
        QVERIFY(m_dlg->isVisible());
    }

    void ModeExeWritesTheModeRegister() {
        m_dlg->ShowFullLayout();
        ClickRadio(Radio("rbtnBypass"));
        ClickRadio(Radio("rbtnWbLocalOff"));
        QTest::mouseClick(Button("btnModeExe"), Qt::LeftButton);
        // The choices add up to 18 (0x12) in register 0. A write is answered with the register
        // number but without a value.
        ExpectFrame(WriteFrame(0x00, 18), AnswerFrame(0x6A, {Unit, 0x01, 0x04, 0x00, 0x00}));

        // Broadcast: once, at once, to every unit, no command started.
        auto* mode = m_c->Find<QComboBox>("comboCmdMode");
        mode->setCurrentIndex(ModeBroadcast);
        // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so
        // the test emits it by hand.
        emit mode->activated(ModeBroadcast);
        // Switching this one choice adds 8 to the value: 0x12 becomes 0x1A.
        ClickRadio(Radio("rbtnYGlobalOff"));
        QTest::mouseClick(Button("btnModeExe"), Qt::LeftButton);
        // Nobody answers a broadcast, so the console must not go busy waiting for one.
        QCOMPARE(m_c->state.ProtocolBusy, 0);
        QVERIFY(Settled([&] {
            // The broadcast form has one data byte less, hence length 8: a single 0x00 stands
            // where a command to one unit has the unit and 0x01. Register and value follow as
            // usual.
            return m_wall->received.toHex(' ') ==
                   Bytes({0x02, 0x6A, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x03})
                       .toHex(' ');
        }));
        QCOMPARE(m_wall->received.toHex(' '),
                 Bytes({0x02, 0x6A, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1A, 0x03})
                     .toHex(' '));
        m_wall->received.clear();
        // A frame sent to one unit may be repeated until it is answered; this one must not be.
        NothingSentFor(300);
    }

    void DeteriorationReadsShowsAndWrites() {
        // 0x400 is 1024 and stands for 100 %. Other percentages scale from it with the fraction
        // cut off: 95 % is 972.8 and is sent as 972.
        ReadRed(0x00000400);
        auto* slider = Find<QSlider>("sliderDeterioration");
        QLineEdit* percent = Edit("editDeterioration");
        // The read command ends before the controls come on, so the test waits for them rather
        // than checking straight away.
        QVERIFY(Settled([&] { return slider->isEnabled(); }));
        QCOMPARE(percent->text(), QStringLiteral("100"));
        QCOMPARE(slider->value(), 100);
        QVERIFY(percent->isEnabled());
        QVERIFY(Find<QLabel>("labelPercent")->isEnabled());

        // A move writes after a second: 101 % is 1034 = 0x40A.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(percent->text(), QStringLiteral("101"));
        ExpectFrame(WriteFrame(0x10, 1034), AnswerFrame(0x6A, {Unit, 1, 4, 0, 0x10}));

        // Enter on a typed value writes it at once.
        percent->setFocus();
        percent->selectAll();
        QTest::keyClicks(percent, QStringLiteral("95"));
        QTest::keyClick(percent, Qt::Key_Return);
        // The slider follows the typed value before the write is answered.
        QCOMPARE(slider->value(), 95);
        ExpectFrame(WriteFrame(0x10, 972), AnswerFrame(0x6A, {Unit, 1, 4, 0, 0x10}));
    }

    // One read, then every refused value in turn: each puts the last accepted
    // percentage back and sends nothing.
    void DeteriorationOutOfRangeIsPutBack() {
        // 88 % of 1024 is 901.12. Going through DeteriorationValue gives exactly the register
        // value that the dialog recognises as 88.
        ReadRed(DeteriorationValue(88));
        QLineEdit* percent = Edit("editDeterioration");
        QVERIFY(Settled([&] { return percent->isEnabled(); }));
        QCOMPARE(percent->text(), QStringLiteral("88"));
        // 69 and 131 lie just outside 70 to 130; the other two are not numbers at all.
        for (const QString& typed :
             {QStringLiteral("69"), QStringLiteral("131"), QStringLiteral("9x"), QString()}) {
            percent->setFocus();
            percent->selectAll();
            // The old text has to be deleted explicitly: for the empty case keyClicks types
            // nothing, and the selected 88 would simply stay.
            QTest::keyClick(percent, Qt::Key_Backspace);
            QTest::keyClicks(percent, typed);
            QTest::keyClick(percent, Qt::Key_Return);
            QVERIFY2(percent->text() == QStringLiteral("88"), qPrintable(typed));
            QCOMPARE(Find<QSlider>("sliderDeterioration")->value(), 88);
            // A write started by the delay timer would come up to a second later, after the short
            // silence checked below, so the timer itself is checked.
            QVERIFY(!m_dlg->IsTimerActive(BicTimer::DeteriorationWrite));
        }
        QVERIFY(m_c->presenter.messages.empty());
        NothingSentFor(300);
    }

    void UnknownDeteriorationShowsZero() {
        // 0x401 is 1025, between the values for 100 % (1024) and 101 % (1034). No percentage
        // matches, so 0 is shown, yet the controls still come on.
        ReadRed(0x00000401);
        QVERIFY(Settled([&] { return Edit("editDeterioration")->isEnabled(); }));
        QCOMPARE(Edit("editDeterioration")->text(), QStringLiteral("0"));
    }

    // The track bar stays usable after a colour was read; with "SCREEN"
    // selected its write would land in the mode register, so none is sent.
    void ScreenNeverWritesTheModeRegister() {
        ReadRed(0x00000400);
        auto* slider = Find<QSlider>("sliderDeterioration");
        QVERIFY(Settled([&] { return slider->isEnabled(); }));
        ClickRadio(Radio("rbtnScreen"));
        // One step down from 100. The edit follows and the write timer starts as it would for a
        // colour; the difference shows only when the timer fires.
        QTest::keyClick(slider, Qt::Key_Left);
        QCOMPARE(Edit("editDeterioration")->text(), QStringLiteral("99"));
        QVERIFY(m_dlg->IsTimerActive(BicTimer::DeteriorationWrite));
        // The clock has to pass the timer's end first; otherwise the silence after it would prove
        // nothing.
        QVERIFY(Settled([&] { return !m_dlg->IsTimerActive(BicTimer::DeteriorationWrite); }));
        NothingSentFor(150);

        // "EXE" on the screen shows its pattern and leaves the controls off.
        QTest::mouseClick(Button("btnDeteriorationExe"), Qt::LeftButton);
        QCOMPARE(Edit("editDeterioration")->text(), QStringLiteral("0"));
        QVERIFY(!slider->isEnabled());
        // The screen has no register to read after its pattern, so the timer that leads to the
        // read must not be running.
        QVERIFY(!m_dlg->IsTimerActive(BicTimer::PatternShown));
        ExpectFrame(Bytes({0x02, 0x5B, 0x02, Unit, 0x01, 0x03}), Ack(0x5B));
        QVERIFY(!slider->isEnabled());
    }

    void SilentUnitLeavesThePercentageOff() {
        ClickRadio(Radio("rbtnBlue"));
        QTest::mouseClick(Button("btnDeteriorationExe"), Qt::LeftButton);
        // The pattern is acknowledged but the read behind it is not, so this covers a unit that
        // falls silent halfway.
        ExpectFrame(Bytes({0x02, 0x59, 0x02, Unit, 0x01, 0x03}), Ack(0x59));
        // No answer is given: the call returns once the engine has stopped trying.
        ExpectFrame(ReadFrame(0x18));
        // Gives the dialog time to notice the failed read. BicMode must be back at 0, or the read
        // would still count as under way.
        m_c->Advance(300);
        QVERIFY(!Edit("editDeterioration")->isEnabled());
        QCOMPARE(m_c->state.BicMode, 0);
    }

    void GetShowsTheReadout_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("reg");
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("temperature")
            << "btnTemperatureGet"
            << "labelTemperature" << 0x38 << 0x51u << QStringLiteral("40.5\u2103");
        // The run time is held in seconds: 36000 / 3600 is 10.0 hours, and in the next row 5400 /
        // 3600 is 1.5.
        QTest::newRow("run time") << "btnRunTimeGet"
                                  << "labelRunTime" << 0x3C << 36000u << QStringLiteral("10.0 Hr");
        QTest::newRow("up time") << "btnUpTimeGet"
                                 << "labelUpTime" << 0x40 << 5400u << QStringLiteral("1.5 Hr");
        QTest::newRow("generation") << "btnGenerationGet"
                                    << "labelGeneration" << 0xC0 << 2u << QStringLiteral("2");
    }
    void GetShowsTheReadout() {
        QFETCH(QString, button);
        QFETCH(QString, label);
        QFETCH(int, reg);
        QFETCH(uint, value);
        QFETCH(QString, shown);
        m_dlg->ShowFullLayout();
        auto* readout = m_dlg->findChild<QLabel*>(label);
        QTest::mouseClick(m_dlg->findChild<QPushButton*>(button), Qt::LeftButton);
        // The placeholder appears with the click itself, before any answer, so an old reading
        // cannot be taken for the new one.
        QCOMPARE(readout->text(), QStringLiteral("RcvData"));
        ExpectFrame(ReadFrame(reg), ReadAnswer(reg, value));
        QVERIFY(Settled([&] { return readout->text() == shown; }));
        QCOMPARE(readout->text(), shown);
        // The read must release BicMode when it is done.
        QCOMPARE(m_c->state.BicMode, 0);
    }

    void GetWithoutAnswerShowsUnknown() {
        m_dlg->ShowFullLayout();
        QTest::mouseClick(Button("btnVersionGet"), Qt::LeftButton);
        QCOMPARE(LabelText("labelHw"), QStringLiteral("RcvData"));
        QCOMPARE(LabelText("labelSw"), QStringLiteral("RcvData"));
        // Left unanswered, so the command runs through its resends and ends without data.
        ExpectFrame(ReadFrame(0x1C));
        QVERIFY(Settled([&] { return LabelText("labelHw") == QStringLiteral("Unknown"); }));
        QCOMPARE(LabelText("labelHw"), QStringLiteral("Unknown"));
        QCOMPARE(LabelText("labelSw"), QStringLiteral("Unknown"));

        // Answered, the version splits into its two halves.
        QTest::mouseClick(Button("btnVersionGet"), Qt::LeftButton);
        // The upper 16 bits are the hardware version and the lower 16 the software version: 0x0003
        // is 3 and 0x0070 is 112.
        ExpectFrame(ReadFrame(0x1C), ReadAnswer(0x1C, 0x00030070));
        QVERIFY(Settled([&] { return LabelText("labelHw") == QStringLiteral("3"); }));
        QCOMPARE(LabelText("labelHw"), QStringLiteral("3"));
        QCOMPARE(LabelText("labelSw"), QStringLiteral("112"));
    }

    void ARefusedGetEndsInUnknown_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("label");
        QTest::newRow("temperature") << "btnTemperatureGet"
                                     << "labelTemperature";
        QTest::newRow("version") << "btnVersionGet"
                                 << "labelHw";
    }
    void ARefusedGetEndsInUnknown() {
        // INFO to every unit at once holds the console for a moment; a read
        // asked for then is refused and no answer will ever come for it.
        QFETCH(QString, button);
        QFETCH(QString, label);
        m_dlg->ShowFullLayout();
        auto* mode = m_c->Find<QComboBox>("comboCmdMode");
        mode->setCurrentIndex(ModeBroadcast);
        // Emitted by hand, since changing the index in code does not count as a choice by the
        // user.
        emit mode->activated(ModeBroadcast);
        QTest::mouseClick(m_c->Find<QPushButton>("btnInfo"), Qt::LeftButton);
        // The test depends on this state: were the console not busy, the next click would start a
        // normal read.
        QCOMPARE(m_c->state.ProtocolBusy, 1);
        QTest::mouseClick(m_dlg->findChild<QPushButton*>(button), Qt::LeftButton);
        // A refused read must not leave the mode set, as no answer will come to clear it.
        QCOMPARE(m_c->state.BicMode, 0);
        auto* readout = m_dlg->findChild<QLabel*>(label);
        QVERIFY(Settled([&] { return readout->text() == QStringLiteral("Unknown"); }));
        QCOMPARE(readout->text(), QStringLiteral("Unknown"));
        // Goes through the whole range of read timers, both ends included, so a timer left running
        // for another read-out is caught too.
        for (int id = BicTimer::FirstRead; id <= BicTimer::LastRead; ++id) {
            QVERIFY2(!m_dlg->IsTimerActive(id), "the read-out no longer polls");
        }
        // The broadcast INFO is in the buffer as well, so the commands are separated before
        // looking for the temperature read.
        QVERIFY(!Frames(m_wall->received).contains(ReadFrame(0x38)));
    }

    void SoftStartGetAndSet() {
        m_dlg->ShowFullLayout();
        QLineEdit* edit = Edit("editSoftStart");
        QTest::mouseClick(Button("btnSoftStartGet"), Qt::LeftButton);
        // The edit is emptied and all its controls are locked while the read runs, so nothing can
        // be typed that the answer would overwrite.
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isEnabled());
        QVERIFY(!Button("btnSoftStartSet")->isEnabled());
        QVERIFY(!Find<QScrollBar>("spinSoftStart")->isEnabled());
        // 768 is the register value for 75: 75 x 1023 / 100 is 767.25, cut to 767, plus 1.
        ExpectFrame(ReadFrame(0x34), ReadAnswer(0x34, 768));
        QVERIFY(Settled([&] { return edit->text() == QStringLiteral("75"); }));
        QCOMPARE(edit->text(), QStringLiteral("75"));
        QCOMPARE(m_c->state.SoftStartValue, 768);
        QVERIFY(edit->isEnabled());
        QVERIFY(Button("btnSoftStartSet")->isEnabled());

        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("60"));
        QTest::mouseClick(Button("btnSoftStartSet"), Qt::LeftButton);
        // The state takes the new value with the click, before the frame is answered: 613.8 is cut
        // to 613 and 1 is added.
        QCOMPARE(m_c->state.SoftStartValue, 614); // floor(60 x 1023 / 100) + 1
        ExpectFrame(WriteFrame(0x34, 614), AnswerFrame(0x6A, {Unit, 1, 4, 0, 0x34}));

        // The up-down control steps the edit; only "Set" sends.
        auto* upDown = Find<QScrollBar>("spinSoftStart");
        upDown->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(edit->text(), QStringLiteral("61"));
        NothingSentFor(200);
    }

    void SoftStartOutOfRangeIsPutBack_data() {
        QTest::addColumn<QString>("typed");
        // The accepted range is 50 to 100, so 49 and 101 are the nearest refused values.
        QTest::newRow("below") << QStringLiteral("49");
        QTest::newRow("above") << QStringLiteral("101");
        QTest::newRow("not a number") << QStringLiteral("7a");
        QTest::newRow("empty") << QString();
    }
    void SoftStartOutOfRangeIsPutBack() {
        QFETCH(QString, typed);
        m_dlg->ShowFullLayout();
        QLineEdit* edit = Edit("editSoftStart");
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("75"));
        QTest::mouseClick(Button("btnSoftStartSet"), Qt::LeftButton);
        // The 1 added in the conversion matters on the way back: 768 x 100 / 1023 is 75.07 and
        // gives 75, while 767 would give 74.97 and be cut to 74.
        ExpectFrame(WriteFrame(0x34, 768), AnswerFrame(0x6A, {Unit, 1, 4, 0, 0x34}));

        edit->selectAll();
        // Deletes the selected text for the empty row too, where no key is typed after it.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        QTest::mouseClick(Button("btnSoftStartSet"), Qt::LeftButton);
        // What was set comes back, not one less.
        QCOMPARE(edit->text(), QStringLiteral("75"));
        // The refused text must not touch the stored value either.
        QCOMPARE(m_c->state.SoftStartValue, 768);
        QVERIFY(m_c->presenter.messages.empty());
        NothingSentFor(300);
    }

    // A slide show locks the dialog and unlocks it when it stops; the track bar
    // and the percentage edit keep whatever state the last read left them in.
    void SlideShowLockLeavesThePercentageAlone() {
        m_dlg->ShowFullLayout();
        // The slider and the percentage edit are left out on purpose; they are compared with
        // percentOn below.
        const QStringList locked{"rbtnBic",          "rbtnBypass",          "rbtnRegeneration",
                                 "rbtnAntiSticking", "rbtnWbLocalOn",       "rbtnWbLocalOff",
                                 "rbtnYGlobalOn",    "rbtnYGlobalOff",      "rbtnScreen",
                                 "rbtnRed",          "rbtnGreen",           "rbtnBlue",
                                 "btnModeExe",       "btnDeteriorationExe", "btnTemperatureGet",
                                 "btnRunTimeGet",    "btnUpTimeGet",        "btnGenerationGet",
                                 "editSoftStart",    "spinSoftStart",       "btnSoftStartSet",
                                 "btnSoftStartGet",  "btnVersionGet",       "comboPhosphor",
                                 "btnPhosphorExe"};
        auto* slider = Find<QSlider>("sliderDeterioration");
        QLineEdit* percent = Edit("editDeterioration");
        // The order matters: the controls are off until a first read, so the "off" pass has to
        // come before ReadRed turns them on.
        for (bool percentOn : {false, true}) {
            if (percentOn) {
                ReadRed(0x00000400);
                QVERIFY(Settled([&] { return slider->isEnabled(); }));
            }
            // The flag and the lock are set by hand, which puts the dialog into the locked state
            // without running a slide show.
            m_c->state.SlideShowRunning = 1;
            m_c->window->ConsoleUi().LockDialog(ToolDialog::Bic, true);
            for (const QString& name : locked) {
                QVERIFY2(!m_dlg->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
            }
            QCOMPARE(slider->isEnabled(), percentOn);
            QCOMPARE(percent->isEnabled(), percentOn);

            m_c->state.SlideShowRunning = 0;
            m_c->window->ConsoleUi().LockDialog(ToolDialog::Bic, false);
            for (const QString& name : locked) {
                QVERIFY2(m_dlg->findChild<QWidget*>(name)->isEnabled(), qPrintable(name));
            }
            // Unlocking must not switch the pair on when no colour was read, nor off when one was.
            QCOMPARE(slider->isEnabled(), percentOn);
            QCOMPARE(percent->isEnabled(), percentOn);
        }
    }

    void PhosphorUpdateSendsTheSelectedRecord() {
        QTemporaryDir folder;
        QVERIFY(QFile::copy(QStringLiteral(NOVU_FIXTURES_DIR "/cfg/example.cfg"),
                            folder.filePath(QStringLiteral("phosphor.cfg"))));
        // Points the dialog at the temporary folder, which is deleted with its file when the test
        // ends.
        m_dlg->SetDataFolders({folder.path().toStdString()});
        auto* list = Find<QComboBox>("comboPhosphor");
        // One step down selects the second entry, so the test would notice if the first record
        // were sent regardless of the choice.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentText(), QStringLiteral(" DATA 2"));
        // Typing into the list's field puts the entry back.
        QTest::keyClick(list->lineEdit(), Qt::Key_Z);
        QCOMPARE(list->currentText(), QStringLiteral(" DATA 2"));

        QTest::mouseClick(Button("btnPhosphorExe"), Qt::LeftButton);
        // Only the first frame is awaited, and it is not answered. The value is sent high byte
        // first, as 01 02 03 0A.
        QVERIFY(Settled([&] { return m_wall->received.startsWith(WriteFrame(0x50, 0x0102030A)); }));
        QVERIFY(m_c->presenter.messages.empty());
        QVERIFY(m_c->presenter.boxes.empty());
        // The whole record is queued as ten frames when the update starts, so the count can be
        // checked with only the first one sent.
        QCOMPARE(int(m_c->state.FrameListCount), 10);
    }

    void PhosphorProblemsSendNothing_data() {
        QTest::addColumn<QString>("fixture"); // empty: no file at all
        QTest::addColumn<int>("message");     // 0: a message box instead
        // Without a file the user gets a box that names the folder; a file without a usable record
        // gives a numbered message instead.
        QTest::newRow("no file") << QString() << 0;
        QTest::newRow("no record") << QStringLiteral("no_record.cfg") << MsgPhosphorFileError;
        QTest::newRow("past the search limit")
            << QStringLiteral("past_limit.cfg") << MsgPhosphorFileError;
    }
    void PhosphorProblemsSendNothing() {
        QFETCH(QString, fixture);
        QFETCH(int, message);
        QTemporaryDir folder;
        if (!fixture.isEmpty()) {
            QVERIFY(QFile::copy(QStringLiteral(NOVU_FIXTURES_DIR "/cfg/") + fixture,
                                folder.filePath(fixture)));
        }
        // Always set, so the "no file" row looks into an existing but empty folder.
        m_dlg->SetDataFolders({folder.path().toStdString()});
        QTest::keyClick(Find<QComboBox>("comboPhosphor"), Qt::Key_Down); // " DATA 2"
        QTest::mouseClick(Button("btnPhosphorExe"), Qt::LeftButton);
        if (message != 0) {
            // Exactly one report is allowed: either the message or the box, never both.
            QCOMPARE(m_c->presenter.messages, std::vector<int>{message});
            QVERIFY(m_c->presenter.boxes.empty());
        } else {
            QVERIFY(m_c->presenter.messages.empty());
            QCOMPARE(m_c->presenter.boxes.size(), 1u);
            QVERIFY(QString::fromStdString(m_c->presenter.boxes.front()).contains(folder.path()));
        }
        // Even the first frame must be held back when the record cannot be found.
        NothingSentFor(400);
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestBicDialog)
#include "test_bic_dialog.moc"
