// Connect and disconnect as the console does them: the link ComPort names
// opened through the link session, the welcome step, then a new design or
// the last one; on disconnect the window timers stopped, the link closed and
// the configuration saved. The order of those steps is the console's
// behaviour, so it lives here once, apart from the widgets it touches.
#pragma once

#include <string>

#include "engine/SessionState.h"
#include "formats/ConfigStore.h"
#include "transport/LinkSession.h"

namespace novu {

class IMessagePresenter;

// What a connect or a disconnect asks of the main window.
class IConnectionWindow {
  public:
    virtual ~IConnectionWindow() = default;
    virtual void MarkPortItem(int command) = 0;
    virtual void UpdateMenuMarks() = 0;
    virtual void RedrawGrid() = 0;
    virtual void PushFields() = 0;
    virtual void EnableMainControls(bool enable) = 0;
    // A grid of the size in the edits, and the start-up query.
    virtual void NewDesign() = 0;
    // The design the configuration holds, into the controls.
    virtual void LoadLastDesign() = 0;
    virtual void SaveConfiguration() = 0;
    // Every window timer stopped and a command cut off given back.
    virtual void StopWindowTimers() = 0;
    virtual void ShowMessage(int index) = 0;
    virtual void ShowMessageBox(const std::string& text) = 0;
};

class ConsoleConnection {
  public:
    ConsoleConnection(SessionState& state, LinkSession& links, IMessagePresenter& presenter,
                      const ConfigFlags& flags, IConnectionWindow& window);

    // "Connect" and "Disconnect" of the Communication menu.
    void Connect();
    void Disconnect();

  private:
    // False when the operator closed the welcome dialog.
    bool WelcomeStep();
    void SerialConnect(const std::string& portName);
    void LanConnect();
    void SerialDisconnect();
    void LanDisconnect();

    SessionState& m_s;
    LinkSession& m_links;
    IMessagePresenter& m_presenter;
    const ConfigFlags& m_flags;
    IConnectionWindow& m_window;
};

} // namespace novu
