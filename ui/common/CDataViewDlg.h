// The data view: every byte the console sends and receives, in colour; raw
// hexadecimal sends; and the two engine settings, retry count and delay time.
// A modeless tool window that docks to the left of the main window.
//
// The window shows the latest ViewLines lines only, inserted a batch at a
// time, so that fast traffic neither grows it nor paints it once per line;
// the log behind Save keeps the latest lines (as many as the operator sets)
// and counts what fell off, and a capture gets every line.
#pragma once

#include <QColor>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/SessionState.h"
#include "engine/TrafficLog.h"
#include "ui/common/CToolDialog.h"

namespace Ui {
class CDataViewDlg;
}

namespace novu {

class ITimerHost;
class ProtocolEngine;

// The data view's own timer IDs.
namespace DataViewTimer {
constexpr int Sliders = 1;
constexpr int DelayField = 2;
constexpr int RetryField = 3;
} // namespace DataViewTimer

// Lines (blocks) the window keeps; older ones scroll away for good.
constexpr int ViewLines = 2000;
// The most lines the operator may have the log keep.
constexpr std::size_t MostKeptLines = 2000000;
// The longest a line waits before it is shown. Each batch costs the view a
// layout of its new lines, a scroll and a paint of the text and its scroll
// bar, which cost more than the lines themselves: at four batches a second
// a busy line costs the console little more with the view open than closed.
constexpr int BatchMs = 250;

class CDataViewDlg : public CToolDialog {
    Q_OBJECT

  public:
    // mainTimers is the main window's host (for its end-of-command timer);
    // without ownTimers the dialog runs its three timers on Qt timers of its own.
    CDataViewDlg(SessionState& state, ProtocolEngine& engine, ITimerHost& mainTimers,
                 QWidget* mainWindow, ITimerHost* ownTimers = nullptr);
    ~CDataViewDlg() override;

    // One line of the log in the given colour; the engine's traffic lands here.
    void AppendTraffic(const std::string& text, Rgb colour);
    // Lock: everything but the log is disabled. Unlock: everything, log included.
    void Lock(bool lock) override;
    // Inserts the lines still waiting for their batch now.
    void ShowPendingLines();
    void Clear();
    void Send();
    // The main window calls this after it moved: a docked view travels along.
    void FollowMainWindow();

    // "Save…": the whole log, cleared lines included, into a file the
    // operator picks. "Capture to file": every line as it comes, until
    // unticked or the window closes.
    void SaveLog();
    void SetCapture(bool on);
    // How many of the latest lines the log keeps ("Keep Lines").
    void SetKeptLines(std::size_t lines);
    // Picks the file to write; an empty name means the operator changed
    // their mind. The file dialog unless replaced.
    void SetFileChooser(std::function<QString(const QString& title)> choose) {
        m_chooseFile = std::move(choose);
    }
    const TrafficLog& Log() const { return m_log; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void OnTimer(int id) override;
    // A line of the window, in its colour, shown with the next batch.
    void QueueLine(QString text, const QColor& colour);
    void OnSlidersTimer();
    void OnDelayFieldTimer();
    void OnRetryFieldTimer();
    void OnEnChangeRetry();
    void AppendLineBreak();
    // A line about the log's files: shown, but not part of the log.
    void AppendNote(const QString& text);
    void ShowCaptureTicked(bool ticked);
    // "N fell off" beside Keep Lines, once lines have.
    void ShowDropped();
    void InstallKeyFilter();
    // Moves the window to wanted, or to the nearest place on a screen.
    void PlaceAt(QPoint wanted);
    // A move the window system made after PlaceAt, not the operator's.
    bool IsPlacementEcho(const QRect& frame) const;

    std::unique_ptr<Ui::CDataViewDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    ITimerHost& m_mainTimers;
    QWidget* m_mainWindow;
    std::unique_ptr<ITimerHost> m_ownTimers;
    ITimerHost* m_timers;
    TrafficLog m_log;
    struct PendingLine {
        QString text;
        QColor colour;
    };
    std::vector<PendingLine> m_pending;
    QTimer m_batch;
    std::function<QString(const QString&)> m_chooseFile;
    // Offset from the main window's top-left corner, as of the last move.
    QPoint m_dockOffset;
    // Where PlaceAt last put the window, until the operator moves it.
    std::optional<QPoint> m_placedAt;
    // Where the window was reported before it was first placed.
    std::vector<QPoint> m_openingPositions;
    bool m_closed = false;
    bool m_placed = false;
};

} // namespace novu
