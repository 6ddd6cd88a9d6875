// The communication setup: serial port or LAN socket, the COM port or the
// wall's IP address, connect, and a continuous ping of the address.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"

namespace Ui {
class CSetupDlg;
}

namespace novu {

class CSetupDlg : public QDialog {
    Q_OBJECT
  public:
    struct Actions {
        // The main window's connect command; it reports its own failures.
        std::function<void()> connect;
        // Shows IPaddress in the main window's LAN menu item.
        std::function<void()> relabelLan;
        // Starts the ping window for a valid dotted IPv4 address.
        std::function<void(const QString& address)> startPing;
    };

    CSetupDlg(SessionState& state, IKeyValueStore& portMap,
              const std::vector<std::string>& foundPorts, Actions actions,
              QWidget* parent = nullptr);
    ~CSetupDlg() override;

    // The port number of a name such as "COM3" or "COM12".
    static int PortNumberOf(const QString& name);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void OnBnClickedSerial();
    void OnBnClickedSocket();
    void OnBnClickedConnect();
    void OnBnClickedPingTest();
    void ControlEnableState();
    void ShowComDevice();

    std::unique_ptr<Ui::CSetupDlg> m_ui;
    SessionState& m_s;
    IKeyValueStore& m_portMap;
    Actions m_actions;
};

} // namespace novu
