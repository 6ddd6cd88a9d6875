// The slide show dialog in the wired console, through its widgets: duration
// limits, the slide limit, Start without slides, a grid size change, the
// locks while a show plays, closing during a show, and the slide files.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "engine/MessageCatalog.h"
#include "formats/SlideData.h"
#include "test_automation_support.h"
#include "tests/WaitingFifo.h"
#include "ui/automation/CSlideShowDlg.h"

using namespace novu;
using namespace novu::test;

namespace {

// Adds to the shared fixture what these tests repeat: opening the dialog by its key and typing
// into the size fields of the main window.
struct Connected : ConnectedConsole {
    explicit Connected(const QString& ini) : ConnectedConsole(ini) {
        // Each layout frame to the silent loopback wall is sent once.
        c.state.RtyNum = 1;
    }
    CSlideShowDlg* Open() {
        return ConnectedConsole::Open<CSlideShowDlg>(Qt::Key_S, ToolDialog::SlideShow);
    }
    // Real key clicks on the selected text replace the old number as a user would.
    // QLineEdit::setText would emit no textEdited signal, so a handler on that signal would miss
    // the change.
    void Size(const char* edit, const char* number) {
        auto* field = c.Find<QLineEdit>(edit);
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(number));
    }
};

// The old number is selected first, so typing 30 over 10 gives 30 and not 1030. The box's own
// validator still applies: a value outside its range does not arrive as typed.
void Type(QSpinBox* spin, int value) {
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(value));
}

// A disabled button swallows the click without emitting clicked, so a test that relies on the
// effect has to check the result.
void Click(QWidget* dialog, const char* button) {
    QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
}

// Returns copies of the texts from top to bottom, so a list taken before an action can be compared
// with the one after it.
QStringList Lines(QWidget* dialog) {
    QStringList lines;
    auto* list = Child<QListWidget>(dialog, "listSlides");
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
    }
    return lines;
}

// Sets both boxes on each call, so nothing is left over from the slide before. The slide's
// duration is the sum of the two: 1 and 0 ask for 60 seconds.
void AddSlide(QWidget* dialog, int minutes, int seconds) {
    Type(Child<QSpinBox>(dialog, "spinMinutes"), minutes);
    Type(Child<QSpinBox>(dialog, "spinSeconds"), seconds);
    Click(dialog, "btnAdd");
}

} // namespace

// Each test builds its own console, wall and dialog. Only the temporary folder is shared, so
// whatever a test leaves there is still present for the next one.
class TestSlideShowDlg : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

  private slots:
    // Qt Test runs this before each test function and each data row. Without it a test would start
    // with the settings the previous one saved. On the first run there is no file, and the failed
    // removal does no harm.
    void init() { QFile::remove(Ini()); }

    // Each limit is tried from both sides: 0:10 is 10 seconds and 60:00 is 3600, both accepted,
    // while 0:09 is 9 seconds and 60:01 is 3601, both refused.
    void DurationLimits_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0:09") << 0 << 9 << false;
        QTest::newRow("0:10") << 0 << 10 << true;
        QTest::newRow("60:00") << 60 << 0 << true;
        QTest::newRow("60:01") << 60 << 1 << false;
    }
    void DurationLimits() {
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(bool, accepted);
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        QVERIFY(dialog != nullptr);
        AddSlide(dialog, minutes, seconds);
        if (accepted) {
            QCOMPARE(Lines(dialog).size(), 1);
            QVERIFY(t.c.presenter.messages.empty());
            // An accepted row ends here; what follows describes a refusal only.
            return;
        }
        QVERIFY(Lines(dialog).isEmpty());
        // The whole vector is compared, so a second message after the right one would fail too.
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgSlideDelayRange}));
        // The catalog text is compared with its leading blanks, and its numbers are the limits in
        // seconds that the rows above try.
        QCOMPARE(*CatalogText(MsgSlideDelayRange, t.c.state),
                 std::string("   Slide Show Delay is 10 ~ 3600"));
        // A refusal puts the boxes back to the shortest accepted duration, 0:10. The row 60:01
        // shows it best, since there both boxes must change.
        QCOMPARE(Child<QSpinBox>(dialog, "spinMinutes")->value(), 0);
        QCOMPARE(Child<QSpinBox>(dialog, "spinSeconds")->value(), 10);
    }

    void TheEleventhAddIsRefused() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        // The boxes are left as the dialog opens them. The tenth line below ends in 10, so the
        // starting duration is itself an accepted one.
        for (int i = 0; i < 10; ++i) {
            Click(dialog, "btnAdd");
        }
        QVERIFY(t.c.presenter.messages.empty());
        // The line holds the slide's number in three digits, the grid in two digits each way and
        // the duration in seconds. Tenth slide, 1 by 1 grid, 10 seconds gives this text.
        QCOMPARE(Lines(dialog).last(), QStringLiteral(" 010 :  01 x 01     10"));
        Click(dialog, "btnAdd");
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgSlideCountRange}));
        QCOMPARE(Lines(dialog).size(), 10);
    }

    void StartWithoutSlidesSaysSo() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        // The list is empty in a new dialog, so Start must report that and leave the running flag
        // at 0; otherwise the console would be locked for a show with nothing to play.
        Click(dialog, "btnStart");
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgNoSlideInput}));
        QCOMPARE(t.c.state.SlideShowRunning, 0);
    }

    void ChangingTheGridSizeEmptiesTheSlides() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        Click(dialog, "btnAdd");
        Click(dialog, "btnAdd");
        QCOMPARE(Lines(dialog).size(), 2);
        // Drops what opening and adding may have sent, so the startsWith check below sees the
        // first bytes that follow the size change.
        t.wall.received.clear();
        t.Size("editX", "2");
        // The grid's timer 1, a second later: Remove All, which plays the grid.
        QTRY_VERIFY_WITH_TIMEOUT(Lines(dialog).isEmpty(), 3000);
        // The list widget and the stored count are separate, so both are checked: an empty list
        // over a filled store would still play the old slides.
        QCOMPARE(t.c.state.SlideCount, 0);
        // The cast gives both sides of QCOMPARE the same type, which the macro requires.
        QCOMPARE(int(t.c.state.Xnum), 2);
        QTRY_VERIFY(t.wall.received.startsWith(Bytes({0x02, 0xDD, 0x04, 0x01})));
    }

    void APlayingShowLocksTheConsoleUntilStop() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        Click(dialog, "btnAdd");
        // With Repeat on, a show of one slide cannot end by itself while the locks are being
        // checked. Without it the buttons could come back in the middle of the loop below.
        Child<QCheckBox>(dialog, "chkRepeat")->setChecked(true);
        Click(dialog, "btnStart");
        QCOMPARE(t.c.state.SlideShowRunning, 1);
        // Waits until the slide's layout has reached the wall, so the locks are checked in a show
        // that really plays and not just after the click.
        QTRY_VERIFY(t.wall.received.contains(Bytes({0x02, 0xDD, 0x04, 0x01, 0x01, 0x11, 0x01})));

        for (const char* name :
             {"btnAdd", "btnRemove", "btnRemoveAll", "btnStart", "btnSave", "btnLoad"}) {
            // The button's name is the failure message, since the loop's line number alone would
            // not tell which one stayed enabled.
            QVERIFY2(!Child<QPushButton>(dialog, name)->isEnabled(), name);
        }
        QVERIFY(!Child<QListWidget>(dialog, "listSlides")->isEnabled());
        QVERIFY(Child<QPushButton>(dialog, "btnStop")->isEnabled());
        QVERIFY(!t.c.Find<QPushButton>("btnOn")->isEnabled());
        QVERIFY(!t.c.window->menuBar()->isEnabled());
        // A disabled menu bar must silence the shortcuts of its entries too: Ctrl+D sent to the
        // main window has to leave the connection up.
        QTest::keyClick(t.c.window.get(), Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(t.c.state.Connected, 1);

        // The message and the running flag must be there as soon as the click returns, hence
        // QCOMPARE. The main window's buttons may need the event loop first, hence QTRY_VERIFY
        // after them.
        Click(dialog, "btnStop");
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgSlideShowEnd}));
        QCOMPARE(t.c.state.SlideShowRunning, 0);
        QTRY_VERIFY(t.c.Find<QPushButton>("btnOn")->isEnabled());
        QCOMPARE(t.c.state.ProtocolBusy, 0);
        QVERIFY(t.c.window->menuBar()->isEnabled());
        QVERIFY(Child<QPushButton>(dialog, "btnStart")->isEnabled());
        QVERIFY(!Child<QPushButton>(dialog, "btnStop")->isEnabled());
    }

    void AShowThatEndsByItselfGivesTheConsoleBack_data() {
        // The column count is kept as text because it is typed into the size field; the test turns
        // it into a number for the expected frames.
        QTest::addColumn<QString>("columns");
        QTest::newRow("1x1") << QStringLiteral("1");
        QTest::newRow("2x1") << QStringLiteral("2");
    }
    void AShowThatEndsByItselfGivesTheConsoleBack() {
        // The stop message holds the event loop for its 1.5 s; the last
        // layout of a small wall has gone out and ended inside it.
        QFETCH(QString, columns);
        Connected t(Ini());
        // Goes into the expected layout frames as their fourth byte: 1 in the first row, 2 in the
        // second.
        const int last = columns.toInt();
        // The 1x1 row keeps the grid the console starts with, so there is no earlier command to
        // wait for.
        if (last != 1) {
            // A second after the edit the grid plays the new size: that
            // command ends before the show starts.
            t.Size("editX", columns.toLatin1().constData());
            // Seeing the frame is not enough: the sequence must have ended and the console must be
            // free, or Start would meet a command that is still running. The five seconds include
            // the one second before the grid plays.
            QTRY_VERIFY_WITH_TIMEOUT(t.wall.received.contains(Bytes({0x02, 0xDD, 0x04, last})) &&
                                         t.c.state.SequenceActive == 0 &&
                                         t.c.state.ProtocolBusy == 0,
                                     5000);
        }
        // Set only after the grid change, so that just the show's own message opens as a modal
        // window.
        t.c.presenter.modalMessages = true;
        CSlideShowDlg* dialog = t.Open();
        Click(dialog, "btnAdd");
        // The grid change has already sent a layout for the same columns. Without clearing, the
        // check after the show could match that older frame.
        t.wall.received.clear();
        Click(dialog, "btnStart");
        // Three things have to hold together: the stop message is the only one, its window is gone
        // again, and no sequence is active. Testing earlier would look at the console while the
        // message still holds it.
        QTRY_VERIFY_WITH_TIMEOUT(t.c.presenter.messages == std::vector<int>{MsgSlideShowStop} &&
                                     QApplication::activeModalWidget() == nullptr &&
                                     t.c.state.SequenceActive == 0,
                                 10000);
        QVERIFY(t.wall.received.contains(Bytes({0x02, 0xDD, 0x04, last, 0x01, 0x11, 0x01})));
        QTRY_COMPARE(t.c.state.ProtocolBusy, 0);
        for (const char* name : {"btnOn", "btnOff", "btnInfo", "btnPlay", "btnXPlus"}) {
            QVERIFY2(t.c.Find<QPushButton>(name)->isEnabled(), name);
        }
        QVERIFY(t.c.Find<QLineEdit>("editX")->isEnabled());
        QVERIFY(t.c.window->menuBar()->isEnabled());
        QVERIFY(Child<QPushButton>(dialog, "btnStart")->isEnabled());
        // The closing check needs no more modal windows; a message opened here would block the
        // click.
        t.c.presenter.modalMessages = false;
        // Enabled buttons alone do not prove that the console works again, so one is pressed and
        // its frame must arrive at the wall.
        QTest::mouseClick(t.c.Find<QPushButton>("btnOn"), Qt::LeftButton);
        QTRY_VERIFY(t.wall.received.contains(Bytes({0x02, 0x40, 0x02, 0x01, 0x01, 0x03})));
    }

    void ClosingDuringAShowGivesTheConsoleBack() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        Click(dialog, "btnAdd");
        Click(dialog, "btnAdd");
        Click(dialog, "btnStart");
        // This is the pause between two layouts: no sequence is active, yet the show keeps the
        // console busy. Closing right here means that the dialog must release the console itself.
        QTRY_VERIFY(t.c.state.SequenceActive == 0 && t.c.state.ProtocolBusy == 1);
        dialog->close();
        // Both flags must be cleared by the time close() returns. The busy flag is given some
        // time, as it may need the event loop.
        QCOMPARE(t.c.state.SlideShowOpen, 0);
        QCOMPARE(t.c.state.SlideShowRunning, 0);
        QTRY_COMPARE(t.c.state.ProtocolBusy, 0);
        QVERIFY(t.c.Find<QPushButton>("btnOn")->isEnabled());
        // Closing ends the show silently, unlike Stop, which reports MsgSlideShowEnd.
        QVERIFY(t.c.presenter.messages.empty());
        // The store stays, and a new dialog lists it.
        CSlideShowDlg* again = t.Open();
        QVERIFY(again != nullptr);
        QCOMPARE(Lines(again).size(), 2);
        QVERIFY(!Child<QPushButton>(again, "btnStop")->isEnabled());
    }

    void EscapeEnterAndXAreSwallowed() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        // QDialog closes on Escape by default, so the open flag staying at 1 shows that the dialog
        // overrides this.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCOMPARE(t.c.state.SlideShowOpen, 1);
        QTest::keyClick(dialog, Qt::Key_X);
        QCOMPARE(t.c.state.SlideShowOpen, 1);
        // In the seconds' text Ctrl+X cuts, as in every text field.
        auto* seconds = Child<QSpinBox>(dialog, "spinSeconds");
        seconds->selectAll();
        QTest::keyClick(seconds, Qt::Key_X, Qt::ControlModifier);
        // The empty text proves that the cut reached the field, so swallowing X must not take the
        // key together with Ctrl.
        QCOMPARE(seconds->text(), QString());
        QCOMPARE(t.c.state.SlideShowOpen, 1);
        // In a QDialog, Enter on a push button normally clicks it. Here the list must stay empty.
        QTest::keyClick(Child<QPushButton>(dialog, "btnAdd"), Qt::Key_Return);
        QVERIFY2(Lines(dialog).isEmpty(), "Enter is no click");
    }

    void TheFileDialogOffersSlideFilesAndAddsTheirSuffix() {
        QTemporaryDir dir;
        QStringList filters;
        // ChooseSlideFile blocks in a modal window until it is answered. A timer queued beforehand
        // fires inside that window's event loop and operates it; the captured locals stay alive
        // because the call has not returned yet.
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(chooser != nullptr);
            filters = chooser->nameFilters();
            chooser->setDirectory(dir.path());
            // The name is given without a suffix, so the ".ssd" in the returned path must have
            // been added by the dialog.
            chooser->selectFile(QStringLiteral("evening"));
            // QFileDialog::accept is protected, so it is invoked by name through the meta object.
            QMetaObject::invokeMethod(chooser, "accept");
        });
        const QString path = CSlideShowDlg::ChooseSlideFile(nullptr, true);
        QCOMPARE(filters, (QStringList{"SlideData Files(*.ssd)", "All Files(*.*)"}));
        QCOMPARE(path, QDir(dir.path()).filePath(QStringLiteral("evening.ssd")));
    }

    void SavedSlidesLoadBackAndABadFileChangesNothing() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        const QString saved = m_dir.filePath(QStringLiteral("show.ssd"));
        QString next;
        // The chooser reads next by reference, so each step sets the path before its click. An
        // empty string stands for a cancelled choice.
        dialog->SetFileChooser([&next](QWidget*, bool) { return next; });
        AddSlide(dialog, 0, 30);
        AddSlide(dialog, 1, 0);
        const QStringList before = Lines(dialog);
        next = saved;
        Click(dialog, "btnSave");
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The first bytes are pinned down, so a change of the format fails here even when saving
        // and loading still agree with each other.
        QVERIFY(bytes.startsWith(Bytes({0xFF, 0xFE, 0xFF, 0x01, '2', 0x00})));

        // Cut short: refused, the slides stay.
        const QString cut = m_dir.filePath(QStringLiteral("cut.ssd"));
        QFile cutFile(cut);
        QVERIFY(cutFile.open(QIODevice::WriteOnly));
        // Only the last three bytes are missing, so reading goes well until near the end. A loader
        // that filled the store while reading would have changed the slides by then.
        cutFile.write(bytes.left(bytes.size() - 3));
        cutFile.close();
        next = cut;
        Click(dialog, "btnLoad");
        QCOMPARE(t.c.presenter.messages, (std::vector<int>{MsgSlideShowLoadError}));
        QCOMPARE(Lines(dialog), before);

        // The list is emptied first, so the lines compared after the load can only come from the
        // file.
        Click(dialog, "btnRemoveAll");
        QVERIFY(Lines(dialog).isEmpty());
        next = saved;
        Click(dialog, "btnLoad");
        QCOMPARE(Lines(dialog), before);
        // Loading selects the last slide: of two, that is row 1.
        QCOMPARE(Child<QListWidget>(dialog, "listSlides")->currentRow(), 1);
        // The one message is still the refusal of the cut file; the good load added none.
        QCOMPARE(t.c.presenter.messages.size(), std::size_t(1));

        // A file chooser that was cancelled changes nothing either.
        next.clear();
        Click(dialog, "btnLoad");
        QCOMPARE(Lines(dialog), before);
    }

    // A pipe, a folder or a file past the size limit chosen for Load: refused
    // with the reason before anything is opened, the slides stay.
    void NoRegularFileOrOneTooLargeIsRefusedBeforeOpening() {
        Connected t(Ini());
        CSlideShowDlg* dialog = t.Open();
        QString next;
        dialog->SetFileChooser([&next](QWidget*, bool) { return next; });
        AddSlide(dialog, 0, 30);
        const QStringList before = Lines(dialog);

        // Opening a pipe that has no writer normally blocks, which would freeze the window. The
        // fifo notes whether a reader came, which is checked after the loop.
        WaitingFifo fifo(
            QFile::encodeName(m_dir.filePath(QStringLiteral("pipe.ssd"))).toStdString());
        QVERIFY(fifo.Made());
        const QString big = m_dir.filePath(QStringLiteral("big.ssd"));
        // This only creates the file, and the temporary QFile closes it again. Resizing then makes
        // it one byte larger than the limit, 16777217 bytes, without writing that much data from
        // here.
        QVERIFY(QFile(big).open(QIODevice::WriteOnly));
        QVERIFY(QFile::resize(big, qint64(MaxSlideFileBytes) + 1));
        const QList<QPair<QString, QString>> cases{
            {QString::fromStdString(fifo.Path()), QStringLiteral(" is a named pipe, not a file.")},
            {m_dir.path(), QStringLiteral(" is a folder, not a file.")},
            {big, QStringLiteral(" is larger than 16777216 bytes.")}};
        for (const auto& [path, says] : cases) {
            // Cleared for each case, so the count of one and front() belong to this path and not
            // to an earlier refusal.
            t.c.presenter.boxes.clear();
            next = path;
            Click(dialog, "btnLoad");
            QCOMPARE(t.c.presenter.boxes.size(), std::size_t(1));
            QCOMPARE(QString::fromStdString(t.c.presenter.boxes.front()),
                     path + says + QStringLiteral(" Nothing was loaded."));
            QCOMPARE(Lines(dialog), before);
        }
        QVERIFY2(!fifo.ReaderCame(), "the pipe was opened");
        // These refusals carry a path and a reason, so they arrive as text boxes; no numbered
        // catalog message may come on top.
        QVERIFY(t.c.presenter.messages.empty());
    }
};

// Creates the QApplication that the widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSlideShowDlg)
#include "test_slide_show_dlg.moc"
