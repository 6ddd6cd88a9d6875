// Where the tool windows open, on a screen wide enough to hold them beside
// the main window: beside it and clear of its grid, apart from each other,
// and each where the operator left it when it opens again, in the same run
// and in the next.
#include <QApplication>
#include <QTabWidget>

#include "service_support.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

// Drives a whole console against a loopback wall on a simulated desk and compares the frame
// rectangles of its windows. The tests build their own LoopbackWall and Console, connect and show
// them through Start, open tools through OpenByKey, and wait for a window to be exposed before
// they read its frame. The settings file in m_dir is the state that can pass from one console to
// the next: init clears it before a test, and the reopening test keeps it between its two consoles
// on purpose.
class TestWindowPlaces : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Sends the operator's keys to the main window, then asks its tool owner for the dialog, so
    // the pointer comes from the console and not from the test. Callers check it for null before
    // they wait on it.
    static CToolDialog* OpenByKey(Console& c, const QString& which) {
        CNOVUDlg* main = c.window.get();
        const auto ctrl = [main](Qt::Key key) { QTest::keyClick(main, key, Qt::ControlModifier); };
        // Tracking is the starting value, which is why its branch sets no id. A name that matches
        // no branch presses nothing and still looks up Tracking, so a new tool needs a branch here
        // as well as a data row.
        ToolDialog id = ToolDialog::Tracking;
        if (which == QLatin1String("tracking")) {
            ctrl(Qt::Key_T);
        } else if (which == QLatin1String("slideShow")) {
            ctrl(Qt::Key_S);
            id = ToolDialog::SlideShow;
        } else if (which == QLatin1String("timer")) {
            ctrl(Qt::Key_M);
            id = ToolDialog::Timer;
        } else if (which == QLatin1String("picture")) {
            ctrl(Qt::Key_P);
            id = ToolDialog::Picture;
        } else if (which == QLatin1String("sheet")) {
            TypeLetters(main, CNOVUDlg::SequenceB);
            id = ToolDialog::Sheet;
        } else if (which == QLatin1String("converter")) {
            ctrl(Qt::Key_V);
            id = ToolDialog::Converter;
        }
        return main->Tools().Find(id);
    }

    // A connected console whose main window is shown.
    static void Start(Console& c, LoopbackWall& wall) {
        ConnectLan(c, wall);
        c.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
    }

  private slots:
    // Qt Test runs this before each test function and each data row, so a place saved for one
    // window cannot decide where the next row's window opens.
    void init() { QFile::remove(Ini()); }

    void OpensBesideTheMainWindow_data() {
        QTest::addColumn<QString>("window");
        for (const char* row :
             {"tracking", "slideShow", "timer", "picture", "sheet", "converter"}) {
            QTest::newRow(row) << QString::fromLatin1(row);
        }
    }
    void OpensBesideTheMainWindow() {
        QFETCH(QString, window);
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall);
        CToolDialog* dialog = OpenByKey(c, window);
        QVERIFY(dialog != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const QRect main = c.window->frameGeometry();
        // Frames are compared, title bar and borders included. Windows that merely touch pass: a
        // frame covering x 0 to 9 does not intersect one that starts at x 10.
        QVERIFY2(!dialog->frameGeometry().intersects(main),
                 qPrintable(QStringLiteral("%1 at %2,%3 over the main window")
                                .arg(window)
                                .arg(dialog->x())
                                .arg(dialog->y())));
        // Being clear of the main window is not enough, since a dialog hanging off the desk would
        // be clear too; its whole frame has to fit the usable area.
        QVERIFY(dialog->screen()->availableGeometry().contains(dialog->frameGeometry()));
    }

    void TwoOpenWindowsLieApart() {
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall);
        CToolDialog* first = OpenByKey(c, QStringLiteral("tracking"));
        QVERIFY(first != nullptr && QTest::qWaitForWindowExposed(first));
        // The tracking window stays open here, so the timer has two frames to keep clear of.
        CToolDialog* second = OpenByKey(c, QStringLiteral("timer"));
        QVERIFY(second != nullptr && QTest::qWaitForWindowExposed(second));
        QVERIFY(!second->frameGeometry().intersects(first->frameGeometry()));
        QVERIFY(!second->frameGeometry().intersects(c.window->frameGeometry()));
    }

    // Its Esc takes it back to where it opened, as for a new window.
    void TheConverterGoesBackOnEsc() {
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall);
        CToolDialog* converter = OpenByKey(c, QStringLiteral("converter"));
        QVERIFY(converter != nullptr && QTest::qWaitForWindowExposed(converter));
        const QPoint opened = converter->frameGeometry().topLeft();
        // Moved 300 pixels left and 40 down, so staying put cannot pass for going back.
        converter->move(opened + QPoint(-300, 40));
        converter->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(converter));
        QTest::keyClick(converter, Qt::Key_Escape);
        QCOMPARE(converter->frameGeometry().topLeft(), opened);
    }

    void ReopensWhereItWasLeftInThisRunAndTheNext() {
        const QPoint left(120, 760);
        {
            // The inner scope destroys the first console and its wall before the second console is
            // built on the same settings file, as with two runs of the program.
            LoopbackWall wall;
            Console c(Ini());
            Start(c, wall);
            CToolDialog* tracking = OpenByKey(c, QStringLiteral("tracking"));
            QVERIFY(tracking != nullptr && QTest::qWaitForWindowExposed(tracking));
            tracking->move(left);
            tracking->close();
            tracking = OpenByKey(c, QStringLiteral("tracking"));
            QVERIFY(tracking != nullptr && QTest::qWaitForWindowExposed(tracking));
            QCOMPARE(tracking->frameGeometry().topLeft(), left);
            // Left open at exit: its place is saved with the rest.
            tracking->move(left + QPoint(10, 0));
            // The tracking window was shifted to x 130 after its last reopening and not closed
            // itself. The second run finding 130 and not 120 shows that closing the main window
            // stores the places of open tools.
            c.window->close();
        }
        LoopbackWall wall;
        Console c(Ini());
        Start(c, wall);
        CToolDialog* tracking = OpenByKey(c, QStringLiteral("tracking"));
        QVERIFY(tracking != nullptr && QTest::qWaitForWindowExposed(tracking));
        QCOMPARE(tracking->frameGeometry().topLeft(), left + QPoint(10, 0));
        QCOMPARE(c.store.GetInt("Windows", "TrackingX"), left.x() + 10);
    }
};

int main(int argc, char** argv) {
    // A screen with room on both sides of the main window.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NOVU_FIXTURES_DIR "/screens/wide.json");
    // Qt picks its platform while the application object is constructed, so the variable has to be
    // set before this line.
    QApplication app(argc, argv);
    TestWindowPlaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_places.moc"
