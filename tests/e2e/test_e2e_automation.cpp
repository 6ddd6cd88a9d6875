// The slide show and the timer control against the wall simulator on a
// loopback port: a show of two slides reaches the wall slide by slide, unit
// by unit, and a Once power-off entry for the current minute switches the
// wall off.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include "ConsoleOnWallSim.h"
#include "engine/MessageCatalog.h"
#include "ui/automation/CSlideShowDlg.h"
#include "ui/automation/CTimerControlDlg.h"
#include "ui/main/CLayoutGridWidget.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;
using namespace novu::test;

// Runs the console against a simulated wall and judges it mainly by the lines the simulator
// prints. Each test starts its own WallSim, builds a Console on an ini file in m_dir and connects
// the two, then opens a tool dialog by its shortcut and works the widgets as an operator would.
// The simulator has to be up before connecting, because the port is read from its first line.
// Waits for the idle console separate the steps whose commands must not mix.
class TestE2eAutomation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString Ini() const { return m_dir.filePath(QStringLiteral("NOVU.ini")); }

    // Pads with a zero, so 7 gives "07". The hour and minute lists are searched by this text, and
    // findText returns -1 when nothing matches.
    static QString TwoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

  private slots:
    // Qt Test calls this before each test function, so settings saved by one test don't reach the
    // next.
    void init() { QFile::remove(Ini()); }

    void ASlideShowOfTwoSlidesReachesTheWallInOrder() {
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini());
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim));
        // Two-second slides keep the show short; the rules are the same.
        c.state.MinSlideDelay = 2;

        QTest::keyClick(c.window.get(), Qt::Key_S, Qt::ControlModifier);
        auto* slides = c.window->Tools().Get<CSlideShowDlg>(ToolDialog::SlideShow);
        QVERIFY(slides != nullptr);
        auto* seconds = slides->findChild<QSpinBox*>(QStringLiteral("spinSeconds"));
        auto* add = slides->findChild<QPushButton*>(QStringLiteral("btnAdd"));
        // QSpinBox clamps to its range: a minimum above 2 would silently lengthen the slides and
        // upset the gap check below.
        seconds->setValue(2);
        QTest::mouseClick(add, Qt::LeftButton); // every unit alone on DVI

        // The whole wall as one group on VIDEO, dragged on the grid.
        c.Find<QRadioButton>("rbtnVideo")->setChecked(true);
        auto* grid = c.Find<CLayoutGridWidget>("gridWidget");
        const auto centre = [&](int id) {
            const DisplayRecord& d = c.state.Displays[std::size_t(id)];
            return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
        };
        // Units 1 and 4 are opposite corners of the 2 x 2 wall, so this drag spans all four.
        QTest::mousePress(grid, Qt::LeftButton, {}, centre(1));
        QTest::mouseMove(grid, centre(4));
        QTest::mouseRelease(grid, Qt::LeftButton, {}, centre(4));
        // The group's own commands must be through before the mark below, or their lines would
        // count as the show's.
        QVERIFY(WaitUntilIdle(c));
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(c.state.SlideCount, 2);

        // Connecting has already printed an input line for every unit; only lines after this mark
        // belong to the show.
        const qsizetype mark = sim.Lines().size();
        QTest::mouseClick(slides->findChild<QPushButton*>(QStringLiteral("btnStart")),
                          Qt::LeftButton);
        // Nothing clicks stop: the show must end by itself, with two slides of 2 s well inside the
        // 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(c.state.SlideShowRunning == 0, 10000);
        QVERIFY(WaitUntilIdle(c));
        QCOMPARE(c.presenter.messages.back(), MsgSlideShowStop);

        QStringList layouts;
        for (const QString& line : sim.LinesFrom(mark)) {
            if (line.contains(QStringLiteral(": input "))) {
                layouts << line;
            }
        }
        QCOMPARE(
            layouts,
            (QStringList{
                "unit 1: input DVI, layout 1x1 pos 1", "unit 2: input DVI, layout 1x1 pos 1",
                "unit 3: input DVI, layout 1x1 pos 1", "unit 4: input DVI, layout 1x1 pos 1",
                "unit 1: input VIDEO, layout 2x2 pos 1", "unit 2: input VIDEO, layout 2x2 pos 2",
                "unit 3: input VIDEO, layout 2x2 pos 3", "unit 4: input VIDEO, layout 2x2 pos 4"}));
        // The second slide comes one slide duration after the first.
        const QList<qint64> firsts = sim.TimesOf(QStringLiteral("unit 1: input "));
        // These times cover the whole run, connection included, so only the last two belong to the
        // slides. With unit 1 seen at 300, 4000 and 6010 ms, the gap is 2010.
        QVERIFY(firsts.size() >= 2);
        const qint64 gap = firsts.last() - firsts[firsts.size() - 2];
        QVERIFY2(gap >= 1900 && gap < 3000, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
        QVERIFY(c.Find<QPushButton>("btnOn")->isEnabled());
    }

    void AOncePowerOffForThisMinuteSwitchesTheWallOff() {
        // The entry is for the minute the console's clock stands in.
        SetClock day;
        WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                     QStringLiteral("2x2")});
        QVERIFY(sim.Started());
        Console c(Ini(), day);
        c.window->show();
        QVERIFY(ConnectToWallSim(c, sim));
        auto* mode = c.Find<QComboBox>("comboCmdMode");
        mode->setCurrentIndex(ModeAllUnits);
        // setCurrentIndex doesn't emit activated, which Qt keeps for a user's choice, so the test
        // emits it itself.
        emit mode->activated(ModeAllUnits);

        QTest::keyClick(c.window.get(), Qt::Key_M, Qt::ControlModifier);
        auto* timer = c.window->Tools().Get<CTimerControlDlg>(ToolDialog::Timer);
        QVERIFY(timer != nullptr);
        // Read from the same clock object the console was given, not from the system time.
        const QTime now(day.now.hour, day.now.minute, day.now.second);
        auto* hour = timer->findChild<QComboBox*>(QStringLiteral("comboOffHour"));
        auto* minute = timer->findChild<QComboBox*>(QStringLiteral("comboOffMinute"));
        hour->setCurrentIndex(hour->findText(TwoDigits(now.hour())));
        minute->setCurrentIndex(minute->findText(TwoDigits(now.minute())));
        QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnOffAdd")),
                          Qt::LeftButton);
        QVERIFY(timer->findChild<QRadioButton*>(QStringLiteral("rbtnOnce"))->isChecked());
        QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnStart")),
                          Qt::LeftButton);

        // The exact list demands one line per unit in this order; a repeated power-off would fail
        // too.
        QTRY_VERIFY2_WITH_TIMEOUT(sim.UnitsWith(QStringLiteral("power off")) ==
                                      (QList<int>{1, 2, 3, 4}),
                                  qPrintable(sim.Output()), 20000);
        // A Once entry leaves nothing to wait for: the timer has stopped and its fields can be
        // edited again.
        QVERIFY(!timer->Timer().Running());
        QVERIFY(hour->isEnabled());
        QVERIFY(sim.UnitsWith(QStringLiteral("power on")).isEmpty());
    }
};

QTEST_MAIN(TestE2eAutomation)
#include "test_e2e_automation.moc"
