// The BIC control dialog: register access to the picture-processing stage of
// the selected unit. Mode switching, the per-colour deterioration with its
// test pattern, the read-outs, the soft start reduction and the phosphor
// update. Every request goes through the engine's ProtocolFunc; the frames,
// value rules and texts come from engine/BicRegisters and formats/PhosphorFile.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/BicRegisters.h"
#include "engine/SessionState.h"
#include "ui/common/CToolDialog.h"

class QKeyEvent;
class QLabel;
class QWidget;

namespace Ui {
class CBicModeDlg;
}

namespace novu {

class IMessagePresenter;
class ProtocolEngine;

class CBicModeDlg : public CToolDialog {
    Q_OBJECT
  public:
    CBicModeDlg(SessionState& state, ProtocolEngine& engine, IMessagePresenter& presenter,
                QWidget* mainWindow);
    ~CBicModeDlg() override;

    // The engine's lock at the end of a command and the slide show's:
    // BicControlDisable.
    void Lock(bool lock) override { BicControlDisable(lock); }
    // Disables (or enables) every control but the track bar, the percentage
    // edit and its "%".
    void BicControlDisable(bool disable);

    void ShowReducedLayout();
    void ShowFullLayout();
    bool IsFullLayout() const { return m_full; }

    // Folders searched for the phosphor file, in order; novu::DataFolders()
    // (looked up at each update) unless set.
    void SetDataFolders(std::vector<std::string> folders) { m_folders = std::move(folders); }

    // The letters that show the full layout, typed in this order.
    static constexpr char FullLayoutSequence[3] = {'B', 'I', 'C'};
    static constexpr int LayoutWidth = 216;
    static constexpr int ReducedHeight = 281;
    static constexpr int FullHeight = 504;

  protected:
    void OnTimer(int id) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnBnClickedModeExe();
    void OnBnClickedDeteriorationExe();
    void OnTrackBarMoved(int position);
    void OnDeteriorationEnter();
    void OnBnClickedGet(BicReadout readout);
    void OnBnClickedSoftStartSet();
    void OnBnClickedPhosphorExe();
    void OnCbnSelchangePhosphor(int index);
    void OnCbnEditchangePhosphor();
    void OnUpDownMoved(int value);

    void OnPatternShownTimer();
    void OnDeteriorationReadTimer();
    void OnDeteriorationWriteTimer();
    void OnReadTimer(BicReadout readout);
    void OnPhosphorSendTimer();

    // True when the key is taken here and goes no further.
    bool FilterKey(const QKeyEvent* key);
    // Sends the register frame; false when the engine refused it (BicMode
    // is then back to 0, so that the next command goes where it should).
    bool SendRegister(const BicFrameBytes& frame, bool read);
    // Polls a read may still make, from the moment it was sent.
    int ReadPollBudget() const;
    BicStageMode SelectedMode() const;
    BicColour SelectedColour() const;
    // Moves the track bar without counting as an operator's move.
    void SetTrackBar(int position);
    void SetSoftStartEdit(int percent);
    void EnablePercent(bool enable);
    void EnableSoftStart(bool enable);
    QLabel* ReadoutLabel(BicReadout readout) const;
    std::vector<QWidget*> FullLayoutOnly() const;

    std::unique_ptr<Ui::CBicModeDlg> m_ui;
    SessionState& m_s;
    ProtocolEngine& m_engine;
    IMessagePresenter& m_presenter;
    std::optional<std::vector<std::string>> m_folders;

    int m_sequenceCounter = 0;
    int m_lastPercent = 100;
    // Per read-out (and for the deterioration read): whether its read was
    // taken, and the polls it may still make.
    struct PendingRead {
        bool taken = false;
        int pollsLeft = 0;
    };
    std::array<PendingRead, BicTimer::LastRead - BicTimer::FirstRead + 1> m_reads{};
    PendingRead m_deteriorationRead;
    int m_listIndex = 0;
    // Which was touched last: 1 the percentage edit, 2 the phosphor list.
    int m_touched = 0;
    bool m_settingTrackBar = false;
    bool m_settingUpDown = false;
    bool m_full = false;
};

} // namespace novu
