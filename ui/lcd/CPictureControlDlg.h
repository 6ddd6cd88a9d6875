// Picture control: the picture values of the selected unit. Normally one
// narrow "User Mode" column (brightness, contrast, sharpness, dimming,
// colour temperature, picture data files); a hidden five-letter sequence
// widens it to the service columns (white balance, RGB data with automatic
// calibration, video data, gamma, firmware default, factory data).
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "engine/PictureRows.h"
#include "ui/common/CToolDialog.h"
#include "ui/common/CaptionPainter.h"
#include "ui/common/ConfirmedRows.h"

class QPushButton;

namespace Ui {
class CPictureControlDlg;
}

namespace novu {

struct SessionState;
struct ToolContext;
class IMessagePresenter;
class ProtocolEngine;
class CValueRow;
class CValueRowGroup;

// The letters that widen picture control, typed in order.
constexpr std::array<char, 5> PictureServiceKeys{'W', 'H', 'B', 'A', 'L'};

class CPictureControlDlg : public CToolDialog, public CaptionSource {
    Q_OBJECT
  public:
    static constexpr int AnswerTimer = 1;
    static constexpr int LoadTimer = 2;
    // A step waits for the running command's end to go out.
    static constexpr int NextStepTimer = 3;
    std::vector<PaintedCaption> PaintedCaptions() const override;
    CPictureControlDlg(const ToolContext& context, QWidget* parent = nullptr);
    ~CPictureControlDlg() override;

    // RefreshPicture: zeros and locked, then the unit's values.
    void Refresh() override;
    // PictureControlDisable.
    void Lock(bool disable) override;

  protected:
    void ForgetWallValues() override;

  public:
    bool IsWide() const { return m_wide; }
    void Widen();
    void Narrow();
    CValueRow* Row(int number) const { return m_rows[std::size_t(number - 1)]; }

    // "User Data": the file dialogs, then the file.
    void SaveUserData();
    void LoadUserData();
    // The same without the dialogs.
    bool SaveUserDataTo(const QString& path);
    bool LoadUserDataFrom(const QString& path);
    // A file was taken and its values go to the unit once its pause is over.
    bool LoadPending() const { return IsTimerActive(LoadTimer); }

  protected:
    void OnTimer(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnAnswerTimer();
    void OnLoadTimer();
    void UnitOutcome(int unit, bool answered) override;
    void SelectedUnitChanged() override { m_values.ForgetAll(); }
    void SetRowsEnabled(PictureColumn column, bool enabled);
    void ShowZeros();
    void Command(uint8_t code);
    void Exit();
    bool FilterKey(class QKeyEvent* key);

    std::unique_ptr<Ui::CPictureControlDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    IMessagePresenter& m_presenter;
    CValueRowGroup* m_group;
    std::array<CValueRow*, PictureRowCount> m_rows{};
    // What each row knows of the selected unit, and its steps on their way.
    ConfirmedRows m_values;
    std::array<uint16_t, PictureRowCount> m_loaded{};
    bool m_wide = false;
    int m_sequence = 0;
    int m_pictureWait = 0;
    uint32_t m_read = 0; // the engine's number of the request, 0 for none
};

} // namespace novu
