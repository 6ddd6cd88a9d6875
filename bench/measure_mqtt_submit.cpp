// From a command published to the broker to the wall's Submit, through a
// real mosquitto on loopback and the bridge: median and worst over a run.
// The wall is the tests' fake, so the figure is the broker and the bridge
// alone; the frame's own way to the wall comes on top.
#include "FakeWall.h"
#include "MqttTestKit.h"
#include "service/mqtt/MqttBridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace novu::service;
using namespace novu::service::testing;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100;
    const int gapMs = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string dir = MakeTempDir("bench");
    // NOVU_BROKER_NODELAY=1: the broker sends without Nagle's delay too.
    MosquittoBroker broker(dir, std::getenv("NOVU_BROKER_NODELAY") ? "set_tcp_nodelay true\n" : "");
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    FakeWall wall("lobby", 4, 3);
    FakeDirectory directory;
    directory.walls = {&wall};
    const auto parsed = mqtt::ParseMqttSettings(
        "host=127.0.0.1\nport=" + std::to_string(broker.Port()) + "\nclient_id=novud-bench\n");
    mqtt::MqttBridge bridge(directory, parsed.settings, [](const std::string&) {});
    if (!bridge.Start() || !SpinUntil([&] { return bridge.Connected(); })) {
        std::fprintf(stderr, "the bridge did not connect\n");
        return 1;
    }
    MqttProbe sender(broker.Port(), "bench-sender");
    sender.Subscribe("novu/lobby/result");

    std::vector<double> ms;
    QEventLoop loop;
    Clock::time_point submitted;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(10000);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    wall.onSubmit = [&](const WallCommand&) {
        submitted = Clock::now();
        loop.quit();
    };
    for (int i = 0; i < count; ++i) {
        const std::string payload = std::string(R"({"power":")") + (i % 2 ? "off" : "on") +
                                    R"(","id":"b)" + std::to_string(i) + "\"}";
        const auto sent = Clock::now();
        sender.Publish("novu/lobby/set/power", payload, std::nullopt, {}, false);
        giveUp.start(); // a lost one ends the run
        loop.exec();
        giveUp.stop();
        if (static_cast<int>(wall.commands.size()) != i + 1) {
            std::fprintf(stderr, "command %d never reached the wall\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(submitted - sent).count());
        // Let the command end and its result go out before the next one.
        SpinUntil([&] { return static_cast<int>(sender.Messages().size()) == i + 1; });
        // A gap lets every TCP ACK out, as between the commands of a site.
        if (gapMs > 0)
            QThread::msleep(static_cast<unsigned long>(gapMs));
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    std::printf("publish -> Submit over %d commands, %d ms apart, broker %s: median %.3f ms, "
                "worst %.3f ms, best %.3f ms\n",
                count, gapMs, std::getenv("NOVU_BROKER_NODELAY") ? "without Nagle" : "as installed",
                sorted[sorted.size() / 2], sorted.back(), sorted.front());
    bridge.Stop();
    broker.Stop(SIGTERM);
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
