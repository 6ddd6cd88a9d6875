// "Timer Control": two lists of times of day, Power On and Power Off, of at
// most ten entries each, and after "Start" the power command of each entry
// at its time, once or every day, in the main window's command mode. The
// rules are engine/PowerSchedule's; this is the view.
//
// The lists and the Once/Daily choice are kept in the configuration store and
// come back when the dialog opens; they run only after "Start".
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>

#include <array>
#include <memory>

#include "engine/PowerSchedule.h"
#include "ui/common/CToolDialog.h"
#include "ui/main/ToolDialogs.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace Ui {
class CTimerControlDlg;
}

namespace novu {

class CTimerControlDlg : public CToolDialog {
    Q_OBJECT
  public:
    CTimerControlDlg(const ToolContext& context, QWidget* parent);
    ~CTimerControlDlg() override;

    void OnBnClickedAdd(PowerRow row);
    void OnBnClickedRemove(PowerRow row);
    void OnBnClickedRemoveAll(PowerRow row);
    void OnBnClickedStart();
    void OnBnClickedStop();

    const PowerSchedule& Schedule(PowerRow row) const { return Row(row).schedule; }
    const PowerTimer& Timer() const { return m_timer; }

    // The painted title boxes, left/top inclusive and right/bottom exclusive
    // like the outline a window rectangle gets, and where the titles stand.
    static constexpr QRect OnTitleBox{245, 16, 330 - 245, 68 - 16};
    static constexpr QRect OffTitleBox{341, 16, 426 - 341, 68 - 16};
    static constexpr QPoint OnTitleAt{240, 32};
    static constexpr QPoint OffTitleAt{340, 32};

  protected:
    void OnTimer(int id) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct RowControls {
        QComboBox* hour = nullptr;
        QComboBox* minute = nullptr;
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* removeAll = nullptr;
        QListWidget* list = nullptr;
        PowerSchedule schedule;
    };
    RowControls& Row(PowerRow row) { return m_rows[row == PowerRow::On ? 0 : 1]; }
    const RowControls& Row(PowerRow row) const { return m_rows[row == PowerRow::On ? 0 : 1]; }
    void ShowRow(PowerRow row, int selected);
    void EnableTimeLists(PowerRow row, bool enable);
    // The status line and Start follow whether the schedule runs.
    void ShowRunning();
    TimerMode CheckedMode() const;
    void SaveSchedule();
    bool SendPower(uint8_t command);
    QFont TitleFont() const;

    std::unique_ptr<Ui::CTimerControlDlg> m_ui;
    ToolContext m_ctx;
    std::array<RowControls, 2> m_rows;
    PowerTimer m_timer;
};

} // namespace novu
