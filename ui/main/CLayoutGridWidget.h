// The "Screen Configuration" drawing area: paints what engine/GridLayout says
// the grid shows, and turns the mouse into unit selection and drag groups.
//
// The main window embeds it (object name "gridWidget") and wires it:
//
//   grid->SetGridRectFromGeometry();   once the widget has its final size,
//                                      before the first LayoutGrid/GridReset
//   grid->SetProtocolFunc([&](uint8_t code) { engine.ProtocolFunc(code); });
//   grid->SetInputSource([&] { return ui.CheckedInput(); });
//   grid->SetTimerArm([&](int id, int ms) { timers.SetTimer(id, ms); });
//   grid->SetSilentUnits(&marks);      units that missed a command: marked,
//                                      with a hover tip saying what and when
//
// Right click on a cell: CurrentPDPID and RefreshChain are set, timer 85 is
// armed through the timer hook when dialogs need a refresh, unitSelected is
// emitted. Left drag: on release the group is built in SessionState, the
// engine is asked for the layout command (0x50) and groupCreated is emitted.
// Call Refresh() after changing the state from outside: it repaints only
// when what the grid shows has changed.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/GridLayout.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"
#include "ui/model/GridPicture.h"

class QPainter;

class CLayoutGridWidget : public QWidget {
    Q_OBJECT
  public:
    CLayoutGridWidget(novu::SessionState& state, QWidget* parent = nullptr);

    // GridRect from the widget's size: the cells' area is the widget less a
    // one-pixel border, which the background covers.
    void SetGridRectFromGeometry();

    void SetProtocolFunc(std::function<void(uint8_t code)> protocolFunc);
    // The checked input button: 0 "DVI", 1 "PC", 2 "VIDEO". Without one, "DVI".
    void SetInputSource(std::function<int()> checkedInput);
    void SetTimerArm(std::function<void(int id, int ms)> setTimer);
    void SetSilentUnits(const novu::SilentUnits* marks) { m_silent = marks; }

    // The hover tip at a point of the grid: empty unless it lies on a marked unit.
    QString ToolTipAt(const QPoint& point) const;

    // The rubber band of the drag in progress, if one is shown.
    std::optional<QRect> RubberBand() const;

    QSize sizeHint() const override;

    // Repaints when the grid would show something else than at its last
    // paint; the engine asks for this on every tick and every read.
    void Refresh();

  signals:
    void unitSelected(int id);
    void groupCreated();
    // "Tracking Control" is available only while the current unit shows "PC";
    // emitted when that changes. When it becomes false, an open tracking
    // dialog is to be locked.
    void trackingMenuEnabled(bool enabled);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    int CheckedInput() const;
    void PaintWallPicture(QPainter& painter, const QRect& area) const;
    // Each cell's ID, small in its bottom left corner.
    void PaintUnitIds(QPainter& painter) const;
    void PaintSilentMarks(QPainter& painter) const;
    // The pixels the rubber band covers; empty without a band.
    QRegion BandRegion() const;

    novu::SessionState& m_s;
    novu::DragCoords m_drag;
    bool m_bandVisible = false;
    std::optional<bool> m_trackingEnabled;
    std::function<void(uint8_t)> m_protocolFunc;
    std::function<int()> m_checkedInput;
    std::function<void(int, int)> m_setTimer;
    const novu::SilentUnits* m_silent = nullptr;
    // What the last whole paint showed, and the picture of now (kept so
    // that a refresh allocates nothing).
    novu::GridPicture m_shown;
    novu::GridPicture m_now;
};
