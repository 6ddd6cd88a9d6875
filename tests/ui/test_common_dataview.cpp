// The data view driven through its widgets, wired to a real protocol engine
// whose LAN link records what leaves, with the window's own timers on a
// virtual clock.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/model/WindowPlacement.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// Timers on a virtual clock: Advance runs every expiry due by then, in order.
class VirtualTimers : public ITimerHost {
  public:
    // Arming an id that is already armed replaces its entry, so the old due time is gone and the
    // wait starts again from the current virtual time. Each call also takes a new sequence number,
    // which decides the order among timers due at the same moment.
    void SetTimer(int id, int ms) override {
        armed[id] = {now + ms, ++m_sequence};
        log.emplace_back(id, ms);
    }
    void KillTimer(int id) override { armed.erase(id); }
    // Moves the clock without running anything. A timer that falls due during a pause keeps its
    // entry and runs in the next Advance, whose search takes entries at or before its end time.
    void Pause(int ms) override { now += ms; }
    void SetHandler(std::function<void(int)> h) override { m_handler = std::move(h); }

    // Runs the earliest due timer, then searches the whole map again, because a handler may arm,
    // re-arm or kill timers while it runs. A timer armed by a handler still fires in the same call
    // if it falls due by then: one of 100 ms that re-arms itself fires at 100 and 200 during
    // Advance(250) from 0, and stays armed for 300.
    void Advance(long ms) {
        const long until = now + ms;
        for (;;) {
            auto next = armed.end();
            for (auto it = armed.begin(); it != armed.end(); ++it) {
                // Pairs compare by due time first and by arming order second, so of two timers due
                // at 500 the one armed first runs first. The map's own order is by id and says
                // nothing about time.
                if (it->second.first <= until &&
                    (next == armed.end() || it->second < next->second)) {
                    next = it;
                }
            }
            if (next == armed.end()) {
                break;
            }
            const int id = next->first;
            // The clock stands at the timer's due time while its handler runs, so a SetTimer made
            // inside counts from that moment and not from the end of the whole step.
            now = next->second.first;
            // The entry goes before the handler is called, which makes every timer one-shot.
            // Erasing it afterwards would throw away a new arming of the same id made by the
            // handler.
            armed.erase(next);
            if (m_handler) {
                m_handler(id);
            }
        }
        // The clock reaches the end of the step even if nothing was due, so Advance(499) followed
        // by Advance(1) adds up to exactly 500.
        now = until;
    }
    bool IsArmed(int id) const override { return armed.count(id) == 1; }

    long now = 0;
    std::map<int, std::pair<long, long>> armed; // id -> (due, arming order)
    // Entries stay here after the timer has fired or been killed, so a test can ask whether a
    // timer was armed at some point, which the armed map cannot tell.
    std::vector<std::pair<int, int>> log;       // every SetTimer (id, ms)

  private:
    long m_sequence = 0;
    std::function<void(int)> m_handler;
};

// Accepts everything it is given and reports the full length as written. Bytes of successive
// writes run together in one buffer, so the number of calls is counted apart: one send of two
// bytes and two sends of one byte differ only in that count.
class RecordingLink : public ILink {
  public:
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        bytes.insert(bytes.end(), data, data + len);
        ++writes;
        return len;
    }
    Bytes bytes;
    int writes = 0;
};

// The main window as far as the engine needs it here: traffic goes to the view.
class ViewOnlyUi : public NullConsoleUi {
  public:
    // Locks meant for other dialogs are dropped here, as is one for the data view while no view
    // exists.
    void LockDialog(ToolDialog dialog, bool lock) override {
        if (dialog == ToolDialog::DataView && view) {
            view->Lock(lock);
        }
    }
    void AppendTraffic(const std::string& text, Rgb colour) override {
        if (view) {
            view->AppendTraffic(text, colour);
        }
    }
    // Becomes null by itself when the dialog is destroyed, so traffic the engine reports after the
    // view has closed is dropped instead of reaching a dead window.
    QPointer<CDataViewDlg> view;
};

struct LogLine {
    QString text;
    QColor colour;
};

// The log, one entry per line, with the colour of the line's text (of its
// line break when it is empty). The document's trailing empty line is left off.
std::vector<LogLine> LogOf(CDataViewDlg* view) {
    std::vector<LogLine> lines;
    // Lines reach the window in batches; the test reads what is due now.
    view->ShowPendingLines();
    // The editor is looked up by its object name, so renaming it in the dialog makes this lookup
    // return null.
    QTextDocument* doc = view->findChild<QPlainTextEdit*>("logView")->document();
    // Stops one block early: the last block has no successor and is the empty line behind the
    // final line break.
    for (QTextBlock b = doc->begin(); b.isValid() && b.next().isValid(); b = b.next()) {
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QColor colour = c.charFormat().foreground().color();
        // An empty block has no fragment to read a format from, hence the test for text. For other
        // lines the first fragment speaks for the whole line, so a line of mixed colours would
        // show only its first one.
        if (!b.text().isEmpty()) {
            colour = b.begin().fragment().charFormat().foreground().color();
        }
        lines.push_back({b.text(), colour});
    }
    return lines;
}

const QColor Received(0, 0, 255);
const QColor RawSent(100, 220, 120);
const QColor Settings(255, 0, 255);

// Wires session, timers, links, engine and view together. The engine keeps company with the
// members declared above it, so they must stay above: members are built in order of declaration
// and destroyed in reverse. The main timers are shared by engine and view, while the view timers
// drive the delays of the view's own fields, so a test can advance one clock without the other.
struct Rig {
    SessionState s;
    VirtualTimers mainTimers;
    VirtualTimers viewTimers;
    RecordingLink serial;
    RecordingLink lan;
    ViewOnlyUi ui;
    ProtocolEngine engine{s, mainTimers, serial, lan, ui};
    QPointer<CDataViewDlg> view;

    // LanMode sends the engine's output to the LAN link, which is why tests look for bytes there
    // and expect none on the serial one. Until ui.view is assigned, traffic reported through the
    // ui is dropped, so the assignment comes before the window is shown.
    explicit Rig(QWidget* mainWindow = nullptr) {
        s.Connected = 1;
        s.LanMode = 1;
        view = new CDataViewDlg(s, engine, mainTimers, mainWindow, &viewTimers);
        ui.view = view;
        view->show();
    }
    // Runs before the members are destroyed, so the view goes while the session, engine and timers
    // it was given are still alive. If the window has already deleted itself on closing, the
    // pointer is null and the delete does nothing.
    ~Rig() { delete view.data(); }

    // Returns null when no child has that name and type, and the callers use the result unchecked.
    template <typename T> T* Find(const char* name) { return view->findChild<T*>(name); }
    // Lets the settings messages of the opening pass.
    void SettleOpening() {
        // The opening messages are due exactly 500 ms after the view is made. Once they are out,
        // the record of main timer armings and the visible log are emptied, so later checks see
        // only what the test itself caused. Clearing affects the visible text alone: the two
        // settings lines stay in the kept log and turn up in saved files and entry counts.
        viewTimers.Advance(500);
        mainTimers.log.clear();
        Clear();
    }
    void Clear() { QTest::mouseClick(Find<QPushButton>("btnClear"), Qt::LeftButton); }
    // Goes through real key events, so the view's key handling and its reaction to edits run as
    // they do for a user. The old text is deleted before typing, so an empty text leaves an empty
    // field, which is a case of its own in the delay table.
    void Retype(const char* field, const QString& text) {
        auto* edit = Find<QLineEdit>(field);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Searches the record of armings and not the armed map, so the answer stays true after the
    // timer has fired or been killed. It covers everything since the record was last cleared.
    bool MainArmed95With20() const {
        for (const auto& [id, ms] : mainTimers.log) {
            if (id == TimerId::EndOfCommand && ms == 20) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

// Lets a byte vector be a column of a test data table and be read back with QFETCH.
Q_DECLARE_METATYPE(Bytes)

class TestCommonDataView : public QObject {
    Q_OBJECT

  private slots:
    void OpeningLogsBothSettingsOnce();
    void SendParsesTheField_data();
    void SendParsesTheField();
    void EnterBreaksTheLineAndSendsOnce();
    void KeysAreSwallowed_data();
    void KeysAreSwallowed();
    void EveryKeySwallowedWhileSlideShowRuns();
    void DelayField_data();
    void DelayField();
    void RetryField_data();
    void RetryField();
    void SliderMoveSetsBothSettings();
    void ReceivedBatchIsLoggedInBlue();
    void LockLeavesTheLogAlone();
    void ClosingClearsTheOpenFlag();
    void ClosingWhileARetryCountIsTypedSettlesIt();
    void DocksBesideTheMainWindow();
    void NeverPlacedOutOfSight();
    void SaveKeepsWhatClearTookAway();
    void LinesArriveInBatches();
    void TheWindowKeepsTheLatestLinesTheLogKeepsAll();
    void CaptureWritesEachLineWhileTicked();
    void KeepLinesBoundsTheLogAndSaysWhatFellOff();
    void CaptureNotStartedWithoutAFile_data();
    void CaptureNotStartedWithoutAFile();
};

// Leaves out SettleOpening because the first 500 ms are what is tested here: the engine is halted
// from the start, and the halt ends together with the two messages.
void TestCommonDataView::OpeningLogsBothSettingsOnce() {
    Rig rig;
    QCOMPARE(rig.s.DataViewOpen, 1);
    QCOMPARE(rig.s.EngineHalt, 1);
    QCOMPARE(rig.Find<QLineEdit>("editDelay")->text(), QStringLiteral("50"));
    QCOMPARE(rig.Find<QLineEdit>("editRetry")->text(), QStringLiteral("20"));
    QCOMPARE(rig.Find<QSlider>("sliderDelay")->minimum(), 50);
    QCOMPARE(rig.Find<QSlider>("sliderDelay")->maximum(), 1000);
    QCOMPARE(rig.Find<QSlider>("sliderDelay")->tickInterval(), 10);
    QCOMPARE(rig.Find<QSlider>("sliderRetry")->minimum(), 1);
    QCOMPARE(rig.Find<QSlider>("sliderRetry")->maximum(), 100);
    QVERIFY(LogOf(rig.view).empty());

    // One millisecond short of the delay nothing may show; the next millisecond brings both lines.
    rig.viewTimers.Advance(499);
    QVERIFY(LogOf(rig.view).empty());
    rig.viewTimers.Advance(1);
    const auto log = LogOf(rig.view);
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(log[0].text, QStringLiteral("Delay Timer = 50"));
    QCOMPARE(log[0].colour, Settings);
    QCOMPARE(log[1].text, QStringLiteral("Retry Count = 20"));
    QCOMPARE(log[1].colour, Settings);
    QCOMPARE(rig.s.EngineHalt, 0);
    QVERIFY(rig.MainArmed95With20());

    // A long wait afterwards shows that the messages do not repeat.
    rig.viewTimers.Advance(5000);
    QCOMPARE(LogOf(rig.view).size(), std::size_t(2));
}

void TestCommonDataView::SendParsesTheField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Bytes>("sent");
    QTest::addColumn<QString>("logged");
    QTest::newRow("spaced frame") << "02 42 02 05 01 03"
                                  << "02 42 02 05 01 03"
                                  << Bytes{0x02, 0x42, 0x02, 0x05, 0x01, 0x03}
                                  << "0x02 0x42 0x02 0x05 0x01 0x03 ";
    // Digits pair up from the left and a last one without a partner is a byte by itself: "abc"
    // gives AB and then 0C, not 0A and BC. The field shows capitals as they are typed.
    QTest::newRow("lower case, odd") << "abc"
                                     << "ABC" << Bytes{0xAB, 0x0C} << "0xAB 0x0C ";
    // A character that is no hex digit counts as 0 but keeps its place in the pair: "2g" is 2 * 16
    // + 0 = 0x20.
    QTest::newRow("non-hex is 0") << "2g"
                                  << "2G" << Bytes{0x20} << "0x20 ";
    QTest::newRow("single digit") << "7"
                                  << "7" << Bytes{0x07} << "0x07 ";
    // Sending an empty field puts no bytes on the link but still logs one line, an empty one.
    QTest::newRow("empty") << ""
                           << "" << Bytes{} << "";
}

void TestCommonDataView::SendParsesTheField() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(Bytes, sent);
    QFETCH(QString, logged);
    // The settings lines are cleared before typing, so the one line expected at the end can only
    // come from the click on Send.
    Rig rig;
    rig.SettleOpening();
    auto* edit = rig.Find<QLineEdit>("editSend");
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    QTest::mouseClick(rig.Find<QPushButton>("btnSend"), Qt::LeftButton);
    QCOMPARE(rig.lan.bytes, sent);
    QVERIFY(rig.serial.bytes.empty());
    const auto log = LogOf(rig.view);
    QCOMPARE(log.size(), std::size_t(1));
    QCOMPARE(log[0].text, logged);
    QCOMPARE(log[0].colour, RawSent);
}

// Return first puts an empty line in the log and then sends, so the bytes are in the second line.
// The write count would be 2 if the same key also reached the Send button by another route, and
// the visibility check shows that Return does not close the dialog.
void TestCommonDataView::EnterBreaksTheLineAndSendsOnce() {
    Rig rig;
    rig.SettleOpening();
    auto* edit = rig.Find<QLineEdit>("editSend");
    QTest::keyClicks(edit, "0102");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(rig.lan.bytes, (Bytes{0x01, 0x02}));
    QCOMPARE(rig.lan.writes, 1);
    const auto log = LogOf(rig.view);
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(log[0].text, QString());
    QCOMPARE(log[1].text, QStringLiteral("0x01 0x02 "));
    QVERIFY(rig.view->isVisible());
}

// Keys and modifiers are stored as plain int, which a test table accepts without a metatype
// declaration, and are cast back when the key is pressed.
void TestCommonDataView::KeysAreSwallowed_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << int(Qt::ControlModifier);
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier);
}

// Escape would close a dialog and Ctrl+X would cut the send field.
void TestCommonDataView::KeysAreSwallowed() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Rig rig;
    rig.SettleOpening();
    auto* edit = rig.Find<QLineEdit>("editSend");
    QTest::keyClicks(edit, "0102");
    // With the text selected, a Ctrl+X that got through would empty the field. Without a selection
    // there would be nothing to cut and the check would prove nothing.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(rig.view->isVisible());
    QCOMPARE(edit->text(), QStringLiteral("0102"));
    QVERIFY(rig.lan.bytes.empty());
}

void TestCommonDataView::EveryKeySwallowedWhileSlideShowRuns() {
    Rig rig;
    rig.SettleOpening();
    // While this flag is set even plain digits are stopped before the field, so its text stays
    // empty. Return neither sends nor adds the empty line it otherwise puts in the log.
    rig.s.SlideShowRunning = 1;
    auto* edit = rig.Find<QLineEdit>("editSend");
    QTest::keyClicks(edit, "12");
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->text(), QString());
    QVERIFY(rig.lan.bytes.empty());
    QVERIFY(LogOf(rig.view).empty());
}

void TestCommonDataView::DelayField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("delayTime");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("slider");
    // Below the slider's floor, still a valid setting.
    QTest::newRow("45 accepted") << "45" << 45 << "45" << 50;
    // The field accepts lower values than the slider can show. A slider holds its value within its
    // range, so it stands at 50 while the setting is 40.
    QTest::newRow("40 accepted") << "40" << 40 << "40" << 50;
    QTest::newRow("30 restores") << "30" << 50 << "50" << 50;
    // The upper limit is 1000, so one more is refused and field, setting and slider go back to the
    // value in force, 50.
    QTest::newRow("1001 restores") << "1001" << 50 << "50" << 50;
    QTest::newRow("700 accepted") << "700" << 700 << "700" << 700;
    QTest::newRow("empty restores") << "" << 50 << "50" << 50;
}

// Typing changes nothing by itself; the field is read 500 ms later on the view's clock. An
// accepted 700 then becomes the setting and is logged as "Delay Timer = 700", while a refused 30
// is logged with the restored value, "Delay Timer = 50". Both ways the main timer is armed again.
void TestCommonDataView::DelayField() {
    QFETCH(QString, typed);
    QFETCH(int, delayTime);
    QFETCH(QString, field);
    QFETCH(int, slider);
    Rig rig;
    rig.SettleOpening();
    rig.Retype("editDelay", typed);
    QCOMPARE(int(rig.s.DelayTime), 50);
    rig.viewTimers.Advance(500);
    QCOMPARE(int(rig.s.DelayTime), delayTime);
    QVERIFY(rig.MainArmed95With20());
    const auto log = LogOf(rig.view);
    QVERIFY(!log.empty());
    QCOMPARE(log[0].text, QStringLiteral("Delay Timer = %1").arg(delayTime));
    QCOMPARE(log[0].colour, Settings);
    // Nothing that follows may change the setting again.
    rig.viewTimers.Advance(3000);
    // Setting the field also moves the slider, and a slider move writes settings after a delay of
    // its own. For 45 the slider stands at 50, so a late write from it would turn 45 into 50; the
    // 3000 ms leave ample time for that to show.
    QCOMPARE(int(rig.s.DelayTime), delayTime);
    QCOMPARE(int(rig.s.RtyNum), 20);
    QCOMPARE(rig.Find<QLineEdit>("editDelay")->text(), field);
    QCOMPARE(rig.Find<QSlider>("sliderDelay")->value(), slider);
}

void TestCommonDataView::RetryField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("rtyNum");
    QTest::addColumn<QString>("field");
    // The four rows sit on both sides of each limit: 0 and 101 are refused and bring back 20,
    // while 1 and 100 are taken.
    QTest::newRow("0 restores") << "0" << 20 << "20";
    QTest::newRow("101 restores") << "101" << 20 << "20";
    QTest::newRow("1 accepted") << "1" << 1 << "1";
    QTest::newRow("100 accepted") << "100" << 100 << "100";
}

void TestCommonDataView::RetryField() {
    QFETCH(QString, typed);
    QFETCH(int, rtyNum);
    QFETCH(QString, field);
    Rig rig;
    rig.SettleOpening();
    // Arming this timer by hand plays a command in progress, so that the halt has something to
    // stop.
    rig.mainTimers.SetTimer(TimerId::Stepped, 50);
    rig.Retype("editRetry", typed);
    // Editing the retry count halts the engine at once, before the typed value is read, and the
    // halt ends when the value is settled.
    QCOMPARE(rig.s.EngineHalt, 1);
    // While the count is being typed a main-window tick stops the running command.
    rig.engine.OnEngineTimer(TimerId::EndOfCommand);
    // The engine was ticked directly, since the main clock does not move in this test. Finding the
    // halt set, it killed the command's timer.
    QVERIFY(!rig.mainTimers.IsArmed(TimerId::Stepped));

    rig.viewTimers.Advance(500);
    QCOMPARE(int(rig.s.RtyNum), rtyNum);
    QCOMPARE(LogOf(rig.view)[0].text, QStringLiteral("Retry Count = %1").arg(rtyNum));
    QVERIFY(rig.MainArmed95With20());
    rig.viewTimers.Advance(3000);
    QCOMPARE(rig.s.EngineHalt, 0);
    QCOMPARE(int(rig.s.RtyNum), rtyNum);
    QCOMPARE(int(rig.s.DelayTime), 50);
    QCOMPARE(rig.Find<QLineEdit>("editRetry")->text(), field);
    QCOMPARE(rig.Find<QSlider>("sliderRetry")->value(), rtyNum);
}

void TestCommonDataView::SliderMoveSetsBothSettings() {
    Rig rig;
    rig.SettleOpening();
    auto* delay = rig.Find<QSlider>("sliderDelay");
    delay->setFocus();
    QTest::keyClick(delay, Qt::Key_PageUp);
    // The new position takes effect only after the slider's own wait, which has passed after 300
    // ms, not at the key press.
    QCOMPARE(int(rig.s.DelayTime), 50);
    rig.viewTimers.Advance(300);
    QCOMPARE(int(rig.s.DelayTime), delay->value());
    // Makes sure the key really moved the slider. Had it stayed at 50, the comparison with its
    // value would hold without anything having been applied.
    QVERIFY(rig.s.DelayTime > 50);
    // A slider move applies both sliders, so the retry count must come out with the value it
    // already had.
    QCOMPARE(int(rig.s.RtyNum), 20);
    QCOMPARE(rig.Find<QLineEdit>("editDelay")->text(), QString::number(rig.s.DelayTime));
    QVERIFY(rig.MainArmed95With20());
}

// A batch is broken into lines of eight bytes: nine bytes give one full line and a second with the
// ninth alone. It arrives on the serial side although the session is in LAN mode, and is logged
// all the same.
void TestCommonDataView::ReceivedBatchIsLoggedInBlue() {
    Rig rig;
    rig.SettleOpening();
    const uint8_t batch[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    rig.engine.OnSerialBatch(batch, sizeof batch);
    const auto log = LogOf(rig.view);
    QCOMPARE(log.size(), std::size_t(2));
    QCOMPARE(log[0].text, QStringLiteral("0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 "));
    QCOMPARE(log[0].colour, Received);
    QCOMPARE(log[1].text, QStringLiteral("0x09 "));
    QCOMPARE(log[1].colour, Received);
}

void TestCommonDataView::LockLeavesTheLogAlone() {
    Rig rig;
    const char* controls[] = {"sliderRetry", "sliderDelay", "editRetry", "editDelay",
                              "editSend",    "btnSend",     "btnClear"};
    auto* log = rig.Find<QPlainTextEdit>("logView");
    rig.view->Lock(true);
    for (const char* name : controls) {
        QVERIFY2(!rig.Find<QWidget>(name)->isEnabled(), name);
    }
    QVERIFY(log->isEnabled());
    // Locking leaves the log enabled, so it is disabled by hand here to show that unlocking
    // enables it along with the other controls.
    log->setEnabled(false);
    rig.view->Lock(false);
    for (const char* name : controls) {
        QVERIFY2(rig.Find<QWidget>(name)->isEnabled(), name);
    }
    QVERIFY(log->isEnabled());
}

// The view is closed before the opening delay has passed, while the engine is still halted.
// Closing emits the signal and clears the open flag at once.
void TestCommonDataView::ClosingClearsTheOpenFlag() {
    Rig rig;
    QSignalSpy closed(rig.view.data(), &CDataViewDlg::closed);
    rig.view->close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(rig.s.DataViewOpen, 0);
    // The window deletes itself through the event loop, so the pointer turns null a little after
    // close() has returned.
    QTRY_VERIFY(rig.view.isNull());
    // The field timers die with the window; the halt of the opening must not
    // outlive it, or every later command would stop at its first tick.
    QCOMPARE(rig.s.EngineHalt, 0);
    // The timer host belongs to the rig and outlives the window. Moving it past 500 covers the
    // expiry of the opening that was pending at the close, which must not halt the engine again.
    rig.viewTimers.Advance(1000);
    QCOMPARE(rig.s.EngineHalt, 0);
}

// The typed 7 is still waiting for its 500 ms when the window closes. No clock is advanced after
// that, so the new count, the end of the halt and the arming of the main timer all have to come
// from the close itself.
void TestCommonDataView::ClosingWhileARetryCountIsTypedSettlesIt() {
    Rig rig;
    rig.SettleOpening();
    rig.Retype("editRetry", QStringLiteral("7"));
    QCOMPARE(rig.s.EngineHalt, 1);
    rig.view->close();
    QCOMPARE(rig.s.EngineHalt, 0);
    QCOMPARE(int(rig.s.RtyNum), 7);
    QVERIFY(rig.MainArmed95With20());
}

// The expected place is 284 pixels left of the main window's frame, at the same height. Window
// moves may take effect only after events have been handled, so positions are polled after a move.
// The main window is a plain widget that tells the view nothing, so the test calls
// FollowMainWindow itself.
void TestCommonDataView::DocksBesideTheMainWindow() {
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.move(600, 100);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    Rig rig(&mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(rig.view));
    // Reads the position anew at each use, because the main window moves several times during the
    // test.
    const auto mainPos = [&] { return mainWindow.frameGeometry().topLeft(); };
    QCOMPARE(rig.view->frameGeometry().topLeft(), mainPos() + QPoint(-284, 0));

    mainWindow.move(700, 150);
    QTRY_COMPARE(mainPos(), QPoint(700, 150));
    rig.view->FollowMainWindow();
    QTRY_COMPARE(rig.view->frameGeometry().topLeft(), mainPos() + QPoint(-284, 0));

    // Dropped just short of the main window: it snaps into place at its own height.
    const int width = rig.view->frameGeometry().width();
    // Puts the view's right edge 10 pixels short of the main window. That is near enough to snap:
    // x changes to the docked place while the height of 150 is kept.
    rig.view->move(mainPos().x() - width - 10, 150);
    QTRY_COMPARE(rig.view->frameGeometry().topLeft(), QPoint(mainPos().x() - 284, 150));

    // Far away it stays put when the main window moves.
    rig.view->move(20, 20);
    QTRY_COMPARE(rig.view->frameGeometry().topLeft(), QPoint(20, 20));
    // The view is no longer docked, so following the main window must leave it at (20, 20).
    mainWindow.move(650, 120);
    QTRY_COMPARE(mainPos(), QPoint(650, 120));
    rig.view->FollowMainWindow();
    QCOMPARE(rig.view->frameGeometry().topLeft(), QPoint(20, 20));
}

// With the main window at the screen's left edge the docked place is off the
// screen: the view opens at the nearest place on it, and docks again as soon
// as the main window leaves room.
void TestCommonDataView::NeverPlacedOutOfSight() {
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    const QRect screen = mainWindow.screen()->availableGeometry();
    // Positions are taken from the corner of the available area, which need not be (0, 0) when a
    // panel or another screen takes up space.
    mainWindow.move(screen.topLeft() + QPoint(0, 40));
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    const auto mainPos = [&] { return mainWindow.frameGeometry().topLeft(); };
    QTRY_COMPARE(mainPos(), screen.topLeft() + QPoint(0, 40));
    // The free place is on the right, so the expected x starts at right() + 1. QRect's right() is
    // the last column inside: a frame from 0 with width 400 has right() 399, and the first free
    // column is 400, to which the gap is added.
    Rig rig(&mainWindow);
    QVERIFY(QTest::qWaitForWindowExposed(rig.view));
    // Not pushed over the main window: beside it on the other side.
    QTRY_COMPARE(rig.view->frameGeometry().topLeft(),
                 QPoint(mainWindow.frameGeometry().right() + 1 + BesideGap, mainPos().y()));
    QVERIFY(screen.contains(rig.view->frameGeometry()));
    QVERIFY(!rig.view->frameGeometry().intersects(mainWindow.frameGeometry()));

    // 350 pixels on the left are more than the 284 the docked place needs, so the view returns to
    // its usual side.
    mainWindow.move(screen.topLeft() + QPoint(350, 60));
    QTRY_COMPARE(mainPos(), screen.topLeft() + QPoint(350, 60));
    rig.view->FollowMainWindow();
    QTRY_COMPARE(rig.view->frameGeometry().topLeft(), mainPos() + QPoint(-284, 0));

    // Snapped beside a main window low on the screen: lifted to show whole.
    mainWindow.move(screen.topLeft() + QPoint(350, screen.height() - 100));
    QTRY_COMPARE(mainPos(), screen.topLeft() + QPoint(350, screen.height() - 100));
    rig.view->move(mainPos().x() - rig.view->frameGeometry().width() - 10, mainPos().y());
    // Only the left edge is compared. The main window starts 100 pixels above the bottom of the
    // screen, so the view cannot keep its height and has to end up higher.
    QTRY_COMPARE(rig.view->frameGeometry().left(), mainPos().x() - 284);
    QVERIFY(screen.contains(rig.view->frameGeometry()));
}

namespace {

// The file's lines, each split into its time stamp and the rest.
std::vector<std::pair<QString, QString>> FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    std::vector<std::pair<QString, QString>> lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // The line break at the end of the file leaves an empty last piece, which is no line.
        if (!line.isEmpty()) {
            // The stamp is 23 characters wide: ten for the date, a blank, and twelve for the time
            // with milliseconds. Position 23 holds the separating blank and the rest starts at 24.
            lines.emplace_back(line.left(23), line.mid(24));
        }
    }
    return lines;
}

// Drops the stamps, which differ from run to run, so the remaining text can be compared exactly.
QStringList Rest(const std::vector<std::pair<QString, QString>>& lines) {
    QStringList out;
    for (const auto& [stamp, rest] : lines) {
        out << rest;
    }
    return out;
}

const Bytes PowerOn{0x02, 0x40, 0x02, 0x01, 0x01, 0x03};
const Bytes PowerOnAnswer{0x02, 0x40, 0x02, 0x01, 0x01, 0x40, 0x03};

} // namespace

// The display is cleared twice, yet the file must hold all five lines: two settings, a frame out
// and its answer in, then a second frame out after the last clearing.
void TestCommonDataView::SaveKeepsWhatClearTookAway() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("traffic.txt"));
    Rig rig;
    rig.SettleOpening(); // the two settings lines, then "Clear"
    rig.engine.SendFrame(PowerOn.data(), PowerOn.size());
    rig.engine.OnLanData(PowerOnAnswer.data(), PowerOnAnswer.size());
    rig.Clear();
    rig.engine.SendFrame(PowerOn.data(), PowerOn.size());
    QStringList titles;
    // Takes the place of the file dialog: it notes the title it was asked with and answers with
    // the path, so no window waits for a user.
    rig.view->SetFileChooser([&](const QString& title) {
        titles << title;
        return path;
    });
    QTest::mouseClick(rig.Find<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(titles, QStringList{QStringLiteral("Save Traffic Log")});

    const auto lines = FileLines(path);
    // Each line is saved with a word for its kind, and the blank that ends a traffic line on the
    // display is left off in the file.
    QCOMPARE(Rest(lines), (QStringList{QStringLiteral("setting Delay Timer = 50"),
                                       QStringLiteral("setting Retry Count = 20"),
                                       QStringLiteral("out 0x02 0x40 0x02 0x01 0x01 0x03"),
                                       QStringLiteral("in 0x02 0x40 0x02 0x01 0x01 0x40 0x03"),
                                       QStringLiteral("out 0x02 0x40 0x02 0x01 0x01 0x03")}));
    const QRegularExpression stampForm(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QVERIFY2(stampForm.match(lines[i].first).hasMatch(), qPrintable(lines[i].first));
        if (i > 0) {
            // Stamps of fixed width, with the year first, sort as text in order of time. Equal
            // stamps are allowed, since several lines can fall within one millisecond.
            QVERIFY(lines[i - 1].first <= lines[i].first);
        }
    }
    // The view says where the log went; the note is no part of the log.
    const auto shown = LogOf(rig.view);
    QVERIFY(shown.back().text.startsWith(QStringLiteral("Saved 5 lines to ")));
    QCOMPARE(rig.view->Log().Entries().size(), std::size_t(5));
}

// The block count is read straight from the editor because LogOf would first show the pending
// lines and so hide the batching. The kept log has the three frames at once, while the display
// gets them later through the real event loop, as no virtual clock is advanced here.
void TestCommonDataView::LinesArriveInBatches() {
    Rig rig;
    rig.SettleOpening();
    const int before = rig.Find<QPlainTextEdit>("logView")->blockCount();
    for (int i = 0; i < 3; ++i) {
        rig.engine.SendFrame(PowerOn.data(), PowerOn.size());
    }
    auto* log = rig.Find<QPlainTextEdit>("logView");
    // Nothing is laid out per line; the batch comes in one piece.
    QCOMPARE(log->blockCount(), before);
    QCOMPARE(rig.view->Log().Entries().size(), std::size_t(2 + 3)); // the settings first
    QTRY_COMPARE(log->blockCount(), before + 3);
}

void TestCommonDataView::TheWindowKeepsTheLatestLinesTheLogKeepsAll() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("all.txt"));
    Rig rig;
    rig.SettleOpening();
    // 500 lines more than the display holds, so the oldest must have left it. Counting from 10000
    // gives each line a number of the same width, so no number is found inside another.
    const int lines = ViewLines + 500;
    for (int i = 0; i < lines; ++i) {
        rig.view->AppendTraffic("0x" + std::to_string(10000 + i) + " ", ColourReceived);
    }
    auto* log = rig.Find<QPlainTextEdit>("logView");
    rig.view->ShowPendingLines();
    QVERIFY(log->blockCount() <= ViewLines);
    QVERIFY(log->toPlainText().contains(QString::number(10000 + lines - 1)));
    QVERIFY(!log->toPlainText().contains(QStringLiteral("0x10000 ")));

    rig.view->SetFileChooser([&](const QString&) { return path; });
    rig.view->SaveLog();
    const auto saved = FileLines(path);
    // The two settings lines of the opening come first.
    QCOMPARE(saved.size(), std::size_t(2 + lines));
    QCOMPARE(saved[2].second, QStringLiteral("in 0x10000"));
    QCOMPARE(saved.back().second, QStringLiteral("in 0x%1").arg(10000 + lines - 1));
}

// Ticking the box asks for a file and first writes the lines already kept, here the two settings.
// Each later line is added as it comes: the frame makes three and the answer four. Clearing the
// display in between takes nothing away, and after the box is unticked the file stays at four.
void TestCommonDataView::CaptureWritesEachLineWhileTicked() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.txt"));
    Rig rig;
    rig.SettleOpening();
    rig.view->SetFileChooser([&](const QString&) { return path; });
    auto* capture = rig.Find<QCheckBox>("chkCapture");
    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(capture->isChecked());
    QCOMPARE(FileLines(path).size(), std::size_t(2)); // what came before the tick
    rig.engine.SendFrame(PowerOn.data(), PowerOn.size());
    // On disk at once, with the capture still open.
    QCOMPARE(Rest(FileLines(path)).back(), QStringLiteral("out 0x02 0x40 0x02 0x01 0x01 0x03"));
    rig.Clear();
    rig.engine.OnLanData(PowerOnAnswer.data(), PowerOnAnswer.size());
    QCOMPARE(FileLines(path).size(), std::size_t(4));

    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(!capture->isChecked());
    rig.engine.SendFrame(PowerOn.data(), PowerOn.size());
    QCOMPARE(FileLines(path).size(), std::size_t(4));
}

void TestCommonDataView::KeepLinesBoundsTheLogAndSaysWhatFellOff() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    Rig rig;
    rig.SettleOpening();
    auto* keep = rig.Find<QSpinBox>("spinKeep");
    QCOMPARE(keep->value(), int(DefaultKeptLines));
    keep->setFocus();
    keep->selectAll();
    QTest::keyClicks(keep, QStringLiteral("150"));
    // Gives the send field something to send, so a Return that wrongly reached it would show up as
    // a write on the link.
    rig.Find<QLineEdit>("editSend")->setText(QStringLiteral("02 40"));
    QTest::keyClick(keep, Qt::Key_Return);
    // Enter here applies the number; it sends nothing.
    QCOMPARE(rig.lan.writes, 0);
    QCOMPARE(rig.view->Log().KeptLines(), std::size_t(150));

    for (int i = 0; i < 400; ++i) {
        rig.view->AppendTraffic("0x" + std::to_string(10000 + i) + " ", ColourReceived);
    }
    rig.view->ShowPendingLines();
    // The two settings lines of the opening went first.
    QCOMPARE(rig.Find<QLabel>("labelDropped")->text(), QStringLiteral("252 fell off"));
    rig.view->SetFileChooser([&](const QString&) { return path; });
    rig.view->SaveLog();
    // Read without FileLines, because the opening note about lost lines carries no time stamp and
    // would be cut in the wrong place.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    // The 150 kept lines and the note at the top.
    QCOMPARE(lines.size(), 151);
    QCOMPARE(lines[0],
             QStringLiteral("# 252 earlier lines fell off the log, which keeps the last 150"));
    QVERIFY(lines[1].endsWith(QStringLiteral("in 0x10250")));
}

void TestCommonDataView::CaptureNotStartedWithoutAFile_data() {
    QTest::addColumn<QString>("chosen");
    // A null string is the chooser's answer when no file was picked; the other row names a file in
    // a folder that does not exist, so it cannot be created.
    QTest::newRow("chooser cancelled") << QString();
    QTest::newRow("folder missing") << QStringLiteral("/nonexistent/novu/capture.txt");
}

void TestCommonDataView::CaptureNotStartedWithoutAFile() {
    QFETCH(QString, chosen);
    Rig rig;
    rig.view->SetFileChooser([&](const QString&) { return chosen; });
    auto* capture = rig.Find<QCheckBox>("chkCapture");
    // The click ticks the box before a file has been chosen, so the view has to take the tick back
    // when no file can be opened. Otherwise the box would claim a capture that is not running.
    QTest::mouseClick(capture, Qt::LeftButton);
    QVERIFY(!capture->isChecked());
    QVERIFY(!rig.view->Log().Capturing());
}

QTEST_MAIN(TestCommonDataView)
#include "test_common_dataview.moc"
