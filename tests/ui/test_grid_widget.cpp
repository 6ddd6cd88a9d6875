// The grid widget driven by the mouse: drag groups, unit selection, and what
// it asks of the engine and the timers.
#include <QApplication>
#include <QHelpEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

#include "engine/GridLayout.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"
#include "ui/main/CLayoutGridWidget.h"

using novu::SessionState;

// Every paint the grid gets, with the area it was asked to paint.
class PaintRecorder : public QObject {
  public:
    // The recorder does not own the widget. Qt drops the event filter when the recorder is
    // destroyed, so a local recorder stops counting at the end of its test.
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // The region is copied out because the event is gone once it has been handled.
            regions.push_back(static_cast<QPaintEvent*>(event)->region());
        }
        // False lets the event travel on, so the widget still paints itself while being watched.
        return false;
    }
    std::vector<QRegion> regions;
};

// Tests build a fresh session and grid through MakeWall, act on the widget with QTest events or on
// the session directly, then compare session fields, signals, pixels and the calls recorded in
// m_commands and m_timers. The session is shared by reference, so a field changed through m_s
// after MakeWall is what the grid works with from then on.
class TestGridWidget : public QObject {
    Q_OBJECT

  private:
    // Declared ahead of m_grid because members are destroyed in reverse order: the grid, built on
    // *m_s, has to go before the session does.
    std::unique_ptr<SessionState> m_s;
    std::unique_ptr<CLayoutGridWidget> m_grid;
    std::vector<uint8_t> m_commands;
    std::vector<std::pair<int, int>> m_timers;
    int m_input = novu::InputDvi1;

    // A connected console with a 5 x 2 wall; the widget is 102 x 42, so the
    // cells are 19 x 19 with one-pixel gaps.
    void MakeWall(int x, int y) {
        m_s = std::make_unique<SessionState>();
        m_s->Connected = 1;
        m_grid = std::make_unique<CLayoutGridWidget>(*m_s);
        m_grid->resize(102, 42);
        m_grid->SetGridRectFromGeometry();
        // Qt Test runs all slots on one object, so calls recorded by an earlier test would
        // otherwise be counted in the next.
        m_commands.clear();
        m_timers.clear();
        m_grid->SetProtocolFunc([this](uint8_t code) { m_commands.push_back(code); });
        // The lambda reads m_input at the time of the call, so a test may set the input after
        // MakeWall has returned, as the drag test does.
        m_grid->SetInputSource([this] { return m_input; });
        // Arming is only written down as an id and milliseconds. No real timer starts, so nothing
        // fires behind a test's back.
        m_grid->SetTimerArm([this](int id, int ms) { m_timers.emplace_back(id, ms); });
        QVERIFY(novu::GridReset(*m_s, x, y, novu::InputDvi1));
        m_grid->show();
        // A window that is not yet exposed gets no paint events, and the paint-counting tests
        // depend on them.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
    }
    // Takes the unit number as the index into Displays, so the wall must exist already. On the 5 x
    // 2 wall unit 8 is the third cell of the second row, and its centre is (50, 30).
    QPoint Centre(int id) const {
        const novu::DisplayRecord& d = m_s->Displays[std::size_t(id)];
        return QPoint((d.CellLeft + d.CellRight) / 2, (d.CellTop + d.CellBottom) / 2);
    }
    std::vector<int> GroupList() const {
        std::vector<int> ids;
        for (uint8_t id : m_s->GroupIdList) {
            // A zero ends the list; entries behind it do not belong to the group.
            if (id == 0) {
                break;
            }
            ids.push_back(id);
        }
        return ids;
    }

  private slots:
    void DragFromUnit2ToUnit8FormsGroup() {
        MakeWall(5, 2);
        m_input = novu::InputDvi2;
        QSignalSpy created(m_grid.get(), &CLayoutGridWidget::groupCreated);

        QTest::mousePress(m_grid.get(), Qt::LeftButton, {}, Centre(2));
        QTest::mouseMove(m_grid.get(), Centre(7));
        QVERIFY(m_grid->RubberBand().has_value());
        // Unit 7 lies straight below unit 2, so the band from (30, 10) to (30, 30) has no width to
        // speak of and its bottom left corner is the mouse position itself.
        QCOMPARE(m_grid->RubberBand()->bottomLeft(), Centre(7));
        QTest::mouseMove(m_grid.get(), Centre(8));
        QTest::mouseRelease(m_grid.get(), Qt::LeftButton, {}, Centre(8));

        // Units 2 and 8 are opposite corners of columns 2 to 3 over both rows, which takes in 3
        // and 7 as well. The order is row by row.
        QCOMPARE(GroupList(), (std::vector<int>{2, 3, 7, 8}));
        const int ids[] = {2, 3, 7, 8};
        for (int n = 1; n <= 4; ++n) {
            const auto& frame = m_s->Displays[std::size_t(ids[n - 1])].LayoutFrame;
            QCOMPARE(frame[1], uint8_t(0xDE));
            QCOMPARE(frame[4], uint8_t(0x01));
            QCOMPARE(frame[5], uint8_t(0x22));
            // This byte follows the place in the group, not the unit number: unit 7 is third in
            // the list and carries 3.
            QCOMPARE(frame[6], uint8_t(n));
        }
        // One command goes out for the whole group, not one for each of its four units.
        QCOMPARE(m_commands, (std::vector<uint8_t>{0x50}));
        QCOMPARE(created.count(), 1);
        QVERIFY(!m_grid->RubberBand().has_value());
        QCOMPARE(int(m_s->MDragCount), 2);
    }

    // The engine asks for a refresh on every tick and every read; only one
    // that finds something new on the grid may paint it.
    void RefreshPaintsOnlyWhatChanged() {
        MakeWall(5, 2);
        novu::SilentUnits marks;
        m_grid->SetSilentUnits(&marks);
        // Queues a paint that is delivered only after the recorder is installed, which gives the
        // test a known starting count of one.
        m_grid->update();
        PaintRecorder paints(m_grid.get());
        QTRY_COMPARE(paints.regions.size(), std::size_t(1));
        const auto ticks = [this] {
            for (int i = 0; i < 50; ++i) {
                m_grid->Refresh();
                // Delivers whatever Refresh has queued. Without it, unwanted paints would wait
                // unseen and the count would look right.
                QCoreApplication::processEvents();
            }
        };
        ticks();
        QCOMPARE(paints.regions.size(), std::size_t(1));

        m_s->Displays[3].State = novu::InputVideo;
        ticks();
        QTRY_COMPARE(paints.regions.size(), std::size_t(2));
        marks.Mark(4, 0x40, novu::TimeOfDay{});
        ticks();
        QTRY_COMPARE(paints.regions.size(), std::size_t(3));
        m_s->CurrentPDPID = 6;
        ticks();
        QTRY_COMPARE(paints.regions.size(), std::size_t(4));
        ticks();
        QCOMPARE(paints.regions.size(), std::size_t(4));
    }

    // While the band moves, only the pixels it leaves and the ones it
    // reaches are painted again.
    void DragPaintsTheBandsAreaOnly() {
        MakeWall(5, 2);
        QTest::mousePress(m_grid.get(), Qt::LeftButton, {}, Centre(1));
        QTest::mouseMove(m_grid.get(), Centre(1) + QPoint(3, 3));
        // Paints the band's first, small state before recording starts, so that the recorder sees
        // just the three steps below.
        QCoreApplication::processEvents();
        PaintRecorder paints(m_grid.get());
        QRegion reach;
        for (int step = 1; step <= 3; ++step) {
            const QPoint end = Centre(1) + QPoint(3 + step * 4, 3 + step);
            QTest::mouseMove(m_grid.get(), end);
            // The areas add up over the steps, since a paint must also clear the band's previous
            // place. Step 1 ends at (17, 14), so its rectangle with the 8-pixel margin spans (2,
            // 2) to (25, 22).
            reach += QRect(Centre(1), end).normalized().adjusted(-8, -8, 8, 8);
            // Waiting inside the loop keeps the steps apart: Qt merges pending updates, and three
            // moves in a row could end up as one paint.
            QTRY_COMPARE(paints.regions.size(), std::size_t(step));
        }
        for (const QRegion& painted : paints.regions) {
            // Two separate checks: some of the widget must stay unpainted, which rules out a full
            // repaint, and nothing may be painted beyond the reach.
            QVERIFY(!QRegion(m_grid->rect()).subtracted(painted).isEmpty());
            QCOMPARE(painted.subtracted(reach), QRegion());
        }
        QTest::mouseRelease(m_grid.get(), Qt::LeftButton, {}, Centre(1) + QPoint(15, 6));
    }

    void DragEndingOutsideSendsNothing() {
        MakeWall(5, 2);
        QTest::mousePress(m_grid.get(), Qt::LeftButton, {}, Centre(2));
        QTest::mouseMove(m_grid.get(), Centre(8));
        // x 101 is the widget's last pixel column, to the right of unit 5, so the release still
        // arrives at the grid but hits no cell.
        QTest::mouseRelease(m_grid.get(), Qt::LeftButton, {}, QPoint(101, 20));
        QVERIFY(m_commands.empty());
        QCOMPARE(int(m_s->MDragCount), 1);
        QVERIFY(!m_grid->RubberBand().has_value());
    }

    void RightClick_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("signalled");
        // Unit 1 is x 1..19, the gap x 20, unit 2 from x 21; unit 4 is x 61..79.
        QTest::newRow("unit 4") << QPoint(70, 10) << 4 << true;
        QTest::newRow("gap between units 1 and 2") << QPoint(20, 10) << 9 << false;
        QTest::newRow("gap between the rows") << QPoint(70, 20) << 9 << false;
    }

    void RightClick() {
        QFETCH(QPoint, point);
        QFETCH(int, current);
        QFETCH(bool, signalled);
        MakeWall(5, 2);
        // Unit 9 is none of the clicked ones, so a click in a gap that changed the selection would
        // show.
        m_s->CurrentPDPID = 9;
        QSignalSpy selected(m_grid.get(), &CLayoutGridWidget::unitSelected);
        QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, point);
        QCOMPARE(int(m_s->CurrentPDPID), current);
        QCOMPARE(selected.count(), signalled ? 1 : 0);
        if (signalled) {
            QCOMPARE(selected.at(0).at(0).toInt(), current);
        }
        QVERIFY(m_commands.empty());
    }

    void RightClickArmsCascadeForOpenDialogs() {
        MakeWall(5, 2);
        m_s->PictureOpen = 1;
        QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, Centre(3));
        QCOMPARE(int(m_s->RefreshChain), 3);
        QCOMPARE(m_timers, (std::vector<std::pair<int, int>>{{85, 100}}));
    }

    void DisconnectedIgnoresTheMouse() {
        MakeWall(5, 2);
        m_s->Connected = 0;
        QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, Centre(4));
        QTest::mousePress(m_grid.get(), Qt::LeftButton, {}, Centre(2));
        QTest::mouseRelease(m_grid.get(), Qt::LeftButton, {}, Centre(2));
        // Unit 1 is current after MakeWall. With a connection the right click would have selected
        // unit 4.
        QCOMPARE(int(m_s->CurrentPDPID), 1);
        QVERIFY(m_commands.empty());
    }

    void PaintsCellsByInputAndTheCurrentFrame() {
        MakeWall(5, 2);
        m_s->Displays[3].State = novu::InputVideo;
        m_s->CurrentPDPID = 7;
        const QImage image = m_grid->grab().toImage();
        QCOMPARE(image.pixelColor(Centre(1)), QColor(255, 255, 210));
        QCOMPARE(image.pixelColor(Centre(3)), QColor(180, 180, 180));
        QCOMPARE(image.pixelColor(0, 0), QColor(237, 234, 225));
        QCOMPARE(image.pixelColor(20, 10), QColor(237, 234, 225)); // the gap
        QCOMPARE(image.pixelColor(m_s->Displays[1].CellLeft, 10), QColor(0, 0, 0));
        // The red frame runs two pixels inside unit 7's cell.
        const novu::DisplayRecord& d = m_s->Displays[7];
        QCOMPARE(image.pixelColor(d.CellLeft + 2, Centre(7).y()), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(Centre(6)), QColor(255, 255, 210));
    }

    void MarkedUnitShowsABadgeAndItsTip() {
        MakeWall(5, 2);
        novu::SilentUnits marks;
        marks.Mark(3, 0x40, {14, 3, 22});
        // The grid is given a pointer, so later changes to marks show without handing it over
        // again.
        m_grid->SetSilentUnits(&marks);
        const novu::Rect badge = novu::SilentBadge(m_s->Displays[3]);
        const QPoint badgeCentre((badge.left + badge.right) / 2, (badge.top + badge.bottom) / 2);
        QImage image = m_grid->grab().toImage();
        QCOMPARE(image.pixelColor(badgeCentre), QColor(210, 40, 30));
        // The same spot of an unmarked unit keeps its fill.
        const QPoint sameSpotOf4 = badgeCentre + QPoint(Centre(4).x() - Centre(3).x(), 0);
        QCOMPARE(image.pixelColor(sameSpotOf4), QColor(255, 255, 210));

        QHelpEvent onMarked(QEvent::ToolTip, Centre(3), m_grid->mapToGlobal(Centre(3)));
        QApplication::sendEvent(m_grid.get(), &onMarked);
        // Every cell's tip names the unit and its input; a marked one what it missed.
        QCOMPARE(QToolTip::text(),
                 QStringLiteral("Unit 3, input DVI, did not answer power on (0x40) at 14:03:22"));
        QHelpEvent onPlain(QEvent::ToolTip, Centre(4), m_grid->mapToGlobal(Centre(4)));
        QApplication::sendEvent(m_grid.get(), &onPlain);
        QCOMPARE(QToolTip::text(), QStringLiteral("Unit 4, input DVI, no answer yet"));
        marks.Answered(4, {14, 3, 23});
        QCOMPARE(m_grid->ToolTipAt(Centre(4)),
                 QStringLiteral("Unit 4, input DVI, answered at 14:03:23"));

        // Answered: the mark goes with the next paint.
        marks.Clear(3);
        image = m_grid->grab().toImage();
        QCOMPARE(image.pixelColor(badgeCentre), QColor(255, 255, 210));
        // While disconnected the wall picture shows, and no tip.
        m_s->Connected = 0;
        // Marked again, so the empty tip comes from the lost connection even for a unit that has
        // something to report.
        marks.Mark(3, 0x40, {14, 3, 22});
        QVERIFY(m_grid->ToolTipAt(Centre(3)).isEmpty());
    }

    void TrackingFollowsTheCurrentUnitsInput() {
        MakeWall(5, 2); // shown with unit 1 on "DVI": tracking already greyed
        m_s->Displays[4].State = novu::InputDvi2;
        // Created after MakeWall, so signals from the first showing are not counted.
        QSignalSpy tracking(m_grid.get(), &CLayoutGridWidget::trackingMenuEnabled);
        QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, Centre(4));
        // Unlike update(), repaint() paints before it returns, so each selection is painted before
        // the next click and the changes cannot merge.
        m_grid->repaint();
        QTest::mouseClick(m_grid.get(), Qt::RightButton, {}, Centre(5));
        m_grid->repaint();
        m_grid->repaint(); // no change, no signal
        QCOMPARE(tracking.count(), 2);
        QCOMPARE(tracking.at(0).at(0).toBool(), true);
        QCOMPARE(tracking.at(1).at(0).toBool(), false);
    }
};

// Runs the private slots as tests, with RightClick_data feeding RightClick its rows. Helpers such
// as MakeWall must stay outside that section or they would be run as tests too.
QTEST_MAIN(TestGridWidget)
#include "test_grid_widget.moc"
