// What the engine asks of the console (core's IConsoleUi), taken to the part
// of the main window that does it: the cursor, the command controls, the
// grid, the menu and the status line, the messages, the tool dialogs' refreshes
// and locks, the traffic log, and the units that did not answer.
//
// The engine is built with it before the window has its parts, so it is
// built in two steps: with the services first, then Attach() once the window
// has made its controls, menu and tool dialogs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "engine/SilentUnits.h"

class CLayoutGridWidget;
class QWidget;

namespace novu {

class LinkStateLine;
class CMainMenu;
class IMessagePresenter;
class ToolDialogOwner;

class ConsoleUiAdapter : public IConsoleUi {
  public:
    struct Parts {
        // Takes the keys back when its controls unlock.
        QWidget* mainWindow;
        // What a running command locks.
        std::vector<QWidget*> mainControls;
        // The checked input button (InputDvi1, InputDvi2, InputVideo).
        std::function<int()> checkedInput;
        // The main window's grid timer, when it expires.
        std::function<void()> gridTimer;
        CLayoutGridWidget* grid;
        CMainMenu* menu;
        LinkStateLine* stateLine;
        ToolDialogOwner* tools;
        // When a unit went silent or answered again.
        IClock* clock;
    };

    ConsoleUiAdapter(SessionState& state, IMessagePresenter& presenter);
    // A busy cursor still up goes with the console.
    ~ConsoleUiAdapter() override;
    ConsoleUiAdapter(const ConsoleUiAdapter&) = delete;
    ConsoleUiAdapter& operator=(const ConsoleUiAdapter&) = delete;

    void Attach(Parts parts);
    // The units that missed a command, for the grid's marks and the status line.
    const SilentUnits& Silent() const { return m_silent; }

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

  private:
    void ShowSilentSummary();

    SessionState& m_s;
    IMessagePresenter& m_presenter;
    Parts m_parts{};
    SilentUnits m_silent;
    bool m_busyCursor = false;
};

} // namespace novu
