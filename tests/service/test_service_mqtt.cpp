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

// Runs broker, wall simulator and service together and watches them through an MQTT probe that
// plays the remote client. The start order is fixed by the ports: the broker's goes into the
// settings file and the simulator's into the wall's section, so both must be up before the service
// starts.
class ServiceMqtt : public QObject {
    Q_OBJECT
  private slots:
    void aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes();
};

void ServiceMqtt::aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes() {
    MosquittoBroker broker(MakeTempDir("novud-mqtt"));
    QVERIFY(broker.Start());
    WallSim sim({"--tcp", "0", "--size", "2x2"});
    QVERIFY(sim.Started());
    // The process id in the name keeps test runs at the same time from sharing a settings file.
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
    // This waits for online to read true, since a command published before the service has joined
    // could be lost.
    QVERIFY(probe.Publish("novu/lobby/set/power", "on"));
    // A 2x2 wall has four units, so four matching lines mean that the command reached the whole
    // wall.
    QVERIFY(QTest::qWaitFor([&] { return sim.UnitsWith(": power on").size() == 4; }, EventBoundMs));
    QVERIFY(SpinUntil([&] { return probe.Last("novu/lobby/unit/4/power") == "on"; }));

    // On Unix kill() sends SIGKILL, which leaves the service no chance to publish a farewell. The
    // "false" awaited below therefore has to come from the broker.
    service.Process().kill();
    QVERIFY(service.Process().waitForFinished(EventBoundMs));
    QVERIFY(SpinUntil([&] { return probe.Last("novu/lobby/online") == "false"; }));
    QFile::remove(config);
}

QTEST_MAIN(ServiceMqtt)
#include "test_service_mqtt.moc"
