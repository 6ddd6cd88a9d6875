// Spacing of a silent unit's resends as a peer sees them, run by hand (not a
// test). The real main window connects over LAN to a silent wall on
// 127.0.0.1 that only logs when each frame arrives; "INFO" in one-unit mode
// then sends the same frame RtyNum times, DelayTime apart.
//
//   novu_resend_measure [RUNS] [FRAMES] [--data-view]
//
// RUNS commands (default 5) of FRAMES transmissions each (default 100, at
// most 100) at DelayTime 50. --data-view opens the data view first, so that
// every tick also logs its frame. Prints the median and the largest
// deviation of the gaps between consecutive arrivals.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/MemoryStore.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"

namespace {

using Clock = std::chrono::steady_clock;

// Never blocks: the welcome dialog is answered with a new design.
class QuietPresenter : public novu::IMessagePresenter {
  public:
    void ShowMessage(int) override {}
    void ShowMessageBox(const std::string& text) override {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
    }
    novu::WelcomeOutcome RunWelcome() override { return novu::WelcomeOutcome::NewDesign; }
};

// A wall that never answers: it accepts one connection on a loopback port of
// its own and notes when each INFO frame (02 42 ...) arrives.
class SilentWall {
  public:
    SilentWall() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listen, 1);
        socklen_t length = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~SilentWall() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        if (m_peer >= 0) {
            shutdown(m_peer, SHUT_RDWR);
        }
        m_thread.join();
        close(m_listen);
        if (m_peer >= 0) {
            close(m_peer);
        }
    }
    uint16_t Port() const { return m_port; }
    std::vector<Clock::time_point> Arrivals() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_arrivals;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.clear();
    }

  private:
    void Serve() {
        m_peer = accept(m_listen, nullptr, nullptr);
        if (m_peer < 0) {
            return;
        }
        std::vector<uint8_t> pending;
        uint8_t buffer[4096];
        while (!m_stop) {
            const ssize_t n = recv(m_peer, buffer, sizeof buffer, 0);
            const Clock::time_point now = Clock::now();
            if (n <= 0) {
                return;
            }
            pending.insert(pending.end(), buffer, buffer + n);
            // Frames of six bytes: 02 42 02 ID 01 03. Anything else is skipped
            // byte by byte (the start-up query has another command byte).
            std::size_t i = 0;
            while (i + 6 <= pending.size()) {
                if (pending[i] == 0x02 && pending[i + 1] == 0x42 && pending[i + 5] == 0x03) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_arrivals.push_back(now);
                    i += 6;
                } else {
                    ++i;
                }
            }
            pending.erase(pending.begin(), pending.begin() + long(i));
        }
    }

    int m_listen = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_arrivals;
};

// Runs the event loop as the console's own does for ms (QTest::qWait would
// sleep between its rounds and make every timer late).
void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int runs = 5;
    int frames = 100;
    bool dataView = false;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--data-view") == 0) {
            dataView = true;
        } else if (positional++ == 0) {
            runs = std::max(1, std::atoi(argv[i]));
        } else {
            frames = std::clamp(std::atoi(argv[i]), 2, 100);
        }
    }
    constexpr double Nominal = 50.0;

    SilentWall wall;
    novu::SessionState state;
    novu::MemoryStore store;
    novu::QtFdWatcher watcher;
    novu::QtOwnerThread owner;
    novu::LinkSession links(state, watcher, owner, &store);
    QuietPresenter presenter;
    novu::CNOVUDlg window(
        state, links,
        novu::CNOVUDlg::Services{store, presenter, novu::SerialDeviceExists, nullptr, QString()});
    window.show();
    state.IPaddress = "127.0.0.1"; // loopback only
    state.LanPort = wall.Port();
    state.ComPort = 0;
    window.OnMenuConnect();
    Wait(1500); // the start-up query goes unanswered
    if (state.Connected != 1) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }
    if (dataView) {
        window.OnDataView();
        Wait(1500); // the data view fills its fields and halts the engine once
    }
    auto* info = window.findChild<QPushButton*>(QStringLiteral("btnInfo"));
    if (info == nullptr) {
        std::fprintf(stderr, "no INFO button\n");
        return 1;
    }

    std::vector<double> gaps;
    for (int run = 0; run < runs; ++run) {
        state.RtyNum = uint8_t(frames);
        state.DelayTime = uint16_t(Nominal);
        wall.Clear();
        info->click();
        const Clock::time_point until =
            Clock::now() + std::chrono::milliseconds(frames * 60 + 2000);
        while (wall.Arrivals().size() < std::size_t(frames) && Clock::now() < until) {
            Wait(20);
        }
        const std::vector<Clock::time_point> arrivals = wall.Arrivals();
        for (std::size_t k = 1; k < arrivals.size(); ++k) {
            gaps.push_back(
                std::chrono::duration<double, std::milli>(arrivals[k] - arrivals[k - 1]).count());
        }
        std::printf("run %d: %zu frames\n", run + 1, arrivals.size());
        Wait(500); // the end of the command
    }
    if (gaps.empty()) {
        std::fprintf(stderr, "no gaps measured\n");
        return 1;
    }
    std::vector<double> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 == 1
                              ? sorted[sorted.size() / 2]
                              : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::vector<double> deviations;
    double sum = 0;
    for (double g : gaps) {
        deviations.push_back(std::fabs(g - Nominal));
        sum += g;
    }
    std::sort(deviations.begin(), deviations.end());
    const auto within = [&](double ms) {
        return std::count_if(deviations.begin(), deviations.end(),
                             [ms](double d) { return d <= ms; });
    };
    const auto percentile = [&](double p) {
        return deviations[std::min(deviations.size() - 1,
                                   std::size_t(p * double(deviations.size())))];
    };
    std::printf("DelayTime %.0f ms over loopback%s: %zu gaps, median %.3f ms, mean %.3f ms, "
                "min %.3f ms, max %.3f ms\n"
                "deviation from %.0f ms: 90th percentile %.3f ms, 99th %.3f ms, largest %.3f ms; "
                "%ld within 0.2 ms, %ld within 1 ms\n",
                Nominal, dataView ? " with the data view open" : "", gaps.size(), median,
                sum / double(gaps.size()), sorted.front(), sorted.back(), Nominal, percentile(0.9),
                percentile(0.99), deviations.back(), long(within(0.2)), long(within(1.0)));
    window.close();
    return 0;
}
