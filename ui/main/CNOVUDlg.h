// The main window: menus, the grid, the command controls, both links and
// the tool dialogs. It is also the core's console UI: the engine asks it for
// cursors, control locks, messages and traffic lines.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigStore.h"
#include "core/ConsoleKeys.h"
#include "core/LinkStatus.h"
#include "core/ProtocolEngine.h"
#include "core/Seams.h"
#include "core/SessionState.h"
#include "core/SilentUnits.h"
#include "platform/qt/QtTimerHost.h"
#include "transport/ComPorts.h"
#include "transport/LinkSession.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/main/CConsoleConnection.h"
#include "ui/main/CHistoryViewDlg.h"
#include "ui/main/PingWindowList.h"
#include "ui/main/ToolDialogs.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMessageBox;
class QRadioButton;
class CLayoutGridWidget;

namespace Ui {
class CNOVUDlg;
}

namespace novu {

class IMessagePresenter;
class CPortMenu;
class CPingWindow;
class UpdateHistory;
class CLinkStateLine;
class CSizeEdits;
class ToolDialogOwner;

class CNOVUDlg : public QMainWindow,
                 public IConsoleUi,
                 public IMainCommands,
                 private IConnectionWindow {
    Q_OBJECT
  public:
    struct Services {
        IKeyValueStore& store;        // configuration, also the COM port mapping
        IMessagePresenter& presenter; // modal messages and the welcome dialog
        DeviceProbe probeDevice = SerialDeviceExists;
        // Opens the home page in the desktop's browser.
        std::function<void(const QUrl&)> openUrl;
        // Folder of the update-history file; the current directory when empty.
        QString historyDir;
        // Local time of day for the tool dialogs; the machine's clock when null.
        IClock* clock = nullptr;
        // The diagnostic log of the engine's commands; none when null.
        ILog* log = nullptr;
    };

    CNOVUDlg(SessionState& state, LinkSession& links, Services services, QWidget* parent = nullptr);
    ~CNOVUDlg() override;

    // Menu and control commands.
    void OnMenuConnect();
    void OnMenuDisconnect();
    void OnMenuExit();
    void OnPortItem(int command);
    void OnBnClickedOn();
    void OnBnClickedOff();
    void OnBnClickedInfo();
    void OnBnClickedPlay();
    void OnDataView();
    void OnSetup();
    void OnHomePage();
    void OnAbout();
    // The serial link's data-arrived notification: takes what the ring holds.
    void OnSerialData() { m_links.TakeSerialData(); }
    // The tool dialogs' openers: each opens its dialog when the console's
    // rules allow it, or focuses the one that is open.
    void OnSlideControl();
    void OnPictureControl();
    void OnTimerControl();
    void OnTrackingControl();
    void OnDviConverter();
    void OpenSheet();
    // BIC control has no menu item or key; its opener is all there is.
    void OpenBicControl();
    // "Send Design to Wall": the grid as it stands, to every unit.
    void OnSendDesign();
    // Esc: stops the running command; false when nothing ran.
    bool CancelOnEscape(const ConsoleKey& key);
    // Shows IPaddress in the LAN item.
    void RelabelLanItem();
    // End of the short hidden sequence: write and show the update history.
    void ShowUpdateHistory();

    // IMainCommands: the buttons, for the tool dialogs.
    void PowerOn() override { OnBnClickedOn(); }
    void PowerOff() override { OnBnClickedOff(); }
    void Play() override { OnBnClickedPlay(); }

    // IConsoleUi
    void SetBusyCursor(bool busy) override;
    void PushFields() override;
    void PullFields() override;
    void EnableMainControls(bool enable) override;
    int CheckedInput() override;
    void ShowMessageBox(const std::string& text) override;
    void ShowMessage(int index) override;
    void RefreshStatus() override;
    void RefreshPicture() override;
    void RefreshTracking() override;
    void LockDialog(ToolDialog dialog, bool lock) override;
    void AppendTraffic(const std::string& text, Rgb colour) override;
    void OnWindowTimer(int id) override;
    void UnitSilent(int unit, uint8_t command) override;
    void UnitAnswered(int unit) override;

    // What the program's parts are, for the tests and the start-up code.
    ProtocolEngine& Engine() { return m_engine; }
    QtTimerHost& Timers() { return m_timers; }
    CSerialLink& Serial() { return m_links.Serial(); }
    CLayoutGridWidget* Grid() const { return m_grid; }
    CDataViewDlg* DataView() const;
    CHistoryViewDlg* HistoryView() const;
    ToolDialogOwner& Tools() { return *m_tools; }
    const ConfigFlags& Flags() const { return m_flags; }
    // False when the latest save of the configuration left the file as it was.
    bool LastSaveSucceeded() const { return m_lastSaveSucceeded; }
    const std::vector<std::string>& FoundPorts() const;
    // The ping windows still open.
    std::vector<CPingWindow*> PingWindows() const;
    QString HistoryPath() const;
    // The 1024 bytes the update-history file is written with.
    static QByteArray HistoryBlock();
    QAction* PortItem(int command) const;
    // What the link in use is doing, as the status line shows it.
    const LinkStatus& LinkState() const { return m_links.Status(); }
    const SilentUnits& Silent() const { return m_silent; }

    // The letters of the two hidden sequences.
    static constexpr const char (&SequenceA)[2] = ConsoleKeys::HistorySequence;
    static constexpr const char (&SequenceB)[5] = ConsoleKeys::SheetSequence;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildMenus();
    void BuildCommunicationMenu();
    void BuildToolDialogs();
    void UpdateTrackingItem();
    // The items whose commands need the wall are greyed without a link, and
    // the open tool dialogs learn whether they have one.
    void UpdateLinkItems();
    bool Linked() const;

    // IConnectionWindow
    void MarkPortItem(int command) override;
    void UpdateMenuMarks() override;
    void RedrawGrid() override;
    void NewDesign() override;
    void LoadLastDesign() override;
    void SaveConfiguration() override;
    void StopWindowTimers() override;

    // The one Buff Full box: shown without blocking anything, so that the
    // dispatcher drains and the keys work while it is up.
    void ShowBuffFullBox(const std::string& text);
    void OnBuffFullClosed();

    // The console's own rules for a key that reached it, and what they ask for.
    ConsoleKeyResult RunConsoleKey(ConsoleKey key);
    KeyFocus FocusOf(const QWidget* widget) const;
    // The main window, or a modeless window it owns (a tool window): their
    // key presses are routed by the console's key rules, once each.
    bool IsConsoleWindow(const QWidget* window) const;

    void OnCmdModeSelected(int index);
    void OnCmdModeTyped();
    void OnGridTimer();
    // The status line follows the link; a link closed for good ends the
    // command that is still running.
    void OnLinkStatus(const LinkStatus& status);
    void ShowSilentSummary();

    std::unique_ptr<Ui::CNOVUDlg> m_ui;
    SessionState& m_s;
    LinkSession& m_links;
    Services m_services;
    ConfigFlags m_flags;

    QtTimerHost m_timers;
    ProtocolEngine m_engine;

    CLayoutGridWidget* m_grid = nullptr;
    QRadioButton* m_rbtnDvi1 = nullptr;
    QRadioButton* m_rbtnDvi2 = nullptr;
    QRadioButton* m_rbtnVideo = nullptr;
    QAction* m_actTracking = nullptr;
    QAction* m_actSendDesign = nullptr;
    CPortMenu* m_portMenu = nullptr;

    std::unique_ptr<CLinkStateLine> m_stateLine;
    CSizeEdits* m_sizes = nullptr;
    std::unique_ptr<CConsoleConnection> m_connection;
    SilentUnits m_silent;
    std::unique_ptr<IClock> m_ownClock;
    IClock* m_clock = nullptr;
    ToolDialogOwner* m_tools = nullptr;
    std::unique_ptr<UpdateHistory> m_history;
    QPointer<QMessageBox> m_buffFullBox;
    PingWindowList m_pings;
    ConsoleKeys m_keys;
    int m_keyDelivery = 0; // > 0 while a counted key press is delivered
    bool m_busyCursor = false;
    bool m_saved = false;
    bool m_lastSaveSucceeded = true;
};

} // namespace novu
