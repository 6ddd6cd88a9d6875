// The protocol core wired to the real transports as the console wires them,
// against the wall simulator running as a child process: over loopback TCP
// or over a pseudo-terminal, in real time on a PollLoop. The end-to-end
// tests of the core and the round-trip measurement in bench/ share it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "platform/posix/PollLoop.h"
#include "platform/posix/PollTimerHost.h"
#include "test_lan_helpers.h"
#include "test_serial_helpers.h"
#include "tests/TiedChild.h"
#include "transport/CSerialLink.h"
#include "transport/LanLink.h"

namespace novu::test {

using Clock = PollLoop::Clock;

class UiRecorder : public NullConsoleUi {
  public:
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowMessage(int index) override { messages.push_back(index); }

    std::vector<std::string> boxes;
    std::vector<int> messages;
};

// Notes when each frame left for the wall.
class RecordingPort : public ILink {
  public:
    explicit RecordingPort(ILink& inner) : m_inner(inner) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        sent.push_back({Clock::now(), std::vector<uint8_t>(data, data + len)});
        return m_inner.Write(data, len);
    }
    struct Sent {
        Clock::time_point at;
        std::vector<uint8_t> bytes;
    };
    std::vector<Sent> sent;

  private:
    ILink& m_inner;
};

// novu-wallsim as a child; its printed lines are collected through the loop.
class WallSim {
  public:
    explicit WallSim(PollLoop& loop) : m_loop(loop) {}
    ~WallSim() { Stop(); }

    bool Start(std::vector<std::string> args) {
#ifdef NOVU_WALLSIM_PATH
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return false;
        }
        args.insert(args.begin(), NOVU_WALLSIM_PATH);
        // Tied to this process: a killed test leaves no simulator running.
        m_pid = test::StartTiedChild(args, test::ChildStdio{-1, out[1], -1});
        const int rc = m_pid > 0 ? 0 : -1;
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            return false;
        }
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
        m_loop.Watch(m_out, FdEvent::Readable, [this] { ReadLines(); });
        return m_loop.RunUntil([this] { return !m_lines.empty(); }, 5000);
#else
        (void)args;
        return false;
#endif
    }

    void Stop() {
        if (m_out >= 0) {
            m_loop.Unwatch(m_out, FdEvent::Readable);
            close(m_out);
            m_out = -1;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    std::string FirstLine() const {
        return m_lines.empty() ? std::string{} : m_lines[0];
    }
    bool Printed(const std::string& line) const {
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    const std::vector<std::string>& Lines() const {
        return m_lines;
    }

  private:
    void ReadLines() {
        char buf[4096];
        const ssize_t n = read(m_out, buf, sizeof buf);
        if (n <= 0) {
            if (n == 0 || errno != EAGAIN) {
                m_loop.Unwatch(m_out, FdEvent::Readable); // the simulator ended
            }
            return;
        }
        m_partial.append(buf, std::size_t(n));
        for (auto nl = m_partial.find('\n'); nl != std::string::npos; nl = m_partial.find('\n')) {
            m_lines.push_back(m_partial.substr(0, nl));
            m_partial.erase(0, nl + 1);
        }
    }

    PollLoop& m_loop;
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_partial;
    std::vector<std::string> m_lines;
};

enum class Link { Tcp, Pty };

inline const char* LinkName(Link link) {
    return link == Link::Tcp ? "Tcp" : "Pty";
}

// How a test prints its link.
inline void PrintTo(Link link, std::ostream* os) {
    *os << LinkName(link);
}

// The engine, both links and the simulator, wired as the console wires them.
class CoreOnWallSim {
  public:
    CoreOnWallSim() {
        m_timers.SetHandler([this](int id) { m_engine.OnEngineTimer(id); });
        m_lan.SetReceiveHandler(
            [this](const uint8_t* area, std::size_t count) { m_engine.OnLanData(area, count); });
        // The console forwards the watch thread's notification to the UI
        // thread as a queued call; the loop's Post is that queue here.
        m_serial.SetNotify(
            [this] { m_loop.Post([this] { m_engine.OnSerialData(m_serial.Ring()); }); });
    }

    // Starts a simulated wall of size ("2x2") and connects to it over link.
    bool Connect(Link link, const std::string& size) {
        if (link == Link::Tcp) {
            if (!m_sim.Start({"--tcp", "0", "--size", size})) {
                return false;
            }
            const std::string prefix = "tcp 127.0.0.1:";
            const std::string first = m_sim.FirstLine();
            if (first.compare(0, prefix.size(), prefix) != 0) {
                return false;
            }
            m_s.IPaddress = "127.0.0.1";
            m_s.LanPort = uint16_t(std::stoi(first.substr(prefix.size())));
            m_s.ComPort = 0;
            m_s.LanMode = 1;
            m_lan.OpenMain();
            m_s.Connected = 1;
            return m_loop.RunUntil([this] { return m_sim.Printed("tcp client connected"); }, 5000);
        }
        if (!m_sim.Start({"--pty", "--size", size})) {
            return false;
        }
        const std::string first = m_sim.FirstLine();
        if (first.compare(0, 4, "pty ") != 0) {
            return false;
        }
        m_store.SetText("Ports", "COM3", first.substr(4));
        if (!m_serial.Open("COM3", 115200, 8, 0, 0)) {
            return false;
        }
        m_s.ComPort = 3;
        m_s.LanMode = 0;
        m_s.Connected = 1;
        return true;
    }

    void Disconnect() {
        m_serial.Close();
        m_lan.Release();
        m_sim.Stop();
    }

  protected:
    PollLoop m_loop;
    PollTimerHost m_timers{m_loop};
    SessionState m_s;
    UiRecorder m_ui;
    test::MemoryStore m_store;
    CSerialLink m_serial{&m_store};
    LanLink m_lan{m_s, m_loop};
    SerialLinkPort m_serialLink{m_serial};
    LanLinkPort m_lanLink{m_lan};
    RecordingPort m_serialPort{m_serialLink};
    RecordingPort m_lanPort{m_lanLink};
    ProtocolEngine m_engine{m_s, m_timers, m_serialPort, m_lanPort, m_ui};
    WallSim m_sim{m_loop};
};

} // namespace novu::test
