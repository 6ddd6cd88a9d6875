/*
 * Opens and closes the link that ComPort selects, serial or LAN, and keeps the shared SessionState
 * in step with it. Connect marks the port's menu item and takes the serial or LAN path; there
 * WelcomeStep can call the connect off, and OpenLastPending decides between the last design and a
 * new one. Disconnect branches on ComPort in the same way. Connected guards both: when there is
 * nothing to open or close, only the grid is redrawn.
 */
#include "ui/main/ConsoleConnection.h"

#include "engine/MessageCatalog.h"
#include "transport/ComPorts.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CPortMenu.h"

namespace novu {

namespace {
const char* const ConnectErrorText = "Error : OnMenuConnect()";
} // namespace

ConsoleConnection::ConsoleConnection(SessionState& state, LinkSession& links,
                                     IMessagePresenter& presenter, const ConfigFlags& flags,
                                     IConnectionWindow& window)
    : m_s(state), m_links(links), m_presenter(presenter), m_flags(flags), m_window(window) {}

void ConsoleConnection::Connect() {
    if (m_s.Connected != 1) {
        if (m_s.ComPort != 0) {
            const std::string name = "COM" + std::to_string(m_s.ComPort);
            // ComPort 3 gives the name "COM3" and marks item 33000 + 3 = 33003; ComPort 0 takes
            // the LAN branch instead.
            if (m_s.ComPort >= 1 && m_s.ComPort <= MaxComPorts) {
                m_window.MarkPortItem(ComItemBase + m_s.ComPort);
            } else {
                m_window.ShowMessageBox(ConnectErrorText);
            }
            SerialConnect(name);
        } else {
            m_window.MarkPortItem(LanItemCommand);
            LanConnect();
        }
    }
    m_window.RedrawGrid();
}

// Runs the welcome only when RegLoadExist is 1; otherwise OpenLastPending and WelcomeCancelled
// keep the values they had. A cancel also leaves OpenLastPending as it was.
bool ConsoleConnection::WelcomeStep() {
    if (m_flags.RegLoadExist == 1) {
        m_s.WelcomeCancelled = 0;
        switch (m_presenter.RunWelcome()) {
        case WelcomeOutcome::NewDesign:
            m_s.OpenLastPending = 0;
            m_s.WelcomeCancelled = 0;
            break;
        case WelcomeOutcome::LastDesign:
            m_s.OpenLastPending = 1;
            break;
        case WelcomeOutcome::Cancelled:
            m_s.WelcomeCancelled = 1;
            break;
        }
    }
    return m_s.WelcomeCancelled == 0;
}

void ConsoleConnection::SerialConnect(const std::string& portName) {
    if (m_s.Connected == 1) {
        return;
    }
    if (!m_links.OpenSerial(portName)) {
        m_s.Connected = 0;
        m_window.ShowMessage(MsgSerialConnectError);
        return;
    }
    // The port is already open here, so a cancelled welcome has to close it again, with Connected
    // still not 1.
    if (!WelcomeStep()) {
        m_links.CloseSerial();
        return;
    }
    m_window.ShowMessage(MsgSerialConnected);
    // Connected and LanMode are set before the menu marks are updated and a design is loaded, so
    // both steps run against the new state.
    m_s.Connected = 1;
    m_s.LanMode = 0;
    m_window.UpdateMenuMarks();
    if (m_s.OpenLastPending == 1) {
        m_window.PushFields();
        m_window.EnableMainControls(false);
        m_window.LoadLastDesign();
    } else {
        m_window.NewDesign();
    }
}

void ConsoleConnection::LanConnect() {
    if (m_s.Connected == 1) {
        return;
    }
    // Unlike the serial path, the welcome comes before the link is opened, so a cancel has nothing
    // to release.
    if (!WelcomeStep()) {
        return;
    }
    m_window.ShowMessage(MsgLanConnected);
    m_links.OpenLan();
    m_s.Connected = 1;
    m_s.LanMode = 1;
    m_window.UpdateMenuMarks();
    if (m_s.OpenLastPending == 1) {
        m_window.LoadLastDesign();
    } else {
        m_window.NewDesign();
    }
}

void ConsoleConnection::Disconnect() {
    // A running slide show refuses the disconnect outright, without even the redraw below.
    if (m_s.SlideShowRunning == 1) {
        return;
    }
    if (m_s.Connected == 1) {
        // ComPort, not LanMode, picks the link to close, so it must still hold the value the
        // connect used.
        if (m_s.ComPort != 0) {
            SerialDisconnect();
        } else {
            LanDisconnect();
        }
    }
    m_window.RedrawGrid();
}

void ConsoleConnection::SerialDisconnect() {
    if (m_s.Connected != 1) {
        return;
    }
    // The timers stop while the link is still open, so none of them can fire into a closed one.
    m_window.StopWindowTimers();
    m_s.Connected = 0;
    m_links.CloseSerial();
    m_window.ShowMessage(MsgSerialDisconnected);
    m_window.UpdateMenuMarks();
    m_window.SaveConfiguration();
}

void ConsoleConnection::LanDisconnect() {
    if (m_s.Connected != 1) {
        return;
    }
    m_window.StopWindowTimers();
    m_s.Connected = 0;
    m_links.ReleaseLan();
    m_window.ShowMessage(MsgLanDisconnected);
    m_window.SaveConfiguration();
    m_window.UpdateMenuMarks();
}

} // namespace novu
