// The timer control in the wired console, through its widgets: the lists'
// messages, "--", what the configuration keeps, the painted titles, the
// keys, and a power command that waits for a running one.
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "engine/MessageCatalog.h"
#include "engine/PowerSchedule.h"
#include "platform/qt/LocalClock.h"
#include "test_automation_support.h"
#include "ui/automation/CTimerControlDlg.h"

using namespace novu;
using namespace novu::test;

namespace {

// Inherits the base constructors unchanged, so a test can pass just the settings path or a clock
// as well.
struct Connected : ConnectedConsole {
    using ConnectedConsole::ConnectedConsole;
    CTimerControlDlg* Open() {
        return ConnectedConsole::Open<CTimerControlDlg>(Qt::Key_M, ToolDialog::Timer);
    }
};

// Picks the items "HH" and "MM" (or "--") in a row's lists and clicks its Add.
void Add(QWidget* dialog, const char* row, const char* hour, const char* minute) {
    // The widgets are found by names put together from the row: "On" gives comboOnHour,
    // comboOnMinute and btnOnAdd. Renaming one of them in the dialog breaks this helper.
    const QString prefix = QStringLiteral("combo") + QLatin1String(row);
    auto* hours = dialog->findChild<QComboBox*>(prefix + QStringLiteral("Hour"));
    auto* minutes = dialog->findChild<QComboBox*>(prefix + QStringLiteral("Minute"));
    // A failed QVERIFY returns only from this helper. The test is marked as failed, but the caller
    // goes on with its next line.
    QVERIFY(hours && minutes);
    hours->setCurrentIndex(hours->findText(QLatin1String(hour)));
    minutes->setCurrentIndex(minutes->findText(QLatin1String(minute)));
    // findText returns -1 for a text that is not in the list, and setting that index clears the
    // choice. This check stops a mistyped hour from being added as an empty one.
    QVERIFY(hours->currentIndex() >= 0 && minutes->currentIndex() >= 0);
    auto* add = dialog->findChild<QPushButton*>(QStringLiteral("btn") + QLatin1String(row) +
                                                QStringLiteral("Add"));
    QTest::mouseClick(add, Qt::LeftButton);
}

QStringList Lines(QWidget* dialog, const char* list) {
    QStringList lines;
    auto* widget = Child<QListWidget>(dialog, list);
    for (int i = 0; i < widget->count(); ++i) {
        lines << widget->item(i)->text();
    }
    return lines;
}

} // namespace

// Each test has its own console and dialog; the settings path is the same for all of them.
class TestTimerDlg : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

  private slots:
    // Removes the schedule that an earlier test saved; otherwise a new dialog would open with its
    // entries.
    void init() { QFile::remove(Ini()); }

    void RepeatedTimesAndFullListsAreRefused() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        QVERIFY(dialog != nullptr);
        // A new dialog starts with no time chosen and with Once selected.
        QCOMPARE(Child<QComboBox>(dialog, "comboOnHour")->currentText(), QStringLiteral("--"));
        QVERIFY(Child<QRadioButton>(dialog, "rbtnOnce")->isChecked());
        Add(dialog, "On", "07", "30");
        Add(dialog, "On", "07", "30");
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgSameTimeExists}));
        // The same 07:30 is accepted here: repeated times are refused within one list, not across
        // On and Off. The message count therefore stays at one.
        Add(dialog, "Off", "07", "30");
        QCOMPARE(t.c.presenter.messages.size(), std::size_t(1));
        QCOMPARE(Lines(dialog, "listOff"), QStringList{"  07 : 30"});
        // An added entry becomes the selected line.
        QCOMPARE(Child<QListWidget>(dialog, "listOff")->currentRow(), 0);

        // Nine more times join 07:30, which makes the ten that the list holds.
        for (const char* minute : {"00", "01", "02", "03", "04", "05", "06", "07", "08"}) {
            Add(dialog, "On", "08", minute);
        }
        QCOMPARE(Lines(dialog, "listOn").size(), 10);
        // 09:00 is new to the list, so the refusal can only come from the list being full and not
        // from a repeated time.
        Add(dialog, "On", "09", "00");
        QCOMPARE(t.c.presenter.messages.back(), MsgTimerListFull);
        QCOMPARE(Lines(dialog, "listOn").size(), 10);
    }

    void DashesAddNothing() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        // One row lacks the hour and the other the minute, so either missing half must be enough
        // to add nothing, and without a message.
        Add(dialog, "On", "--", "30");
        Add(dialog, "Off", "12", "--");
        QVERIFY(Lines(dialog, "listOn").isEmpty());
        QVERIFY(Lines(dialog, "listOff").isEmpty());
        QVERIFY(t.c.presenter.messages.empty());
    }

    void TheScheduleComesBackWhenReopenedButDoesNotRun() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        Add(dialog, "On", "06", "45");
        Add(dialog, "On", "07", "00");
        Add(dialog, "Off", "23", "10");
        Child<QRadioButton>(dialog, "rbtnDaily")->click();
        // Remove the first On entry: nothing is selected afterwards.
        Child<QListWidget>(dialog, "listOn")->setCurrentRow(0);
        // Removes 06:45, so 07:00 moves up from the second place to the first. The saved keys
        // below depend on this.
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOnRemove"), Qt::LeftButton);
        QCOMPARE(Lines(dialog, "listOn"), QStringList{"  07 : 00"});
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOnRemove"), Qt::LeftButton);
        // No line selected now: ignored.
        QCOMPARE(Lines(dialog, "listOn"), QStringList{"  07 : 00"});
        dialog->close();
        // Waits until the owner has let go of the closed dialog, so that opening again makes a new
        // one instead of returning the old.
        QTRY_VERIFY(t.c.window->Tools().Find(ToolDialog::Timer) == nullptr);

        // A second store reads the file itself, so the values below were really written and do not
        // come from the console's memory.
        SettingsStore reread(Ini());
        // The entries are numbered by their place at closing: 07:00 was added second but is saved
        // as PowerOn1. PowerOn2 is present and empty, so no removed time comes back from it.
        QCOMPARE(reread.GetText(SectionTimer, "PowerOn1"), std::optional<std::string>("07:00"));
        QCOMPARE(reread.GetText(SectionTimer, "PowerOn2"), std::optional<std::string>(""));
        QCOMPARE(reread.GetText(SectionTimer, "PowerOff1"), std::optional<std::string>("23:10"));
        // The mode is kept as a number; Daily is saved as 1.
        QCOMPARE(reread.GetInt(SectionTimer, "Mode"), std::optional<int>(1));

        CTimerControlDlg* again = t.Open();
        QCOMPARE(Lines(again, "listOn"), QStringList{"  07 : 00"});
        QCOMPARE(Lines(again, "listOff"), QStringList{"  23 : 10"});
        QVERIFY(Child<QRadioButton>(again, "rbtnDaily")->isChecked());
        // Only the entries and the mode are restored. The timer waits for Start, and so the rows
        // are open for editing.
        QVERIFY(!again->Timer().Running());
        QVERIFY(Child<QComboBox>(again, "comboOnHour")->isEnabled());
    }

    void StartLocksTheRowsThatHaveEntriesAndStopOpensThem() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        // A time that does not come during the test: three hours on.
        const QTime later = QTime::currentTime().addSecs(3 * 3600);
        // The list items have two digits and findText looks for the exact text, so 7 has to become
        // "07".
        const QByteArray hour = QByteArray::number(later.hour()).rightJustified(2, '0');
        Add(dialog, "Off", hour.constData(), "00");
        QTest::mouseClick(Child<QPushButton>(dialog, "btnStart"), Qt::LeftButton);
        QVERIFY(dialog->Timer().Running());
        // Start locks only the row that has an entry. On has none, so its lists stay open.
        QVERIFY(!Child<QComboBox>(dialog, "comboOffHour")->isEnabled());
        QVERIFY(!Child<QComboBox>(dialog, "comboOffMinute")->isEnabled());
        QVERIFY(Child<QComboBox>(dialog, "comboOnHour")->isEnabled());
        // Running() is the schedule's own state and this is the dialog's timer that drives it.
        // Both are checked, since one without the other would mean a schedule that does not fire
        // or a timer left behind.
        QVERIFY(dialog->IsTimerActive(PowerTimerId));
        QTest::mouseClick(Child<QPushButton>(dialog, "btnStop"), Qt::LeftButton);
        QVERIFY(!dialog->Timer().Running());
        QVERIFY(!dialog->IsTimerActive(PowerTimerId));
        QVERIFY(Child<QComboBox>(dialog, "comboOffHour")->isEnabled());
    }

    void WhileItRunsItSaysSoAndNamesTheNextEntry() {
        // Declared before the console that receives it, so it is destroyed after the console.
        SetClock day;
        Connected t(Ini(), day);
        const QTime dayNow(day.now.hour, day.now.minute, day.now.second);
        CTimerControlDlg* dialog = t.Open();
        // Times that do not come during the test: one and three hours on.
        const auto hourOf = [&](int hours) {
            return QByteArray::number(dayNow.addSecs(hours * 3600).hour()).rightJustified(2, '0');
        };
        const QByteArray on = hourOf(1);
        // At 10:20 these are ON 11:00 and OFF 13:00, so the status must name the ON entry, which
        // comes first.
        Add(dialog, "On", on.constData(), "00");
        Add(dialog, "Off", hourOf(3).constData(), "00");
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbtnDaily"), Qt::LeftButton);
        auto* status = Child<QLabel>(dialog, "labelStatus");
        auto* start = Child<QPushButton>(dialog, "btnStart");
        QCOMPARE(status->text(), QStringLiteral("Stopped"));
        QTest::mouseClick(start, Qt::LeftButton);
        // The text joins the state, the nearest entry and the mode, so a wrong choice in any of
        // them shows here.
        QCOMPARE(status->text(),
                 QStringLiteral("Running, next: ON %1:00 daily").arg(QLatin1String(on)));
        QVERIFY(!start->isEnabled());
        QTest::mouseClick(Child<QPushButton>(dialog, "btnStop"), Qt::LeftButton);
        QCOMPARE(status->text(), QStringLiteral("Stopped"));
        QVERIFY(start->isEnabled());

        // A Once entry of this minute fires at Start, and then nothing runs.
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOnRemoveAll"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOffRemoveAll"), Qt::LeftButton);
        Add(dialog, "Off", QByteArray::number(dayNow.hour()).rightJustified(2, '0').constData(),
            QByteArray::number(dayNow.minute()).rightJustified(2, '0').constData());
        QTest::mouseClick(Child<QRadioButton>(dialog, "rbtnOnce"), Qt::LeftButton);
        QTest::mouseClick(start, Qt::LeftButton);
        // The power command goes out through the event loop, hence the wait. A Once schedule with
        // nothing left must then show itself as stopped and offer Start again.
        QTRY_VERIFY(t.wall.received.contains(Bytes({0x02, 0x41, 0x02, 0x01, 0x01})));
        QCOMPARE(status->text(), QStringLiteral("Stopped"));
        QVERIFY(start->isEnabled());
    }

    void AnEntryOfThisMinuteWaitsForTheRunningCommand() {
        // The entry is for the minute the dialog's clock stands in.
        SetClock day;
        // The same clock is used for the entry and for the dialog. With the real time, the minute
        // could change between adding the entry and pressing Start, and the entry would not be
        // due.
        Connected t(Ini(), day);
        CTimerControlDlg* dialog = t.Open();
        const QTime now(day.now.hour, day.now.minute, day.now.second);
        Add(dialog, "Off", QByteArray::number(now.hour()).rightJustified(2, '0').constData(),
            QByteArray::number(now.minute()).rightJustified(2, '0').constData());
        // INFO to the silent wall keeps the console busy for 20 tries.
        QTest::mouseClick(t.c.Find<QPushButton>("btnInfo"), Qt::LeftButton);
        QCOMPARE(t.c.state.ProtocolBusy, 1);
        // INFO goes on repeating its frame after this, so the checks below look for the power
        // frame anywhere in the bytes and not at their start.
        t.wall.received.clear();
        QTest::mouseClick(Child<QPushButton>(dialog, "btnStart"), Qt::LeftButton);
        // The entry is due at once, but INFO still holds the console, so no power frame may be out
        // yet.
        QVERIFY(!t.wall.received.contains(Bytes({0x02, 0x41})));
        // The waiting entry still counts as running. Stopping the Once schedule here would lose
        // the command.
        QVERIFY(dialog->Timer().Running());
        // Nothing is clicked in the meantime: the dialog itself has to send the command once INFO
        // has used up its tries.
        QTRY_VERIFY_WITH_TIMEOUT(t.wall.received.contains(Bytes({0x02, 0x41, 0x02, 0x01, 0x01})),
                                 4000);
        QVERIFY2(!dialog->Timer().Running(), "the Once entry has fired");
        // The row is unlocked again by the firing itself, without a click on Stop.
        QVERIFY(Child<QComboBox>(dialog, "comboOffHour")->isEnabled());
    }

    void TheTitlesArePaintedInTheirBoxes() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        // Renders the dialog into an image, so the pixels do not depend on what covers the window
        // on the screen.
        const QImage image = dialog->grab().toImage();
        const QRect on = CTimerControlDlg::OnTitleBox;
        // QRect::right() is the last column inside the rectangle, left + width - 1, so both checks
        // fall on the frame line itself. Three pixels in from the corner the background must show.
        QCOMPARE(image.pixelColor(on.left(), on.top() + 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(on.right(), on.top() + 10), QColor(Qt::black));
        QCOMPARE(image.pixelColor(on.left() + 3, on.top() + 3), QColor(250, 250, 250));
        // Counts exact matches only. Smoothed letter edges have mixed colours and are left out,
        // which is why the checks ask for more than 20 pixels and not for a fixed number.
        const auto count = [&](const QRect& box, QColor colour) {
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y) {
                for (int x = box.left(); x <= box.right(); ++x) {
                    n += image.pixelColor(x, y) == colour;
                }
            }
            return n;
        };
        QVERIFY(count(on, QColor(230, 20, 20)) > 20);
        QVERIFY(count(CTimerControlDlg::OffTitleBox, QColor(20, 20, 230)) > 20);
        // No red in the OFF box, so the two titles have not been swapped or painted over each
        // other.
        QCOMPARE(count(CTimerControlDlg::OffTitleBox, QColor(230, 20, 20)), 0);
        // A title never runs over its box's right edge.
        for (const QRect& box : {on, CTimerControlDlg::OffTitleBox}) {
            // The right frame line is checked in every row, since a title that is too wide would
            // paint over it at the height of its letters.
            for (int y = box.top(); y <= box.bottom(); ++y) {
                QCOMPARE(image.pixelColor(box.right(), y), QColor(Qt::black));
            }
        }
    }

    void XClosesButEscapeAndEDoNot() {
        Connected t(Ini());
        CTimerControlDlg* dialog = t.Open();
        QTest::keyClick(dialog, Qt::Key_Escape);
        // The keys are sent to child widgets because a focused button gets them before the dialog
        // does.
        QTest::keyClick(Child<QPushButton>(dialog, "btnStart"), Qt::Key_E);
        QTest::keyClick(Child<QPushButton>(dialog, "btnOnAdd"), Qt::Key_Return);
        QVERIFY(t.c.window->Tools().Find(ToolDialog::Timer) != nullptr);
        // X comes last because it closes the dialog. It is sent to a combo box, which would
        // normally take a letter as a search for an item, so the dialog must get it first.
        QTest::keyClick(Child<QComboBox>(dialog, "comboOnHour"), Qt::Key_X);
        QVERIFY(t.c.window->Tools().Find(ToolDialog::Timer) == nullptr);
    }

    void ItDoesNotOpenDuringASlideShowOrDisconnected() {
        Console c(Ini());
        // Without a connection the shortcut must open nothing.
        QTest::keyClick(c.window.get(), Qt::Key_M, Qt::ControlModifier);
        QVERIFY(c.window->Tools().Find(ToolDialog::Timer) == nullptr);
        // The flag is set by hand, so that the slide show is the only reason left to refuse.
        c.state.Connected = 1;
        c.state.SlideShowRunning = 1;
        // Calls the handler directly, so the refusal is tested in the handler itself and not in a
        // disabled menu entry.
        c.window->OnTimerControl();
        QVERIFY(c.window->Tools().Find(ToolDialog::Timer) == nullptr);
        // Takes back the flags set by hand before the console is torn down, since there was no
        // real connection or show behind them.
        c.state.SlideShowRunning = 0;
        c.state.Connected = 0;
    }
};

QTEST_MAIN(TestTimerDlg)
#include "test_timer_dlg.moc"
