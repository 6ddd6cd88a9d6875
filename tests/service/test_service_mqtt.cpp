// novud on a real mosquitto on loopback: the [mqtt] section of its settings
// joins it to the broker, a published "on" switches the simulated wall, and
// the last will says the service went when it is killed.
#include <QtTest>

#include <fstream>

#include "MqttTestKit.h"
#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;
using namespace novu::service::testing;

class ServiceMqtt : public QObject {
    Q_OBJECT
  private slots:
    void aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes();
    void aFullQueueIsRefusedAndAReloadEndsWhatRuns();
};

void ServiceMqtt::aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes() {
    MosquittoBroker broker(MakeTempDir("novud-mqtt"));
    QVERIFY(broker.Start());
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    const QString config =
        QDir::tempPath() + "/novud-mqtt-" + QString::number(QCoreApplication::applicationPid());
    std::ofstream(config.toStdString())
        << "[mqtt]\nhost=127.0.0.1\nport=" << broker.Port() << "\nclient_id=novud-test\n";
    ServiceProcess service(QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\n"
                                          "frame-port = 127.0.0.1:0\n")
                               .arg(sim.Port()),
                           {QStringLiteral("--config"), config});
    QVERIFY(service.WaitFor("link: connected"));

    MqttProbe probe(broker.Port(), "probe");
    QVERIFY(SpinUntil([&] { return probe.Connected(); }));
    QVERIFY(probe.Subscribe("novu/lobby/#"));
    QVERIFY2(SpinUntil([&] { return probe.Last("novu/lobby/online") == "true"; }),
             qPrintable(service.Log()));
    QVERIFY(probe.Publish("novu/lobby/set/power", "on"));
    QVERIFY(QTest::qWaitFor([&] { return sim.UnitsWith(": power on").size() == 4; }, EventBoundMs));
    QVERIFY(SpinUntil([&] { return probe.Last("novu/lobby/unit/4/power") == "on"; }));

    service.Process().kill();
    QVERIFY(service.Process().waitForFinished(EventBoundMs));
    QVERIFY(SpinUntil([&] { return probe.Last("novu/lobby/online") == "false"; }));
    QFile::remove(config);
}

void ServiceMqtt::aFullQueueIsRefusedAndAReloadEndsWhatRuns() {
    MosquittoBroker broker(MakeTempDir("novud-mqtt"));
    QVERIFY(broker.Start());
    // Every unit silent: each command takes many seconds, the rest wait.
    WallSim sim({"--tcp", "0", "--size", "2x2", "--silent", "1,2,3,4"});
    QVERIFY(sim.Started());
    const QString config =
        QDir::tempPath() + "/novud-mqtt-q-" + QString::number(QCoreApplication::applicationPid());
    std::ofstream(config.toStdString())
        << "[mqtt]\nhost=127.0.0.1\nport=" << broker.Port() << "\nclient_id=novud-test\n";
    const QString walls = QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = 2x2\nretries = 40\n"
                                         "frame-port = 127.0.0.1:0\n")
                              .arg(sim.Port());
    ServiceProcess service(walls, {QStringLiteral("--config"), config});
    QVERIFY(service.WaitFor("link: connected"));
    MqttProbe probe(broker.Port(), "probe");
    QVERIFY(SpinUntil([&] { return probe.Connected(); }));
    QVERIFY(probe.Subscribe("novu/lobby/#"));
    QVERIFY(SpinUntil([&] { return probe.Last("novu/lobby/online") == "true"; }));

    // One runs, 256 wait, and the rest are refused with a result.
    for (int i = 0; i < 260; ++i) {
        QVERIFY(probe.Publish("novu/lobby/set/power", i % 2 == 0 ? "on" : "off"));
    }
    const auto results = [&](const char* text) {
        int n = 0;
        for (const ProbeMessage& m : probe.On("novu/lobby/result")) {
            n += m.payload.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    };
    QVERIFY2(SpinUntil([&] { return results("the wall is busy") == 3; }),
             qPrintable(service.Log()));

    // A changed delay rebuilds the wall: what ran and what waited end, each with a result.
    service.Reload(QString(walls).replace("retries = 40", "retries = 40\ndelay = 60"));
    QVERIFY(service.WaitFor("walls read again"));
    QVERIFY2(SpinUntil([&] { return results("ended: the wall was reloaded") == 257; }),
             qPrintable(QString::number(results("ended: the wall was reloaded"))));
    QFile::remove(config);
}

QTEST_MAIN(ServiceMqtt)
#include "test_service_mqtt.moc"
