// What the timer control costs while it runs, and how late it fires; run by
// hand, not a test. The console is wired as in the program and connected to
// a loopback server of its own. It measures the process's CPU time over a
// stretch of real time three ways: the connected console alone, with the
// timer control open, and with twenty entries running in it. Then it arms one
// entry for the next minute and reports how long after the minute began the
// power command reached the server.
//
//   QT_QPA_PLATFORM=offscreen build/tests/e2e/novu_timer_cpu_measure [seconds]
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <functional>

#include "config/SettingsStore.h"
#include "engine/PowerSchedule.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "transport/LinkSession.h"
#include "ui/automation/CTimerControlDlg.h"
#include "ui/common/MessagePresenter.h"
#include "ui/main/CNOVUDlg.h"
#include "ui/main/ToolDialogOwner.h"

using namespace novu;

namespace {

class QuietPresenter : public IMessagePresenter {
  public:
    void ShowMessage(int) override {}
    void ShowMessageBox(const std::string&) override {}
    WelcomeOutcome RunWelcome() override { return WelcomeOutcome::NewDesign; }
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop as the program does (QTest::qWait would poll it every
// 10 ms and measure itself) for ms, or until done() says so.
bool RunLoop(int ms, const std::function<bool()>& done = nullptr) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QTimer check;
    if (done) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done()) {
                loop.quit();
            }
        });
        check.start(50);
    }
    loop.exec();
    return done && done();
}

// Share of one core the process used over the next `seconds` of event loop.
double Measure(int seconds) {
    QElapsedTimer wall;
    const double before = CpuSeconds();
    wall.start();
    RunLoop(seconds * 1000);
    return 100.0 * (CpuSeconds() - before) / (double(wall.elapsed()) / 1000.0);
}

void Pick(QWidget* dialog, const QString& row, int hour, int minute) {
    auto* hours = dialog->findChild<QComboBox*>(QStringLiteral("combo%1Hour").arg(row));
    auto* minutes = dialog->findChild<QComboBox*>(QStringLiteral("combo%1Minute").arg(row));
    hours->setCurrentIndex(hour + 1);
    minutes->setCurrentIndex(minute + 1);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btn%1Add").arg(row)),
                      Qt::LeftButton);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    QByteArray received;
    QTime firstPowerOn;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* peer = server.nextPendingConnection()) {
            QObject::connect(peer, &QTcpSocket::readyRead, [&, peer] {
                received += peer->readAll();
                if (!firstPowerOn.isValid() && received.contains(QByteArray("\x02\x40", 2))) {
                    firstPowerOn = QTime::currentTime();
                }
            });
        }
    });

    QTemporaryDir dir;
    SessionState state;
    SettingsStore store(dir.filePath(QStringLiteral("NOVU.ini")));
    QuietPresenter presenter;
    QtFdWatcher watcher;
    QtOwnerThread owner;
    LinkSession links(state, watcher, owner, &store);
    CNOVUDlg::Services services{store, presenter, [](const std::string&) { return false; }, nullptr,
                                dir.path()};
    CNOVUDlg window(state, links, services);
    window.show();
    state.IPaddress = "127.0.0.1";
    state.LanPort = server.serverPort();
    state.ComPort = 0;
    window.OnMenuConnect();
    RunLoop(500);
    if (state.Connected != 1) {
        std::fprintf(stderr, "not connected\n");
        return 1;
    }

    std::printf("connected console, %d s: %.3f %% of one core\n", seconds, Measure(seconds));
    window.OnTimerControl();
    auto* timer = window.Tools().Get<CTimerControlDlg>(ToolDialog::Timer);
    if (timer == nullptr) {
        std::fprintf(stderr, "no timer control\n");
        return 1;
    }
    std::printf("timer control open, %d s: %.3f %% of one core\n", seconds, Measure(seconds));

    // Twenty entries twelve hours away: none comes during the measurement.
    const int far = (QTime::currentTime().hour() + 12) % 24;
    for (int k = 0; k < MaxPowerEntries; ++k) {
        Pick(timer, QStringLiteral("On"), far, k);
        Pick(timer, QStringLiteral("Off"), (far + 1) % 24, k);
    }
    QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnStart")), Qt::LeftButton);
    std::printf("twenty entries running (%d armed), %d s: %.3f %% of one core\n",
                timer->Timer().Armed(PowerRow::On) + timer->Timer().Armed(PowerRow::Off), seconds,
                Measure(seconds));

    // One entry for the next minute.
    QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnStop")), Qt::LeftButton);
    QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnOnRemoveAll")),
                      Qt::LeftButton);
    const QTime next = QTime::currentTime().addSecs(60);
    Pick(timer, QStringLiteral("On"), next.hour(), next.minute());
    QTest::mouseClick(timer->findChild<QPushButton*>(QStringLiteral("btnStart")), Qt::LeftButton);
    const bool fired = RunLoop(75000, [&] { return firstPowerOn.isValid(); });
    if (!fired) {
        std::printf("the entry for %02d:%02d did not fire\n", next.hour(), next.minute());
        return 1;
    }
    const QTime boundary(next.hour(), next.minute());
    std::printf("entry %02d:%02d reached the wall %d ms after the minute began\n", next.hour(),
                next.minute(), int(boundary.msecsTo(firstPowerOn)));
    // The schedule stays in the store for the next run; this one is private.
    return 0;
}
