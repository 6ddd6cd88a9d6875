// novud on a real mosquitto on loopback: the [mqtt] section of its settings
// joins it to the broker, a published "on" switches the simulated wall, the
// retained state says only what the wall said, and the last will says the
// service went when it is killed.
#include <QtTest>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "MqttTestKit.h"
#include "ServiceProcess.h"
#include "e2e/WallSimProcess.h"

using namespace novu::test;
using namespace novu::service::testing;

namespace {

// A broker, a simulated wall "lobby" and novud between them, with a probe
// that hears everything under novu/lobby/.
class Rig {
  public:
    explicit Rig(const QString& size = QStringLiteral("2x2"), const QString& wallKeys = {})
        : m_broker(MakeTempDir("novud-mqtt")), m_sim({"--tcp", "0", "--size", size}), m_size(size),
          m_wallKeys(wallKeys) {
        m_config = QDir::tempPath() + "/novud-mqtt-" +
                   QString::number(QCoreApplication::applicationPid()) + ".ini";
    }
    ~Rig() { QFile::remove(m_config); }

    bool Start() {
        if (!m_broker.Start() || !m_sim.Started()) {
            return false;
        }
        WriteConfig("client_id=novud-test\n");
        m_probe = std::make_unique<MqttProbe>(m_broker.Port(), "probe");
        return SpinUntil([&] { return m_probe->Connected(); }) &&
               m_probe->Subscribe("novu/lobby/#") && StartService();
    }
    // The [mqtt] section: the broker, and lines of the test's own.
    void WriteConfig(const std::string& lines) {
        std::ofstream(m_config.toStdString())
            << "[mqtt]\nhost=127.0.0.1\nport=" << m_broker.Port() << "\n"
            << lines;
    }
    bool StartService() {
        // One state folder for every run, as a service has.
        m_service = std::make_unique<ServiceProcess>(
            QStringLiteral("[lobby]\nlan = 127.0.0.1:%1\nsize = %2\nframe-port = 127.0.0.1:0\n%3")
                .arg(m_sim.Port())
                .arg(m_size, m_wallKeys),
            QStringList{QStringLiteral("--config"), m_config, QStringLiteral("--token-dir"),
                        m_state.path()});
        return m_service->WaitFor("link: connected") && m_service->WaitFor("lobby: connected to");
    }
    void StopService() { m_service.reset(); }

    MosquittoBroker& Broker() { return m_broker; }
    WallSim& Sim() { return m_sim; }
    ServiceProcess& Service() { return *m_service; }
    MqttProbe& Probe() { return *m_probe; }
    std::optional<std::string> Last(const std::string& rest) const {
        return m_probe->Last("novu/lobby/" + rest);
    }
    // Waits for the topic to say payload (the last thing heard on it).
    bool Says(const std::string& rest, const std::string& payload) {
        return SpinUntil([&] { return Last(rest) == payload; });
    }
    bool Publish(const std::string& rest, const std::string& payload) {
        return m_probe->Publish("novu/lobby/" + rest, payload);
    }
    std::vector<nlohmann::json> Results() const {
        std::vector<nlohmann::json> out;
        for (const ProbeMessage& m : m_probe->On("novu/lobby/result")) {
            out.push_back(nlohmann::json::parse(m.payload));
        }
        return out;
    }

  private:
    MosquittoBroker m_broker;
    WallSim m_sim;
    QString m_size;
    QString m_wallKeys;
    QString m_config;
    QTemporaryDir m_state;
    std::unique_ptr<MqttProbe> m_probe;
    std::unique_ptr<ServiceProcess> m_service;
};

int RunCli(const QStringList& args) {
    QProcess cli;
    cli.start(QStringLiteral(NOVU_CLI_PATH), args);
    cli.waitForFinished(EventBoundMs);
    return cli.exitCode();
}

} // namespace

class ServiceMqtt : public QObject {
    Q_OBJECT
  private slots:
    void aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes();
    void theWallIsOnOnlyOnceItsLastUnitSaidSo();
    void aBroadcastIsReadBack();
    void whatUnitsSaidGoesWithTheLinkAndWithTheService();
    void readsAskedForAndOnTheWallsSchedule();
    void discoveredNamesOutliveTheClientId();
    void aFullDesignOfOneUnitGroupsReachesEveryUnit();
    void aFullQueueIsRefusedAndAReloadEndsWhatRuns();
};

void ServiceMqtt::aPublishedOnSwitchesTheWallAndTheWillSaysWhenTheServiceGoes() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY2(rig.Says("online", "true"), qPrintable(rig.Service().Log()));
    QVERIFY(rig.Publish("set/power", "on"));
    QVERIFY(QTest::qWaitFor([&] { return rig.Sim().UnitsWith(": power on").size() == 4; },
                            EventBoundMs));
    QVERIFY(rig.Says("unit/4/power", "on"));

    rig.Service().Process().kill();
    QVERIFY(rig.Service().Process().waitForFinished(EventBoundMs));
    QVERIFY(rig.Says("online", "false"));
}

void ServiceMqtt::theWallIsOnOnlyOnceItsLastUnitSaidSo() {
    Rig rig(QStringLiteral("3x1"));
    QVERIFY(rig.Start());
    QVERIFY(rig.Says("power", "unknown"));
    QVERIFY(rig.Publish("set/power", "on"));
    QVERIFY(SpinUntil([&] { return !rig.Results().empty(); }));
    QVERIFY(rig.Says("power", "on"));
    // In the order the broker passed them on: no "on" for the wall before
    // the last unit's own "on".
    const auto heard = rig.Probe().Messages();
    std::size_t firstOn = heard.size();
    std::size_t lastUnitOn = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].topic == "novu/lobby/power" && heard[i].payload == "on" &&
            firstOn == heard.size()) {
            firstOn = i;
        }
        if (heard[i].topic.starts_with("novu/lobby/unit/") && heard[i].topic.ends_with("/power") &&
            heard[i].payload == "on") {
            lastUnitOn = i;
        }
    }
    QVERIFY(lastUnitOn > 0);
    QVERIFY2(firstOn > lastUnitOn, "the wall said on before its last unit did");
    for (const char* unit : {"1", "2", "3"}) {
        QCOMPARE(*rig.Last(std::string("unit/") + unit + "/power"), std::string("on"));
    }
}

void ServiceMqtt::aBroadcastIsReadBack() {
    Rig rig;
    QVERIFY(rig.Start());
    // From unknown, a broadcast on: nobody answers it, the read-back tells.
    QVERIFY(rig.Publish("set/power", R"({"power":"on","units":"broadcast"})"));
    QVERIFY2(rig.Says("power", "on"), qPrintable(rig.Service().Log()));
    QVERIFY(rig.Publish("set/power", R"({"power":"off","units":"broadcast"})"));
    QVERIFY(rig.Says("power", "off"));
    for (const char* unit : {"1", "2", "3", "4"}) {
        QCOMPARE(*rig.Last(std::string("unit/") + unit + "/power"), std::string("off"));
    }
    // A command that comes during the read-back runs at its turn.
    QVERIFY(rig.Publish("set/power", R"({"power":"on","units":"broadcast"})"));
    QVERIFY(rig.Publish("set/input", R"({"input":"pc","units":[3]})"));
    QVERIFY(rig.Says("unit/3/input", "pc"));
    QVERIFY(rig.Says("power", "on"));
}

void ServiceMqtt::whatUnitsSaidGoesWithTheLinkAndWithTheService() {
    Rig rig;
    QVERIFY(rig.Start());
    QVERIFY(rig.Publish("set/power", "on"));
    QVERIFY(rig.Says("unit/1/power", "on"));
    QVERIFY(rig.Says("power", "on"));

    // A new run of the service has heard nothing yet: the broker's retained
    // "on" from the last run is replaced.
    rig.StopService();
    QVERIFY(rig.Says("online", "false"));
    QVERIFY(rig.StartService());
    QVERIFY(rig.Says("unit/1/power", "unknown"));
    QVERIFY(rig.Says("power", "unknown"));

    QVERIFY(rig.Publish("set/power", "on"));
    QVERIFY(rig.Says("power", "on"));
    rig.Sim().Kill();
    QVERIFY(rig.Says("link", "lost"));
    QVERIFY(rig.Says("unit/1/power", "unknown"));
    QVERIFY(rig.Says("power", "unknown"));
}

void ServiceMqtt::readsAskedForAndOnTheWallsSchedule() {
    Rig rig(QStringLiteral("2x1"), QStringLiteral("poll = 10s\n"));
    QVERIFY(rig.Start());
    // The schedule reads the wall when the link comes up (the simulator's
    // units start on)...
    QVERIFY2(rig.Says("power", "on"), qPrintable(rig.Service().Log()));
    // ...and again later: a change made behind the service's back shows.
    const int port = rig.Service().FramePort("lobby");
    QCOMPARE(RunCli({"--lan", QStringLiteral("127.0.0.1:%1").arg(port), "--size", "2x1", "--all",
                     "power", "off"}),
             0);
    QVERIFY(rig.Says("power", "off"));

    QVERIFY(rig.Publish("get/temperature", R"({"units":[2],"id":"t"})"));
    QVERIFY(SpinUntil([&] { return !rig.Results().empty(); }));
    const nlohmann::json result = rig.Results().back();
    QCOMPARE(result["command"], "temperature");
    QCOMPARE(result["answered"], nlohmann::json::array({2}));
    QVERIFY2(result["answers"].contains("2"), result.dump().c_str());
    QVERIFY(rig.Last("unit/2/temperature").has_value());
    QVERIFY(!rig.Last("unit/2/temperature")->empty());
}

void ServiceMqtt::discoveredNamesOutliveTheClientId() {
    Rig rig(QStringLiteral("1x1"));
    QVERIFY(rig.Start());
    QVERIFY(rig.Probe().Subscribe("homeassistant/#"));
    const auto switchConfig = [&]() -> std::optional<nlohmann::json> {
        for (const ProbeMessage& m : rig.Probe().Messages()) {
            if (m.topic.starts_with("homeassistant/switch/") && !m.payload.empty()) {
                return nlohmann::json::parse(m.payload);
            }
        }
        return std::nullopt;
    };
    QVERIFY(!switchConfig()); // off unless asked for
    rig.StopService();
    rig.WriteConfig("client_id=novud-first\ndiscovery=true\n");
    QVERIFY(rig.StartService());
    QVERIFY(SpinUntil([&] { return switchConfig().has_value(); }));
    const std::string id = (*switchConfig())["unique_id"];
    QVERIFY2(id.find("novud-first") == std::string::npos, id.c_str());
    QVERIFY(id.ends_with("_lobby_power"));

    // Another client ID, the same device.
    rig.StopService();
    rig.WriteConfig("client_id=novud-second\ndiscovery=true\n");
    const std::size_t before = rig.Probe().Messages().size();
    QVERIFY(rig.StartService());
    QVERIFY(rig.Probe().Subscribe("homeassistant/#")); // the retained copies again
    QVERIFY(SpinUntil([&] {
        const auto all = rig.Probe().Messages();
        for (std::size_t i = before; i < all.size(); ++i) {
            if (all[i].topic.starts_with("homeassistant/switch/")) {
                return true;
            }
        }
        return false;
    }));
    for (const ProbeMessage& m : rig.Probe().Messages()) {
        if (m.topic.starts_with("homeassistant/switch/")) {
            QCOMPARE(nlohmann::json::parse(m.payload)["unique_id"].get<std::string>(), id);
        }
    }
}

// A 10 x 10 wall, each unit a group of its own on another input than the
// rest of the wall: every unit is laid out and answers, none is silent.
void ServiceMqtt::aFullDesignOfOneUnitGroupsReachesEveryUnit() {
    Rig rig(QStringLiteral("10x10"));
    QVERIFY(rig.Start());
    nlohmann::json design;
    design["id"] = "full";
    design["input"] = "dvi";
    for (int unit = 1; unit <= 100; ++unit) {
        design["groups"].push_back({{"first", unit}, {"last", unit}, {"input", "pc"}});
    }
    QVERIFY(rig.Publish("set/design", design.dump()));
    QVERIFY(SpinUntil([&] { return !rig.Results().empty(); }, 300000));
    const nlohmann::json result = rig.Results().back();
    QVERIFY2(result["ok"] == true, result.dump().c_str());
    QCOMPARE(result["answered"].size(), std::size_t(100));
    QVERIFY(result["silent"].empty());
    const QList<int> laidOut = rig.Sim().UnitsWith(QStringLiteral(": input PC, layout 1x1"));
    for (int unit = 1; unit <= 100; ++unit) {
        QVERIFY2(laidOut.contains(unit), qPrintable(QString::number(unit)));
    }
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
