// The DVI converter window. Its left half addresses the converter (ID and
// channel) and holds the commands that need no read-back: input, output
// resolution, on-screen menu keys, aspect ratio and key lock. Its right half
// holds the Status page and the four setting pages. Every command goes out
// with the channel the CMND box shows when a control of this half is used.
#pragma once

#include <memory>

#include "engine/SessionState.h"
#include "ui/common/CToolDialog.h"
#include "ui/converter/CConverterPage.h"
#include "ui/model/ConverterPanel.h"

class QButtonGroup;
class QComboBox;

namespace Ui {
class CDVIPropertySheetDlg;
}

namespace novu {

class CDVIStatusPageDlg;
class CDVIControlPageDlg;
class CDVIPatternPageDlg;
class CDVITrackingPageDlg;
class CDVIPictureControlPageDlg;
struct ToolContext;

class CDVIPropertySheetDlg : public CToolDialog {
    Q_OBJECT
  public:
    CDVIPropertySheetDlg(const ToolContext& context, QWidget* mainWindow);
    ~CDVIPropertySheetDlg() override;

    // Main-window timer 5: the window's own controls follow the status answer.
    void OnMainTimer(int id) override;

    void ReadAgain() override;

  protected:
    void ForgetWallValues() override;

  public:
    void StatusSync();
    // Back to the place beside the main window.
    void PlaceBesideMainWindow();

    CConverterPage* ActivePage() const;
    CDVIStatusPageDlg* StatusPage() const { return m_status; }
    CDVIControlPageDlg* PipPage() const { return m_pip; }
    CDVIPatternPageDlg* PatternPage() const { return m_pattern; }
    CDVITrackingPageDlg* TrackingPage() const { return m_tracking; }
    CDVIPictureControlPageDlg* PicturePage() const { return m_picture; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc puts the window back in its place; only the close box closes it.
    void reject() override;

  private:
    void FitTabs();
    void FillLists();
    void FillRates(int resolutionIndex);
    // The CMND box into ConverterChannel. Without a selected item the
    // channel stays as it was and, when handler is given, a box names it.
    // False when the window went away while the box was open.
    bool TakeChannel(const char* handler);
    void Send(uint8_t code);
    void SendKey(uint8_t code, const char* handler);
    bool Connected() const { return m_s.Connected == 1; }
    void OnEnChangeId(const QString& text);
    void StepId(int delta);
    void OnCbnSelchangeDvicbcmnd();
    void OnCbnSelchangeDVIcbAspectRatio(int index);
    void OnCbnSelchangeKeyLock(int index);
    void OnBnClickedDvibtninputmodeset();
    void OnBnClickedDvibtnoutputmodeset();
    void OnTabChanged(int index);
    void StopEverything();
    bool FilterKey(QObject* watched, QEvent* event);

    std::unique_ptr<Ui::CDVIPropertySheetDlg> m_ui;
    SessionState& m_s;
    ITimerHost& m_mainTimers;
    IMessagePresenter& m_presenter;
    ProtocolEngine& m_engine;
    ConverterPageContext m_pageContext;
    QButtonGroup* m_inputs = nullptr;
    CDVIStatusPageDlg* m_status = nullptr;
    CDVIControlPageDlg* m_pip = nullptr;
    CDVIPatternPageDlg* m_pattern = nullptr;
    CDVITrackingPageDlg* m_tracking = nullptr;
    CDVIPictureControlPageDlg* m_picture = nullptr;
    ConverterKeyFilter m_keys;
    bool m_settingId = false;
    bool m_stopped = false;
};

// The item a selection box shows as selected, or -1 when its text was typed over.
int SelectedItem(const QComboBox* box);

} // namespace novu
