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

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "config/SettingsStore.h"
#include "engine/SessionState.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "tests/VirtualWindowClock.h"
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

// Real: the window's timers run on the Qt clock. Virtual: the main window and
// every tool window opened from it run on one virtual clock (c.clock) that
// the test advances.
enum class Time { Real, Virtual };

// A probe that finds no serial device.
inline bool NoDevices(const std::string&) {
    return false;
}

// A local time of day that stands where the test puts it.
struct SetClock : IClock {
    TimeOfDay Now() override { return now; }
    TimeOfDay now{10, 20, 5};
};

struct Console {
    // ports: the COM numbers whose devices the probe finds.
    explicit Console(const QString& iniPath, std::set<int> ports = {},
                     CNOVUDlg::Showing showing = CNOVUDlg::Showing::ByCaller,
                     Time time = Time::Real)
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
              showing, time) {}
    Console(const QString& iniPath, Time time)
        : Console(iniPath, std::set<int>{}, CNOVUDlg::Showing::ByCaller, time) {}
    // dayClock: the local time of day the tool dialogs read.
    Console(const QString& iniPath, IClock& dayClock)
        : Console(iniPath, NoDevices, CNOVUDlg::Showing::ByCaller, Time::Real, &dayClock) {}
    // With the real probe: COM ports are whatever the store maps to devices.
    Console(const QString& iniPath, DeviceProbe probe,
            CNOVUDlg::Showing showing = CNOVUDlg::Showing::ByCaller, Time time = Time::Real,
            IClock* dayClock = nullptr)
        : clock(time == Time::Virtual ? std::make_unique<VirtualWindowClock>() : nullptr),
          store(iniPath), presenter(state), links(state, watcher, owner, &store) {
        CNOVUDlg::Services services{store, presenter, std::move(probe), nullptr,
                                    QFileInfo(iniPath).absolutePath()};
        if (clock) {
            services.timers = &clock->Main();
        }
        services.clock = dayClock;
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
    // Virtual time only: runs the window timers due in the next ms.
    void Advance(long ms) { clock->Advance(ms); }

    // First, so that it outlives every window whose timers run on it.
    std::unique_ptr<VirtualWindowClock> clock;
    SessionState state;
    SettingsStore store;
    RecordingPresenter presenter;
    QtFdWatcher watcher;
    QtOwnerThread owner;
    LinkSession links;
    std::unique_ptr<CNOVUDlg> window;
};

// True once everything the console has written to wall so far has arrived:
// a marker goes down the same connection behind it, and comes out of
// wall.received again once it is there. What a test expects not to have been
// sent is then known not to be on its way either, without a wait of a fixed
// length.
inline bool AllArrived(Console& c, LoopbackWall& wall) {
    static const QByteArray Marker("\xFE\xED\xFA\xCE\xFE\xED", 6);
    const qsizetype from = wall.received.size();
    if (c.links.LanPort().Write(reinterpret_cast<const uint8_t*>(Marker.constData()),
                                std::size_t(Marker.size())) != std::size_t(Marker.size())) {
        return false;
    }
    if (!QTest::qWaitFor([&] { return wall.received.indexOf(Marker, from) >= 0; })) {
        return false;
    }
    wall.received.remove(wall.received.indexOf(Marker, from), Marker.size());
    return true;
}

// Virtual time: the wall answers, and the console's clock stands still until
// the console has taken the answer in, so that no timeout of the console can
// overtake an answer still on the socket.
inline bool AnswerTaken(Console& c, LoopbackWall& wall, const QByteArray& answer) {
    c.state.RxFrame.fill(0);
    wall.Answer(answer);
    return QTest::qWaitFor([&] {
        return std::equal(answer.begin(), answer.end(), c.state.RxFrame.begin(),
                          [](char a, uint8_t b) { return uint8_t(a) == b; });
    });
}

// Virtual time: advances the console's clock in steps of 10 ms until done
// holds, for at most limitMs on the clock. Before each step what the console
// sent has arrived at the wall, so done sees it.
inline bool Until(Console& c, LoopbackWall& wall, const std::function<bool()>& done,
                  long limitMs = 20000) {
    return c.clock->AdvanceUntil(
        [&] {
            if (c.state.Connected == 1 && !AllArrived(c, wall)) {
                QCoreApplication::processEvents();
            }
            return done();
        },
        limitMs);
}

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values) {
        bytes.append(char(v));
    }
    return bytes;
}

} // namespace novu::test
