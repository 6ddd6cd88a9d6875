// Tracking: the analogue-input tracking of the selected unit (frequency,
// phase, line start, pixel start) and automatic tracking. Tracking exists
// only on the "PC" input; for a unit on any other input the dialog stays
// locked with zeros.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/TrackingAnswer.h"
#include "ui/common/CToolDialog.h"
#include "ui/common/CaptionPainter.h"
#include "ui/common/ConfirmedRows.h"

namespace Ui {
class CTrackingDlg;
}

namespace novu {

struct SessionState;
struct ToolContext;
class IMessagePresenter;
class ProtocolEngine;
class CValueRow;
class CValueRowGroup;

class CTrackingDlg : public CToolDialog, public CaptionSource {
    Q_OBJECT
  public:
    std::vector<PaintedCaption> PaintedCaptions() const override;
    CTrackingDlg(const ToolContext& context, QWidget* parent = nullptr);
    ~CTrackingDlg() override;

    // RefreshTracking: locked with zeros, then the unit's values.
    void Refresh() override;
    // TrackingControlDisable.
    void Lock(bool disable) override;

  protected:
    void ForgetWallValues() override;

  public:
    // A step waits on this timer for the running command's end to go out.
    static constexpr int NextStepTimer = 3;
    CValueRow* Row(int number) const { return m_rows[std::size_t(number - 1)]; }

  protected:
    void OnTimer(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int AnswerTimer = 1;
    static constexpr int AutoTimer = 2;
    void OnAnswerTimer();
    void UnitOutcome(int unit, bool answered) override;
    void SelectedUnitChanged() override { m_values.ForgetAll(); }
    void ZeroRule();
    void OnTrackingAuto();
    bool SelectedOnPc() const;

    std::unique_ptr<Ui::CTrackingDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    IMessagePresenter& m_presenter;
    CValueRowGroup* m_group;
    std::array<CValueRow*, TrackingRowCount> m_rows{};
    // What each row knows of the selected unit, and its steps on their way.
    ConfirmedRows m_values;
    int m_pollsLeft = 0;
    uint32_t m_read = 0; // the engine's number of the request, 0 for none
};

} // namespace novu
