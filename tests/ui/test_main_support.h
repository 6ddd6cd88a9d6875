// What the main-window tests share: a presenter that records instead of
// opening modal dialogs, and a console wired as the program wires it, with a
// configuration file of its own and a loopback server as the wall.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/SettingsStore.h"
#include "engine/SessionState.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"

namespace novu::test {

class RecordingPresenter : public IMessagePresenter {
  public:
    explicit RecordingPresenter(SessionState& s) : m_s(s) {}
    void ShowMessage(int index) override {
        messages.push_back(index);
        if (modalMessages) {
            // The real self-closing dialog, with its own duration and event loop.
            DialogPresenter(m_s, nullptr).ShowMessage(index);
        }
    }
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    WelcomeOutcome RunWelcome() override {
        ++welcomeRuns;
        // As the welcome dialog itself does.
        if (welcome == WelcomeOutcome::NewDesign) {
            m_s.OpenLastPending = 0;
            m_s.WelcomeCancelled = 0;
        } else if (welcome == WelcomeOutcome::LastDesign) {
            m_s.OpenLastPending = 1;
        } else {
            m_s.WelcomeCancelled = 1;
        }
        return welcome;
    }

    std::vector<int> messages;
    std::vector<std::string> boxes;
    WelcomeOutcome welcome = WelcomeOutcome::NewDesign;
    int welcomeRuns = 0;
    bool modalMessages = false;

  private:
    SessionState& m_s;
};

// A wall that listens on a loopback port of its own and keeps what it got.
class LoopbackWall : public QObject {
  public:
    LoopbackWall() {
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection()) {
                m_peers.push_back(peer);
                connect(peer, &QTcpSocket::readyRead, this,
                        [this, peer] { received += peer->readAll(); });
            }
        });
    }
    uint16_t Port() const { return m_server.serverPort(); }
    int Connections() const { return int(m_peers.size()); }
    void Answer(const QByteArray& bytes) {
        if (!m_peers.empty()) {
            m_peers.back()->write(bytes);
        }
    }
    QByteArray received;

  private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_peers;
};

struct Console {
    // ports: the COM numbers whose devices the probe finds.
    explicit Console(const QString& iniPath, std::set<int> ports = {},
                     CNOVUDlg::Showing showing = CNOVUDlg::Showing::ByCaller)
        : Console(
              iniPath,
              [ports](const std::string& path) {
                  for (int n : ports) {
                      if (path == "/dev/ttyS" + std::to_string(n - 1)) {
                          return true;
                      }
                  }
                  return false;
              },
              showing) {}
    // With the real probe: COM ports are whatever the store maps to devices.
    Console(const QString& iniPath, DeviceProbe probe,
            CNOVUDlg::Showing showing = CNOVUDlg::Showing::ByCaller)
        : store(iniPath), presenter(state), links(state, watcher, owner, &store) {
        CNOVUDlg::Services services{store, presenter, std::move(probe), nullptr,
                                    QFileInfo(iniPath).absolutePath()};
        window = std::make_unique<CNOVUDlg>(state, links, services, nullptr, showing);
    }
    ~Console() { window.reset(); }
    // Every connect of a test goes to its own loopback wall.
    void AimAt(const LoopbackWall& wall) {
        state.IPaddress = "127.0.0.1";
        state.LanPort = wall.Port();
        state.ComPort = 0;
    }
    template <typename T> T* Find(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    SessionState state;
    SettingsStore store;
    RecordingPresenter presenter;
    QtFdWatcher watcher;
    QtOwnerThread owner;
    LinkSession links;
    std::unique_ptr<CNOVUDlg> window;
};

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values) {
        bytes.append(char(v));
    }
    return bytes;
}

} // namespace novu::test
