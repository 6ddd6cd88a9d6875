// Whole-process figures of the console, run by hand (not a test):
//   novu_startup_measure                  time to the first painted main window
//   novu_startup_measure PORT SECONDS     connect to a wall simulator on
//                                         127.0.0.1:PORT, open the data view,
//                                         stay idle, then report memory
// Wrap it in /usr/bin/time -v for the process's CPU time and peak memory.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "config/SettingsStore.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"

namespace {

class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QElapsedTimer& clock) : m_clock(clock) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_ms < 0) {
            m_ms = m_clock.elapsed();
        }
        return false;
    }
    qint64 m_ms = -1;

  private:
    QElapsedTimer& m_clock;
};

// Never blocks: the welcome dialog is answered with a new design.
class QuietPresenter : public novu::IMessagePresenter {
  public:
    void ShowMessage(int) override {}
    void ShowMessageBox(const std::string& text) override {
        std::fprintf(stderr, "message box: %s\n", text.c_str());
    }
    novu::WelcomeOutcome RunWelcome() override { return novu::WelcomeOutcome::NewDesign; }
};

long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toLong();
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    const int port = argc > 2 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

    novu::SessionState state;
    novu::SettingsStore store;
    novu::QtFdWatcher watcher;
    novu::QtOwnerThread owner;
    novu::LinkSession links(state, watcher, owner, &store);
    QuietPresenter presenter;
    novu::CNOVUDlg window(
        state, links,
        novu::CNOVUDlg::Services{store, presenter, novu::SerialDeviceExists, nullptr, QString()});
    FirstPaint firstPaint(clock);
    window.installEventFilter(&firstPaint);
    window.show();
    while (firstPaint.m_ms < 0 && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    std::printf("first paint of the main window: %lld ms after main()\n",
                static_cast<long long>(firstPaint.m_ms));
    if (port <= 0) {
        return 0;
    }

    state.IPaddress = "127.0.0.1"; // loopback only, whatever the store says
    state.LanPort = static_cast<uint16_t>(port);
    state.ComPort = 0;
    window.OnMenuConnect();
    // The start-up query and the input of every unit first: the data view
    // halts the engine for a moment while it fills its fields.
    QTest::qWait(3000);
    window.OnDataView();
    QTest::qWait(1000);
    std::printf("resident after connecting: %ld kB (connected %d, data view %s)\n", ResidentKb(),
                state.Connected, window.DataView() ? "open" : "closed");
    std::fflush(stdout);
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    std::printf("resident after %d s idle: %ld kB\n", seconds, ResidentKb());
    window.close();
    return 0;
}
