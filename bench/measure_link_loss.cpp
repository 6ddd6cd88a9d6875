// How soon the console sees the wall go, run by hand (not a test):
//   novu_link_loss_measure [ROUNDS]
// Each round starts the wall simulator on a free loopback port (and on a
// pseudo-terminal), connects, kills the simulator and reports the time from
// the kill to:
//   lan      the status line leaving "connected"
//   command  the controls coming back after ON to every unit of a 4 x 3
//            wall, killed while unit 2 is addressed
//   pty      the status line saying the device hung up
// The kill is SIGKILL and includes reaping the process.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "WallSimProcess.h"
#include "test_main_support.h"

using namespace novu;
using namespace novu::test;

namespace {

// Runs the event loop until done() holds; the milliseconds it took, or -1.
qint64 MsUntil(const std::function<bool()>& done, int maxMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > maxMs) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
    }
    return clock.elapsed();
}

qint64 KillAndWait(WallSim& sim, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    sim.Kill();
    if (MsUntil(done) < 0) {
        return -1;
    }
    return clock.elapsed();
}

bool ConnectLan(Console& c, WallSim& sim, int units) {
    c.Find<QLineEdit>("editX")->setText(QString::number(units == 12 ? 4 : 2));
    c.Find<QLineEdit>("editY")->setText(QString::number(units == 12 ? 3 : 2));
    c.state.IPaddress = "127.0.0.1";
    c.state.LanPort = uint16_t(sim.Where().section(QLatin1Char(':'), 1).toInt());
    c.state.ComPort = 0;
    c.window->OnMenuConnect();
    return MsUntil([&] {
               return sim.UnitsWith(QStringLiteral(": input ")).size() == units &&
                      c.state.ProtocolBusy == 0;
           }) >= 0;
}

qint64 LanRound(const QString& ini) {
    WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                 QStringLiteral("2x2")});
    Console c(ini);
    if (!sim.Started() || !ConnectLan(c, sim, 4)) {
        return -1;
    }
    return KillAndWait(sim, [&] { return c.window->LinkState().phase != LinkPhase::Connected; });
}

qint64 CommandRound(const QString& ini) {
    WallSim sim({QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--size"),
                 QStringLiteral("4x3")});
    Console c(ini);
    if (!sim.Started() || !ConnectLan(c, sim, 12)) {
        return -1;
    }
    c.state.CmndMode = ModeAllUnits;
    c.window->OnBnClickedOn();
    if (MsUntil([&] { return c.state.StepId == 2; }) < 0) {
        return -1;
    }
    return KillAndWait(sim, [&] { return c.state.ProtocolBusy == 0; });
}

qint64 PtyRound(const QString& ini) {
    WallSim sim({QStringLiteral("--pty"), QStringLiteral("--size"), QStringLiteral("2x2")});
    if (!sim.Started()) {
        return -1;
    }
    const QString device = sim.Where();
    {
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Ports/COM1"), device);
    }
    Console c(ini, DeviceProbe(SerialDeviceExists));
    c.Find<QLineEdit>("editX")->setText(QStringLiteral("2"));
    c.Find<QLineEdit>("editY")->setText(QStringLiteral("2"));
    c.state.ComPort = 1;
    c.window->OnMenuConnect();
    if (MsUntil([&] { return sim.UnitsWith(QStringLiteral(": input ")).size() == 4; }) < 0) {
        return -1;
    }
    return KillAndWait(sim, [&] { return c.window->LinkState().phase == LinkPhase::SerialHungUp; });
}

void Report(const char* what, std::vector<qint64> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty() || ms.front() < 0) {
        std::printf("%-8s failed in %zu round(s)\n", what,
                    std::size_t(std::count(ms.begin(), ms.end(), -1)));
        return;
    }
    std::printf("%-8s min %lld ms, median %lld ms, max %lld ms over %zu rounds\n", what,
                static_cast<long long>(ms.front()), static_cast<long long>(ms[ms.size() / 2]),
                static_cast<long long>(ms.back()), ms.size());
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("NOVU.ini"));
    std::vector<qint64> lan, command, pty;
    for (int i = 0; i < rounds; ++i) {
        QFile::remove(ini);
        lan.push_back(LanRound(ini));
        QFile::remove(ini);
        command.push_back(CommandRound(ini));
        QFile::remove(ini);
        pty.push_back(PtyRound(ini));
    }
    Report("lan", lan);
    Report("command", command);
    Report("pty", pty);
    return 0;
}
