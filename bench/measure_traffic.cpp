// What the console costs under traffic, run by hand (not a test). The real
// main window, on the X display in $DISPLAY, talks over loopback only.
//
//   novu_traffic_measure info SECONDS
//       a wall simulator of 10 x 10 on 127.0.0.1 answers an INFO loop over
//       all units (data view closed); prints the frames the wall got, the
//       grid's paints and the console's CPU time per frame sent.
//   novu_traffic_measure flood SECONDS RATE
//       a loopback peer writes RATE answer frames a second, each on its own,
//       with the data view open; prints the frames written, the lines the
//       data view's log got, how many of them are a whole frame, and the
//       bytes they hold (a console that falls behind gets several frames in
//       one read, and each must still reach the log).
//   novu_traffic_measure info-view SECONDS
//       the INFO loop with the data view open.
//   novu_traffic_measure idle SECONDS
//       connected to the simulator, every tool window open, nothing
//       changing: the main thread's wake-ups a second (the event
//       dispatcher's awake signals, and the kernel's count of the thread's
//       context switches) and the timer events by receiver, first for a
//       bare QMainWindow in the same process, then the console with the
//       windows opened one after another, then opened at once.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/TrafficLog.h"
#include "formats/MemoryStore.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LanLink.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"
#include "ui/main/ToolDialogOwner.h"

namespace {

using Clock = std::chrono::steady_clock;

class QuietPresenter : public novu::IMessagePresenter {
  public:
    void ShowMessage(int) override {}
    void ShowMessageBox(const std::string& text) override {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
    }
    novu::WelcomeOutcome RunWelcome() override { return novu::WelcomeOutcome::NewDesign; }
};

class PaintCounter : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
    int paints = 0;
};

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main thread's own CPU time: the view's work is all there.
double MainThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

long RssKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The wall simulator as a child, its lines counted as they come.
class Simulator {
  public:
    bool Start() {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            execl(NOVU_WALLSIM_PATH, NOVU_WALLSIM_PATH, "--tcp", "0", "--size", "10x10",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        m_file = fdopen(out[0], "r");
        char line[512];
        if (m_file == nullptr || std::fgets(line, sizeof line, m_file) == nullptr ||
            std::sscanf(line, "tcp 127.0.0.1:%d", &m_port) != 1) {
            return false;
        }
        m_reader = std::thread([this] {
            char text[512];
            while (std::fgets(text, sizeof text, m_file) != nullptr) {
                ++lines;
            }
        });
        return true;
    }
    ~Simulator() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
    }
    int Port() const { return m_port; }
    std::atomic<long> lines{0};

  private:
    pid_t m_pid = -1;
    FILE* m_file = nullptr;
    int m_port = 0;
    std::thread m_reader;
};

// The answer to a power-on of unit 1, checksum and all: a frame the console
// recognises, so each one it gets has a line of its own.
const uint8_t FloodFrame[] = {0x02, 0x40, 0x02, 0x01, 0x01, 0xB9, 0x03};

// A peer that takes one connection on a loopback port of its own.
class FloodPeer {
  public:
    FloodPeer() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        listen(m_listen, 1);
        m_accept = std::thread([this] {
            m_peer = accept(m_listen, nullptr, nullptr);
            const int on = 1;
            setsockopt(m_peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            // Whatever the console sends is read and dropped.
            m_drain = std::thread([this] {
                char buffer[4096];
                while (read(m_peer, buffer, sizeof buffer) > 0) {
                }
            });
        });
    }
    ~FloodPeer() {
        if (m_accept.joinable()) {
            m_accept.join();
        }
        shutdown(m_peer, SHUT_RDWR);
        if (m_drain.joinable()) {
            m_drain.join();
        }
        close(m_peer);
        close(m_listen);
    }
    int Port() const { return m_port; }
    // Writes rate frames a second for seconds, each frame on its own.
    void Flood(int seconds, int rate) {
        m_accept.join();
        const auto step = std::chrono::microseconds(1000000 / rate);
        Clock::time_point next = Clock::now();
        Clock::time_point last;
        for (long i = 0; i < long(seconds) * rate; ++i) {
            std::this_thread::sleep_until(next);
            next += step;
            // A late wake-up catches up with frames close together, which
            // may well arrive as one read whatever the console does.
            const Clock::time_point now = Clock::now();
            if (i > 0 && now - last < step / 4) {
                ++bunched;
            }
            last = now;
            if (write(m_peer, FloodFrame, sizeof FloodFrame) == ssize_t(sizeof FloodFrame)) {
                ++written;
            }
        }
    }
    std::atomic<long> written{0};
    std::atomic<long> bunched{0};

  private:
    int m_listen = -1;
    int m_peer = -1;
    int m_port = 0;
    std::thread m_accept;
    std::thread m_drain;
};

} // namespace

// Wake-ups of the main thread and the timer events of each receiver's class
// over a span of the loop.
struct IdleCount {
    long awake = 0;
    long switches = 0;
    std::map<std::string, long> timers;
};

class TimerCounter : public QObject {
  public:
    explicit TimerCounter(IdleCount& count) : m_count(count) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            std::string name = watched->metaObject()->className();
            if (!watched->objectName().isEmpty()) {
                name += " " + watched->objectName().toStdString();
            }
            // A timer is known by whom it serves.
            for (QObject* p = watched->parent(); p != nullptr && name.size() < 120;
                 p = p->parent()) {
                name += std::string(" in ") + p->metaObject()->className();
                if (!p->objectName().isEmpty()) {
                    name += " " + p->objectName().toStdString();
                }
                if (p->isWidgetType()) {
                    break;
                }
            }
            ++m_count.timers[name];
        }
        return false;
    }

  private:
    IdleCount& m_count;
};

// The main thread's context switches so far, as the kernel counts them: a
// thread that sleeps in poll() and wakes switches once per wake-up.
long MainThreadSwitches() {
    long total = 0;
    if (FILE* f = std::fopen("/proc/thread-self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            long n = 0;
            if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1) {
                total += n;
            }
        }
        std::fclose(f);
    }
    return total;
}

IdleCount CountIdle(int seconds) {
    IdleCount count;
    TimerCounter filter(count);
    qApp->installEventFilter(&filter);
    const auto connection =
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                         [&count] { ++count.awake; });
    const long switches = MainThreadSwitches();
    Wait(seconds * 1000);
    count.switches = MainThreadSwitches() - switches;
    QObject::disconnect(connection);
    qApp->removeEventFilter(&filter);
    return count;
}

void PrintIdle(const char* who, const IdleCount& c, int seconds, double cpuMs) {
    std::printf("%s: %.1f wake-ups/s, %.2f ms CPU/s (main thread: %.1f context switches/s)\n", who,
                double(c.awake) / seconds, cpuMs / seconds, double(c.switches) / seconds);
    for (const auto& [name, n] : c.timers) {
        std::printf("    timer events %-50s %.1f/s\n", name.c_str(), double(n) / seconds);
    }
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const int rate = argc > 3 ? std::atoi(argv[3]) : 1000;
    const bool info = mode == "info" || mode == "info-view";
    if ((!info && mode != "flood" && mode != "idle") || seconds <= 0 || rate <= 0) {
        std::fprintf(stderr, "usage: %s info|info-view|idle SECONDS | flood SECONDS RATE\n",
                     argv[0]);
        return 2;
    }

    Simulator sim;
    // Only in flood mode: its accept waits for the console.
    std::optional<FloodPeer> peer;
    if (mode == "flood") {
        peer.emplace();
    }
    if (mode == "idle") {
        // The reference first: a bare window of the console's size in this process.
        QMainWindow bare;
        bare.resize(800, 600);
        bare.show();
        Wait(1000);
        const double cpu = CpuMs();
        const IdleCount c = CountIdle(seconds);
        PrintIdle("bare window", c, seconds, CpuMs() - cpu);
    }
    if (mode != "flood" && !sim.Start()) {
        std::fprintf(stderr, "no wall simulator\n");
        return 1;
    }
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
    state.IPaddress = "127.0.0.1"; // loopback only, whatever else is configured
    state.LanPort = uint16_t(mode != "flood" ? sim.Port() : peer->Port());
    state.ComPort = 0;
    window.OnMenuConnect();
    Wait(3000);
    if (state.Connected != 1) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }

    if (mode == "flood") {
        window.OnDataView();
        Wait(1500); // the view logs its two settings lines
        const std::size_t before = window.DataView()->Log().Entries().size();
        std::thread flood([&] { peer->Flood(seconds, rate); });
        // The console's resident memory once a minute: with the view open on
        // a babbling line it must level off once the log's ring is full.
        const auto start = Clock::now();
        int minute = 0;
        while (peer->written < long(seconds) * rate) {
            Wait(50);
            if (Clock::now() - start >= std::chrono::minutes(minute + 1)) {
                ++minute;
                std::printf("minute %d: rss %ld KiB, log %zu lines, %llu fell off\n", minute,
                            RssKiB(), window.DataView()->Log().Entries().size(),
                            static_cast<unsigned long long>(window.DataView()->Log().Dropped()));
                std::fflush(stdout);
            }
        }
        flood.join();
        Wait(1000);
        // Lines, and what they hold: a line may be a whole frame or bytes
        // that formed none (a frame cut by the end of a read).
        const std::string frame(reinterpret_cast<const char*>(FloodFrame), sizeof FloodFrame);
        long lines = 0;
        long frameLines = 0;
        long bytes = 0;
        for (const novu::TrafficEntry& e : window.DataView()->Log().Entries()) {
            if (novu::DirectionOf(e.colour) != "in") {
                continue;
            }
            ++lines;
            std::string held = e.text;
            if (e.hexView) {
                held.clear();
                for (std::size_t at = e.text.find("0x"); at != std::string::npos;
                     at = e.text.find("0x", at + 2)) {
                    held.push_back(
                        char(std::strtoul(e.text.substr(at + 2, 2).c_str(), nullptr, 16)));
                }
            }
            bytes += long(held.size());
            frameLines += held == frame ? 1 : 0;
        }
        const long written = peer->written.load();
        std::printf("frames written %ld (%ld of them within a quarter step of the one before), "
                    "log lines \"in\" %ld, whole frames %ld, missing %ld; bytes logged %ld of "
                    "%ld (log had %zu before)\n",
                    written, peer->bunched.load(), lines, frameLines, written - frameLines, bytes,
                    written * long(sizeof FloodFrame), before);
        std::fflush(stdout);
        return 0;
    }

    if (mode == "idle") {
        // Every tool window the menus open, one after another, and what
        // each one adds while nothing changes; then all of them together.
        std::vector<std::pair<std::string, std::function<void()>>> opens;
        for (QAction* a : window.findChildren<QAction*>()) {
            const QString text = a->text();
            if (text.contains(QStringLiteral("Control")) || text.contains(QStringLiteral("Data")) ||
                text.contains(QStringLiteral("Converter")) ||
                text.contains(QStringLiteral("Timer"))) {
                opens.emplace_back(text.section(QLatin1Char('\t'), 0, 0).toStdString(),
                                   [a] { a->trigger(); });
            }
        }
        opens.emplace_back("data view", [&] { window.OnDataView(); });
        opens.emplace_back("LCD control sheet", [&] { window.OpenSheet(); });
        opens.emplace_back("BIC control", [&] { window.OpenBicControl(); });
        for (const auto& [name, open] : opens) {
            open();
            Wait(1500);
            const IdleCount c = CountIdle(2);
            std::printf("  with %s open as well: %.1f wake-ups/s\n", name.c_str(),
                        double(c.awake) / 2);
            std::fflush(stdout);
        }
        Wait(1000);
        double cpu = CpuMs();
        const IdleCount c = CountIdle(seconds);
        PrintIdle("console, tool windows open", c, seconds, CpuMs() - cpu);
        // All of them again, opened within one turn of the event loop: the
        // first one's read holds the line and the others' are refused.
        window.Tools().CloseAll();
        // Closed outside the event loop: their deferred deletes are not a
        // nested loop's to run (the operator's closes run in the loop).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Wait(1500);
        for (const auto& [name, open] : opens) {
            open();
        }
        // Long enough for the read that went out to be over (the refused
        // ones had nothing to wait for).
        Wait(2000);
        // Whose timers are armed as the count begins: the one that polls.
        for (QWidget* w : window.Tools().Windows()) {
            const auto* tool = static_cast<const novu::CToolDialog*>(w);
            for (int id = 0; id <= 100; ++id) {
                if (tool->IsTimerActive(id)) {
                    std::printf("    armed: %s timer %d\n", tool->metaObject()->className(), id);
                }
            }
        }
        cpu = CpuMs();
        const IdleCount together = CountIdle(seconds);
        PrintIdle("console, tool windows opened at once", together, seconds, CpuMs() - cpu);
        // And what each one took with it as it closed.
        for (QWidget* w : window.Tools().Windows()) {
            const std::string name = w->metaObject()->className();
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Wait(1500);
            const IdleCount c = CountIdle(2);
            std::printf("  without %s: %.1f wake-ups/s\n", name.c_str(), double(c.awake) / 2);
        }
        std::fflush(stdout);
        return 0;
    }

    // The wall as 10 x 10, every unit in turn.
    state.Xnum = 10;
    state.Ynum = 10;
    window.findChild<QLineEdit*>(QStringLiteral("editX"))->setText(QStringLiteral("10"));
    window.findChild<QLineEdit*>(QStringLiteral("editY"))->setText(QStringLiteral("10"));
    window.OnBnClickedPlay();
    Wait(8000);
    state.CmndMode = novu::ModeAllUnits;
    if (mode == "info-view") {
        window.OnDataView();
        Wait(1500);
    }
    auto* grid = window.findChild<QWidget*>(QStringLiteral("gridWidget"));
    PaintCounter counter;
    grid->installEventFilter(&counter);
    const long linesBefore = sim.lines;
    const double mainBefore = MainThreadCpuMs();
    const double cpuBefore = CpuMs();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    int commands = 0;
    while (Clock::now() < end) {
        if (state.ProtocolBusy == 0 && state.CommandActive == 0) {
            window.OnBnClickedInfo();
            ++commands;
        }
        Wait(20);
    }
    const double cpu = CpuMs() - cpuBefore;
    const double mainCpu = MainThreadCpuMs() - mainBefore;
    const long frames = sim.lines - linesBefore;
    const double perFrame = frames > 0 ? 1.0 / double(frames) : 0.0;
    std::printf("INFO commands %d, frames the wall applied %ld, grid paints %d, "
                "CPU %.0f ms, %.2f ms per frame (main thread %.2f ms)\n",
                commands, frames, counter.paints, cpu, cpu * perFrame, mainCpu * perFrame);
    std::fflush(stdout);
    return 0;
}
