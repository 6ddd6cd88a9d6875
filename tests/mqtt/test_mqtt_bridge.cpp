// The bridge against a real mosquitto on loopback, with a fake wall.
#include "FakeWall.h"
#include "MqttTestKit.h"
#include "service/mqtt/MqttBridge.h"

#include <QCoreApplication>

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

using namespace novu::service;
using namespace novu::service::mqtt;
using namespace novu::service::testing;

namespace {

class MqttBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = MakeTempDir("bridge");
        ASSERT_FALSE(m_dir.empty());
        m_broker = std::make_unique<MosquittoBroker>(m_dir, BrokerConfig());
        ASSERT_TRUE(m_broker->Start()) << m_broker->Log();
        m_wall = std::make_unique<FakeWall>("lobby", 2, 2);
        m_directory.walls = {m_wall.get()};
    }
    void TearDown() override {
        m_bridge.reset();
        m_probe.reset();
        m_broker.reset();
        if (!m_dir.empty())
            RunProgram("rm", {"-rf", m_dir});
    }
    virtual std::string BrokerConfig() { return {}; }
    virtual int ProbePort() const { return m_broker->Port(); }

    std::string Settings(const std::string& extra = {}) const {
        return "host=127.0.0.1\nport=" + std::to_string(m_broker->Port()) +
               "\nclient_id=novud-test\nreconnect_min=1\nreconnect_max=2\n" + extra;
    }
    void StartBridge(const std::string& extra = {}) {
        const auto parsed = ParseMqttSettings(Settings(extra));
        ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
        m_bridge = std::make_unique<MqttBridge>(
            m_directory, parsed.settings, [this](const std::string& l) { m_log.push_back(l); });
        ASSERT_TRUE(m_bridge->Start());
        ASSERT_TRUE(SpinUntil([&] { return m_bridge->Connected(); })) << Log();
    }
    MqttProbe& Probe(const std::string& filter = "#") {
        if (!m_probe) {
            m_probe = std::make_unique<MqttProbe>(ProbePort(), "probe");
            EXPECT_TRUE(m_probe->Connected());
            EXPECT_TRUE(m_probe->Subscribe(filter));
        }
        return *m_probe;
    }
    std::string Log() const {
        std::string all;
        for (const std::string& l : m_log)
            all += l + "\n";
        return all;
    }
    // The results heard so far, by their id field.
    std::vector<nlohmann::json> Results(const std::string& topic = "novu/lobby/result") {
        std::vector<nlohmann::json> out;
        for (const ProbeMessage& m : Probe().On(topic))
            out.push_back(nlohmann::json::parse(m.payload));
        return out;
    }
    int CountCommandsTagged(const std::string& tag) const {
        int n = 0;
        for (const WallCommand& c : m_wall->commands)
            n += c.tag == tag;
        return n;
    }

    std::string m_dir;
    std::unique_ptr<MosquittoBroker> m_broker;
    std::unique_ptr<FakeWall> m_wall;
    FakeDirectory m_directory;
    std::unique_ptr<MqttBridge> m_bridge;
    std::unique_ptr<MqttProbe> m_probe;
    std::vector<std::string> m_log;
};

TEST_F(MqttBridgeTest, PublishedOnSwitchesTheWallAndTheRetainedStateFollows) {
    StartBridge();
    Probe();
    ASSERT_EQ(
        RunProgram("mosquitto_pub", {"-h", "127.0.0.1", "-p", std::to_string(m_broker->Port()),
                                     "-q", "1", "-t", "novu/lobby/set/power", "-m", "on"}),
        0);
    ASSERT_TRUE(SpinUntil([&] { return !Results().empty(); }));
    ASSERT_EQ(m_wall->commands.size(), 1u);
    EXPECT_EQ(m_wall->commands[0].kind, WallCommand::Kind::Power);
    EXPECT_TRUE(m_wall->commands[0].on);
    EXPECT_EQ(m_wall->commands[0].targets.kind, Targets::Kind::All);
    EXPECT_EQ(Results()[0]["ok"], true);
    EXPECT_EQ(Results()[0]["answered"], nlohmann::json::array({1, 2, 3, 4}));

    // A newcomer hears the state from the broker's retained copies.
    MqttProbe late(m_broker->Port(), "late");
    ASSERT_TRUE(late.Subscribe("novu/lobby/#"));
    const std::map<std::string, std::string> expected = {
        {"novu/lobby/online", "true"},     {"novu/lobby/link", "connected"},
        {"novu/lobby/power", "on"},        {"novu/lobby/unit/1/power", "on"},
        {"novu/lobby/unit/4/power", "on"}, {"novu/lobby/unit/4/silent", "false"},
    };
    ASSERT_TRUE(SpinUntil([&] {
        for (const auto& [topic, payload] : expected) {
            if (late.Last(topic) != payload)
                return false;
        }
        return true;
    }));
    for (const auto& [topic, payload] : expected)
        EXPECT_TRUE(late.On(topic).back().retain) << topic;

    m_wall->SetLink(WallLink::Lost);
    EXPECT_TRUE(SpinUntil([&] { return late.Last("novu/lobby/link") == "lost"; }));
    // Discovery is off unless asked for.
    for (const ProbeMessage& m : Probe().Messages())
        EXPECT_NE(m.topic.rfind("homeassistant/", 0), 0u) << m.topic;
}

TEST_F(MqttBridgeTest, CorrelationDataAndResponseTopicComeBack) {
    StartBridge();
    const std::string correlation("r\0\x01z", 4); // binary, as MQTT 5 allows
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", R"({"power":"off","units":[1,3]})",
                                correlation, "client/7/replies"));
    ASSERT_TRUE(
        SpinUntil([&] { return !Probe().On("client/7/replies").empty() && !Results().empty(); }));
    ASSERT_EQ(m_wall->commands.size(), 1u);
    EXPECT_FALSE(m_wall->commands[0].on);
    EXPECT_EQ(m_wall->commands[0].targets.units, (std::vector<int>{1, 3}));
    EXPECT_EQ(m_wall->commands[0].tag, correlation);
    EXPECT_EQ(Probe().On("client/7/replies")[0].correlation, correlation);
    EXPECT_EQ(Probe().On("novu/lobby/result")[0].correlation, correlation);

    // Without MQTT 5 properties, the id field pairs request and result.
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/input", R"({"input":"pc","id":"q1"})"));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 2; }));
    EXPECT_EQ(Results()[1]["id"], "q1");
    EXPECT_EQ(Results()[1]["command"], "input");
    EXPECT_EQ(m_wall->commands[1].input, Input::Pc);
    EXPECT_TRUE(SpinUntil([&] { return Probe().Last("novu/lobby/unit/2/input") == "pc"; }));
}

TEST_F(MqttBridgeTest, MalformedPayloadsAreAnsweredAndSendNothing) {
    StartBridge();
    struct Case {
        const char* verb;
        std::string payload;
        const char* error;
    } cases[] = {
        {"power", "maybe", "expected \"on\", \"off\" or a JSON object"},
        {"power", "{\"power\":", "not JSON"},
        {"power", std::string("\xff\x00\x01", 3), "power: expected"},
        {"power", R"({"power":"on","units":[0]})", "units: 0 is not a unit ID"},
        {"input", "hdmi", "input: expected"},
        {"design", "{}", "groups: missing"},
        {"reboot", "now", "unknown command \"reboot\""},
    };
    int n = 0;
    for (const Case& c : cases)
        ASSERT_TRUE(Probe().Publish(std::string("novu/lobby/set/") + c.verb, c.payload,
                                    "case" + std::to_string(n++)));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == std::size(cases); }));
    const auto heard = Probe().On("novu/lobby/result");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ProbeMessage* m = nullptr;
        for (const ProbeMessage& h : heard) {
            if (h.correlation == "case" + std::to_string(i))
                m = &h;
        }
        ASSERT_NE(m, nullptr) << i;
        const auto j = nlohmann::json::parse(m->payload);
        EXPECT_EQ(j["ok"], false);
        EXPECT_NE(j["error"].get<std::string>().find(cases[i].error), std::string::npos)
            << cases[i].payload << " -> " << j["error"];
    }
    EXPECT_TRUE(m_wall->commands.empty());
}

TEST_F(MqttBridgeTest, ARepeatedIdRunsOnceAndIsAnsweredAgain) {
    StartBridge();
    const std::string payload = R"({"power":"on","units":[2],"id":"same"})";
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", payload));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 1; }));
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", payload));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 2; }));
    EXPECT_EQ(m_wall->commands.size(), 1u);
    EXPECT_EQ(Results()[1], Results()[0]);
}

TEST_F(MqttBridgeTest, ABrokerRestartLosesNoCommandAndRunsNoneTwice) {
    StartBridge();
    auto send = [&](MqttProbe& p, const std::string& id) {
        return p.Publish("novu/lobby/set/power", R"({"power":"on","id":")" + id + "\"}");
    };
    {
        MqttProbe sender(m_broker->Port(), "sender");
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(send(sender, "before" + std::to_string(i)));
    }
    ASSERT_TRUE(SpinUntil([&] { return m_wall->commands.size() == 5; }));

    const int port = m_broker->Port();
    m_broker->Stop(SIGTERM); // it saves the bridge's session on the way out
    ASSERT_TRUE(SpinUntil([&] { return !m_bridge->Connected(); }));
    ASSERT_TRUE(m_broker->Start(port)) << m_broker->Log();
    {
        // Sent while the bridge is still away: the broker queues them in
        // the bridge's session.
        MqttProbe sender(port, "sender");
        ASSERT_TRUE(sender.Connected());
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(send(sender, "while" + std::to_string(i)));
    }
    ASSERT_TRUE(SpinUntil([&] { return m_wall->commands.size() >= 10; })) << Log();
    {
        // Whatever the broker redelivers comes before a later message on
        // the same subscription, so once this one is in, all are.
        MqttProbe sender(port, "sender");
        ASSERT_TRUE(send(sender, "last"));
    }
    ASSERT_TRUE(SpinUntil([&] { return CountCommandsTagged("last") > 0; }));
    for (const char* phase : {"before", "while"}) {
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(CountCommandsTagged(phase + std::to_string(i)), 1) << phase << i;
    }
    EXPECT_EQ(m_wall->commands.size(), 11u);
    EXPECT_NE(Log().find("(session kept)"), std::string::npos) << Log();
}

TEST_F(MqttBridgeTest, StoppingSaysOfflineThroughTheWill) {
    StartBridge();
    ASSERT_TRUE(SpinUntil([&] { return Probe().Last("novu/lobby/online") == "true"; }));
    m_bridge->Stop();
    EXPECT_TRUE(SpinUntil([&] { return Probe().Last("novu/lobby/online") == "false"; }));
    // and nothing listens to the walls any longer once it is gone
    m_bridge.reset();
    EXPECT_EQ(m_wall->Listeners(), 0u);
}

TEST_F(MqttBridgeTest, KilledServiceTurnsEveryWallOffline) {
    Probe("novu/+/online");
    const std::string settings = m_dir + "/mqtt.ini";
    std::ofstream(settings) << "[mqtt]\n" << Settings();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(NOVU_BRIDGE_HOST_PATH, "novu_mqtt_bridge_host", settings.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(SpinUntil([&] {
        return Probe().Last("novu/lobby/online") == "true" &&
               Probe().Last("novu/hall/online") == "true";
    }));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(SpinUntil([&] {
        return Probe().Last("novu/lobby/online") == "false" &&
               Probe().Last("novu/hall/online") == "false";
    }));
}

TEST_F(MqttBridgeTest, DiscoveryAnnouncesASwitchAndTemperatureSensors) {
    m_wall->SetTemperature(2, 41);
    StartBridge("discovery=true\n");
    Probe();
    MqttProbe late(m_broker->Port(), "late");
    ASSERT_TRUE(late.Subscribe("homeassistant/#"));
    ASSERT_TRUE(late.Subscribe("novu/lobby/unit/2/temperature"));
    const std::string sensor4 = "homeassistant/sensor/novud-test_lobby/unit_4_temperature/config";
    ASSERT_TRUE(SpinUntil([&] {
        return late.Last(sensor4) && late.Last("novu/lobby/unit/2/temperature") == "41" &&
               late.Last("homeassistant/switch/novud-test_lobby/power/config");
    }));
    const auto sw =
        nlohmann::json::parse(*late.Last("homeassistant/switch/novud-test_lobby/power/config"));
    EXPECT_EQ(sw["command_topic"], "novu/lobby/set/power");
    EXPECT_TRUE(late.On(sensor4).back().retain);
}

TEST_F(MqttBridgeTest, AReloadedWallFileAddsAndRemovesWalls) {
    StartBridge();
    Probe("novu/+/online");
    FakeWall hall("hall", 1, 1);
    m_directory.walls = {&hall};
    m_bridge->ReloadWalls(); // lobby is still alive here, as the service promises
    ASSERT_TRUE(SpinUntil([&] {
        return m_bridge->Connected() && Probe().Last("novu/hall/online") == "true" &&
               Probe().Last("novu/lobby/online") == "false";
    }));
    EXPECT_EQ(m_wall->Listeners(), 0u);
    ASSERT_TRUE(Probe().Publish("novu/hall/set/input", "video"));
    ASSERT_TRUE(SpinUntil([&] { return !hall.commands.empty(); }));
    EXPECT_EQ(hall.commands[0].input, Input::Video);
    m_bridge.reset(); // before hall goes
}

class MqttAuthTest : public MqttBridgeTest {
  protected:
    std::string BrokerConfig() override {
        const std::string users = m_dir + "/users";
        std::ofstream(users) << "wall:open sesame\n";
        // Hashes the plain file in place: the password never goes on a command line.
        EXPECT_EQ(RunProgram("mosquitto_passwd", {"-U", users}), 0);
        return "password_file " + users + "\nallow_anonymous false\n";
    }
    std::string PasswordFile(const std::string& password) {
        const std::string path = m_dir + "/bridge-password";
        std::ofstream(path) << password << "\n";
        chmod(path.c_str(), 0600);
        return path;
    }
};

TEST_F(MqttAuthTest, TheRightPasswordFromItsFileLogsIn) {
    StartBridge("user=wall\npassword_file=" + PasswordFile("open sesame") + "\n");
    MqttProbe probe(m_broker->Port(), "probe", "wall", "open sesame");
    ASSERT_TRUE(probe.Subscribe("novu/lobby/online"));
    EXPECT_TRUE(SpinUntil([&] { return probe.Last("novu/lobby/online") == "true"; }));
    EXPECT_EQ(Log().find("open sesame"), std::string::npos);
}

TEST_F(MqttAuthTest, AWrongPasswordIsRefusedAndNeverLogged) {
    const auto parsed = ParseMqttSettings(
        Settings("user=wall\npassword_file=" + PasswordFile("not the one") + "\n"));
    ASSERT_TRUE(parsed.errors.empty());
    m_bridge = std::make_unique<MqttBridge>(m_directory, parsed.settings,
                                            [this](const std::string& l) { m_log.push_back(l); });
    ASSERT_TRUE(m_bridge->Start());
    ASSERT_TRUE(SpinUntil([&] { return Log().find("refused") != std::string::npos; })) << Log();
    EXPECT_FALSE(m_bridge->Connected());
    EXPECT_NE(Log().find("Not authorized"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("not the one"), std::string::npos) << Log();
}

// A broker that speaks TLS only and wants a client certificate, with a
// plain second listener for the probe. Certificates are made per run.
class MqttTlsTest : public MqttBridgeTest {
  protected:
    std::string BrokerConfig() override {
        auto ssl = [](std::vector<std::string> args) { return RunProgram("openssl", args); };
        const std::string d = m_dir + "/";
        std::ofstream(d + "san.ext") << "subjectAltName=IP:127.0.0.1\n";
        EXPECT_EQ(ssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key",
                       "-out", d + "ca.pem", "-days", "2", "-subj", "/CN=novu test ca"}),
                  0);
        for (const char* who : {"server", "client"}) {
            const std::string w = d + who;
            EXPECT_EQ(ssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", w + ".key", "-out",
                           w + ".csr", "-subj", std::string("/CN=novu test ") + who}),
                      0);
            EXPECT_EQ(ssl({"x509", "-req", "-in", w + ".csr", "-CA", d + "ca.pem", "-CAkey",
                           d + "ca.key", "-CAcreateserial", "-out", w + ".pem", "-days", "2",
                           "-extfile", d + "san.ext"}),
                      0);
        }
        m_plainPort = FreeLoopbackPort();
        return "cafile " + d + "ca.pem\ncertfile " + d + "server.pem\nkeyfile " + d +
               "server.key\nrequire_certificate true\n" + "listener " +
               std::to_string(m_plainPort) + " 127.0.0.1\nallow_anonymous true\n";
    }
    int ProbePort() const override { return m_plainPort; }
    std::string Tls(bool withClientCertificate) const {
        const std::string d = m_dir + "/";
        std::string s = "ca_file=" + d + "ca.pem\n";
        if (withClientCertificate)
            s += "cert_file=" + d + "client.pem\nkey_file=" + d + "client.key\n";
        return s;
    }
    int m_plainPort = 0;
};

TEST_F(MqttTlsTest, AClientCertificateLogsInAndCommandsFlow) {
    StartBridge(Tls(true));
    ASSERT_TRUE(SpinUntil([&] { return Probe().Last("novu/lobby/online") == "true"; }));
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", "off"));
    ASSERT_TRUE(SpinUntil([&] { return !Results().empty(); }));
    ASSERT_EQ(m_wall->commands.size(), 1u);
    EXPECT_FALSE(m_wall->commands[0].on);
}

TEST_F(MqttTlsTest, WithoutTheCertificateTheBrokerRefuses) {
    const auto parsed = ParseMqttSettings(Settings(Tls(false)));
    ASSERT_TRUE(parsed.errors.empty());
    m_bridge = std::make_unique<MqttBridge>(m_directory, parsed.settings,
                                            [this](const std::string& l) { m_log.push_back(l); });
    ASSERT_TRUE(m_bridge->Start());
    ASSERT_TRUE(SpinUntil([&] { return Log().find("trying again") != std::string::npos; }))
        << Log();
    // TLS 1.3 finishes the client's side of the handshake before the broker
    // checks the certificate, so the bridge hears a lost connection, not a
    // refused one (the port is open).
    EXPECT_NE(Log().find("connection was lost"), std::string::npos) << Log();
    EXPECT_FALSE(m_bridge->Connected());
    EXPECT_TRUE(Probe().On("novu/lobby/online").empty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
