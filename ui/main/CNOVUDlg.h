// The main window: the grid, the size edits, the command controls (ON, OFF,
// INFO, PLAY, the command mode, the input buttons) and the window's own
// commands (connect, disconnect, setup, exit and the save on the way out).
// It builds its parts and wires them:
//
//   ConsoleUiAdapter    what the engine asks of the console (core's IConsoleUi)
//   CMainMenu           the menu bar's items, marks and grey items
//   ConsoleToolDialogs  the tool dialogs and when each may open
//   CConsoleKeyFilter   the console's keys, shortcuts and hidden sequences
//   CLinkHandlers       what the links report, to the engine and the views;
//                       the Buff Full box
//   ConsoleConnection  the steps of connect and disconnect
//   LinkStateLine      the status line
//   CSizeEdits          the X and Y edits with their buttons
//   UpdateHistory       the update-history file and its viewer
//   PingWindowList      the ping windows the setup dialog starts
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/LinkStatus.h"
#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"
#include "formats/ConfigStore.h"
#include "transport/ComPorts.h"
#include "transport/LinkSession.h"
#include "ui/common/CDataViewDlg.h"
#include "ui/main/CHistoryViewDlg.h"
#include "ui/main/ConsoleCommands.h"
#include "ui/main/ConsoleConnection.h"
#include "ui/main/ConsoleToolDialogs.h"
#include "ui/main/ConsoleUiAdapter.h"
#include "ui/main/PingWindowList.h"
#include "ui/main/ToolDialogs.h"
#include "ui/main/UpdateHistory.h"
#include "ui/model/ConsoleKeys.h"
#include "ui/model/WindowPlacement.h"

class QRadioButton;
class CLayoutGridWidget;

namespace Ui {
class CNOVUDlg;
}

namespace novu {

class IMessagePresenter;
class CConsoleKeyFilter;
class CLinkHandlers;
class LinkStateLine;
class CMainMenu;
class CPingWindow;
class CSizeEdits;
class ToolDialogOwner;

class CNOVUDlg : public QMainWindow,
                 public IMainCommands,
                 private IConsoleCommands,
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
        // The window's timers (the engine's among them); the Qt ones when
        // null. Tests give a virtual clock here.
        ITimerHost* timers = nullptr;
    };

    // How the window comes up. ByCaller: built hidden, shown when the caller
    // likes. MappedFirst: shown at its size before its widgets are made, so
    // that the window manager frames and maps it while they are; they are
    // shown before the constructor returns, and the first paint, which waits
    // for the event loop, has them all.
    enum class Showing { ByCaller, MappedFirst };
    // The size the form gives the window, which it keeps.
    static constexpr QSize WindowSize{700, 404};

    CNOVUDlg(SessionState& state, LinkSession& links, Services services, QWidget* parent = nullptr,
             Showing showing = Showing::ByCaller);
    ~CNOVUDlg() override;

    // Menu and control commands.
    void OnMenuConnect();
    void OnMenuDisconnect();
    void OnBnClickedOn();
    void OnBnClickedOff();
    void OnBnClickedInfo();
    void OnBnClickedPlay();
    // The serial link's data-arrived notification: takes what the ring holds.
    void OnSerialData() { m_links.TakeSerialData(); }
    // Tool dialog openers (ConsoleToolDialogs has them all).
    void OnDataView() { m_toolDialogs->OpenDataView(); }
    void OnTimerControl() { m_toolDialogs->OpenTimer(); }
    void OpenSheet() { m_toolDialogs->OpenSheet(); }
    void OpenBicControl() { m_toolDialogs->OpenBic(); }

    // IMainCommands: the buttons, for the tool dialogs.
    void PowerOn() override { OnBnClickedOn(); }
    void PowerOff() override { OnBnClickedOff(); }
    void Play() override { OnBnClickedPlay(); }

    // What the program's parts are, for the tests and the start-up code.
    ProtocolEngine& Engine() { return m_engine; }
    ITimerHost& Timers() { return m_timers; }
    CSerialLink& Serial() { return m_links.Serial(); }
    CLayoutGridWidget* Grid() const { return m_grid; }
    // What the engine asks of the console goes through this.
    IConsoleUi& ConsoleUi() { return m_consoleUi; }
    CDataViewDlg* DataView() const { return m_toolDialogs ? m_toolDialogs->DataView() : nullptr; }
    CHistoryViewDlg* HistoryView() const { return m_history->View(); }
    ToolDialogOwner& Tools() { return m_toolDialogs->Owner(); }
    const ConfigFlags& Flags() const { return m_flags; }
    // False when the latest save of the configuration left the file as it was.
    bool LastSaveSucceeded() const { return m_lastSaveSucceeded; }
    const std::vector<std::string>& FoundPorts() const;
    // The ping windows still open.
    std::vector<CPingWindow*> PingWindows() const { return m_pings.Open(); }
    QString HistoryPath() const { return m_history->Path(); }
    // The 1024 bytes the update-history file is written with.
    static QByteArray HistoryBlock() { return UpdateHistory::Block(); }
    // What the link in use is doing, as the status line shows it.
    const LinkStatus& LinkState() const { return m_links.Status(); }
    const SilentUnits& Silent() const { return m_consoleUi.Silent(); }
    // The window's frame and the parts of it tool windows leave in view:
    // title bar, menu bar, the configuration box, the status line, the
    // window buttons.
    MainWindowParts PlacementParts() const;

    // The letters of the two hidden sequences.
    static constexpr const char (&SequenceA)[2] = ConsoleKeys::HistorySequence;
    static constexpr const char (&SequenceB)[5] = ConsoleKeys::SheetSequence;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildInputButtons();
    // The controls a running command locks.
    std::vector<QWidget*> MainControls() const;
    int CheckedInput() const;

    // IConsoleCommands: what the menu and the keys give.
    void Connect() override;
    void Disconnect() override;
    void Exit() override;
    void Setup() override;
    void HomePage() override;
    void About() override;
    void SendDesign() override;

    // IConnectionWindow
    void MarkPortItem(int command) override;
    void UpdateMenuMarks() override;
    void RedrawGrid() override;
    void PushFields() override { m_consoleUi.PushFields(); }
    void EnableMainControls(bool enable) override { m_consoleUi.EnableMainControls(enable); }
    void NewDesign() override;
    void LoadLastDesign() override;
    void SaveConfiguration() override;
    void StopWindowTimers() override;
    void ShowMessage(int index) override { m_consoleUi.ShowMessage(index); }
    void ShowMessageBox(const std::string& text) override { m_consoleUi.ShowMessageBox(text); }

    void OnCmdModeSelected(int index);
    void OnCmdModeTyped();
    void OnGridTimer();
    // Stops the window timers 0 to 100, those of the engine, the grid and the
    // converter's status page.
    void StopAllWindowTimers();

    std::unique_ptr<Ui::CNOVUDlg> m_ui;
    SessionState& m_s;
    LinkSession& m_links;
    Services m_services;
    ConfigFlags m_flags;

    // Before the engine, which is built with them.
    ConsoleUiAdapter m_consoleUi;
    std::unique_ptr<ITimerHost> m_ownTimers;
    ITimerHost& m_timers;
    ProtocolEngine m_engine;

    CLayoutGridWidget* m_grid = nullptr;
    QRadioButton* m_rbtnDvi1 = nullptr;
    QRadioButton* m_rbtnDvi2 = nullptr;
    QRadioButton* m_rbtnVideo = nullptr;

    std::unique_ptr<LinkStateLine> m_stateLine;
    CSizeEdits* m_sizes = nullptr;
    std::unique_ptr<ConsoleConnection> m_connection;
    std::unique_ptr<IClock> m_ownClock;
    IClock* m_clock = nullptr;
    std::unique_ptr<ConsoleToolDialogs> m_toolDialogs;
    std::unique_ptr<CMainMenu> m_menu;
    std::unique_ptr<CLinkHandlers> m_linkHandlers;
    std::unique_ptr<UpdateHistory> m_history;
    PingWindowList m_pings;
    std::unique_ptr<CConsoleKeyFilter> m_keyFilter;
    bool m_saved = false;
    bool m_lastSaveSucceeded = true;
};

} // namespace novu
