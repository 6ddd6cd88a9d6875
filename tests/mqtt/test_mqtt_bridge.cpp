// The bridge against a real mosquitto on loopback, with a fake wall.
#include "FakeWall.h"
#include "MqttTestKit.h"
#include "service/mqtt/MqttBridge.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <sys/socket.h>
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
        // The folder must exist by now, because the BrokerConfig overrides write files into it.
        // SetUp runs after construction, so this virtual call reaches the derived fixture; from a
        // constructor it would get the base version.
        m_broker = std::make_unique<MosquittoBroker>(m_dir, BrokerConfig());
        ASSERT_TRUE(m_broker->Start()) << m_broker->Log();
        m_wall = std::make_unique<FakeWall>("lobby", 2, 2);
        m_directory.walls = {m_wall.get()};
    }
    // The bridge goes first, while the broker and the wall it listens to still exist; m_wall is
    // left to the fixture's own destruction. The folder is removed last, once the broker no longer
    // uses it. GoogleTest calls this after a failed SetUp too, so m_dir may be empty here.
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
    // Made, not started: for brokers the bridge cannot join.
    void MakeBridge(const std::string& extra) {
        auto parsed = ParseMqttSettings(Settings(extra));
        ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
        parsed.settings.serviceId = "svc-1f2e";
        parsed.settings.serviceVersion = "9.8.7";
        m_bridge = std::make_unique<MqttBridge>(
            m_directory, parsed.settings, [this](const std::string& l) { m_log.push_back(l); });
    }
    void StartBridge(const std::string& extra = {}) {
        MakeBridge(extra);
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
    // The bridge's log callback appends here. Members are destroyed in reverse order, so this
    // vector would go before m_bridge; the reset in TearDown ends the callback's use of it first.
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
    // A bare word names no units and so means the whole wall, here units 1 to 4.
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
    // The broker sets the retain flag on copies sent to a new subscription and clears it on live
    // updates to an existing one. This check therefore precedes the link change below, whose live
    // update would become the last link message.
    for (const auto& [topic, payload] : expected)
        EXPECT_TRUE(late.On(topic).back().retain) << topic;

    m_wall->SetLink(WallLink::Lost);
    EXPECT_TRUE(SpinUntil([&] { return late.Last("novu/lobby/link") == "lost"; }));
    // Discovery is off unless asked for.
    for (const ProbeMessage& m : Probe().Messages())
        EXPECT_NE(m.topic.rfind("homeassistant/", 0), 0u) << m.topic;
}

// The bridge's own sockets to the broker, found among the process's open
// descriptors by their peer's port (no probe is connected yet).
TEST_F(MqttBridgeTest, TheBridgesSocketsSendWithoutNagle) {
    StartBridge();
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 ||
            peer.sin_family != AF_INET || ntohs(peer.sin_port) != m_broker->Port())
            continue;
        int nodelay = 0;
        socklen_t size = sizeof nodelay;
        ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
        EXPECT_NE(nodelay, 0) << "fd " << fd;
        ++found;
    }
    EXPECT_EQ(found, 1); // one wall, one connection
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
        {"reboot", "now", "unknown command \"set/reboot\""},
        {"power", R"({"power":true})", "power: expected \"on\" or \"off\""},
        {"power", R"({"power":"off","units":[2],"power":"on"})", "\"power\" is given twice"},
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
        EXPECT_FALSE(j.contains("refusal")) << j;
        EXPECT_NE(j["error"].get<std::string>().find(cases[i].error), std::string::npos)
            << cases[i].payload << " -> " << j["error"];
    }
    EXPECT_TRUE(m_wall->commands.empty());

    // The wall's own refusal comes in the same one field.
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", R"({"power":"on","units":[9]})"));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == std::size(cases) + 1; }));
    const auto refused = Results().back();
    EXPECT_NE(refused["error"].get<std::string>().find("unit 9"), std::string::npos) << refused;
    EXPECT_FALSE(refused.contains("refusal")) << refused;
}

TEST_F(MqttBridgeTest, ARepeatIsTheSameClientKeyTopicAndPayload) {
    StartBridge();
    const std::string on = R"({"power":"on","units":[2],"id":"k"})";
    const std::string off = R"({"power":"off","units":[2],"id":"k"})";
    struct Step {
        const char* client; // empty: a client that does not name itself
        std::optional<std::string> correlation;
        const char* topic;
        std::string payload;
        bool warned;
        int answerOf; // a repeat: the step whose result comes again; -1 runs
    } steps[] = {
        {"a", {}, "power", on, false, -1},
        {"a", {}, "power", on, false, 0},   // a resend: answered, not run
        {"a", {}, "power", off, true, -1},  // the same id for another command
        {"b", {}, "power", off, false, -1}, // another client's id is its own
        {"b", {}, "power", off, false, 3},  // and its resend is a resend
        {"a", "7", "power", "on", false, -1},
        {"b", "7", "power", "on", false, -1},
        {"a", "7", "power", "on", false, 5},
        {"a", "7", "input", "pc", true, -1}, // another topic
        {"", {}, "power", on, false, -1},    // nobody to tell apart: run
        {"", {}, "power", on, false, -1},
    };
    size_t runs = 0;
    size_t n = 0;
    for (const Step& s : steps) {
        PublishOptions o;
        o.clientId = s.client;
        o.correlation = s.correlation;
        ASSERT_TRUE(Probe().Publish(std::string("novu/lobby/set/") + s.topic, s.payload, o));
        ASSERT_TRUE(SpinUntil([&] { return Results().size() == n + 1; })) << n;
        runs += s.answerOf < 0;
        EXPECT_EQ(m_wall->commands.size(), runs) << "step " << n;
        const auto result = Results()[n];
        EXPECT_EQ(result.contains("warning"), s.warned) << "step " << n << ": " << result;
        if (s.answerOf >= 0) {
            EXPECT_EQ(result, Results()[size_t(s.answerOf)]) << "step " << n;
        }
        ++n;
    }
}

TEST_F(MqttBridgeTest, RetainedCommandsAreRefusedAndNeverRun) {
    // Left on the broker before the service starts, as a mistaken client does.
    {
        PublishOptions o;
        o.retain = true;
        MqttProbe early(m_broker->Port(), "early");
        ASSERT_TRUE(early.Publish("novu/lobby/set/power", "on", o));
    }
    Probe();
    for (int start = 0; start < 2; ++start) {
        // Each start hears the retained copy again, and refuses it again.
        StartBridge();
        ASSERT_TRUE(SpinUntil([&] { return Results().size() == size_t(start + 1); })) << Log();
        const auto result = Results()[size_t(start)];
        EXPECT_EQ(result["ok"], false);
        EXPECT_NE(result["error"].get<std::string>().find("retained"), std::string::npos) << result;
        m_bridge.reset();
    }
    StartBridge();
    // Published live with the flag: refused as well, since it stays behind.
    PublishOptions o;
    o.retain = true;
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/input", "pc", o));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 4; })) << Log();
    EXPECT_NE(Results()[3]["error"].get<std::string>().find("retained"), std::string::npos);
    EXPECT_TRUE(m_wall->commands.empty());
    // Clearing the retained copy is no command and gets no answer.
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/input", "", o));
    ASSERT_TRUE(Probe().Publish("novu/lobby/set/power", "off"));
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 5; }));
    EXPECT_EQ(Results()[4]["command"], "power");
    EXPECT_EQ(m_wall->commands.size(), 1u);
}

// Five commands run before the restart, five are sent while the bridge is away and one closes the
// run. The exact counts at the end, 5 + 5 + 1 = 11, catch both a lost command and one run twice.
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

    // The bridge keeps the port it was configured with, so the restarted broker has to take the
    // same one.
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
    // At least ten, not exactly ten: a duplicate could push the count past ten, and an exact wait
    // could then run out instead of showing which id was repeated.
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
    // Online is seen as true first, so the later false is a change caused by Stop and not a
    // leftover.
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
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child reads it.
    std::ofstream(settings) << "[mqtt]\n" << Settings();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(NOVU_BRIDGE_HOST_PATH, "novu_mqtt_bridge_host", settings.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit leaves without running the exit handlers and stream
        // flushes copied from the parent.
        _exit(127);
    }
    ASSERT_TRUE(SpinUntil([&] {
        return Probe().Last("novu/lobby/online") == "true" &&
               Probe().Last("novu/hall/online") == "true";
    }));
    // SIGKILL cannot be caught, so the process has no chance to say goodbye and the broker has to
    // publish the offline state. One MQTT connection carries one will, yet both walls must turn
    // false.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(SpinUntil([&] {
        return Probe().Last("novu/lobby/online") == "false" &&
               Probe().Last("novu/hall/online") == "false";
    }));
}

TEST_F(MqttBridgeTest, OneStateDocumentAndABridgeTopic) {
    m_wall->SetTemperature(2, 41);
    StartBridge();
    MqttProbe late(m_broker->Port(), "late");
    ASSERT_TRUE(late.Subscribe("novu/#"));
    ASSERT_TRUE(
        SpinUntil([&] { return late.Last("novu/lobby/state") && late.Last("novu/bridge"); }));
    auto state = nlohmann::json::parse(*late.Last("novu/lobby/state"));
    EXPECT_TRUE(late.On("novu/lobby/state").back().retain);
    EXPECT_EQ(state["link"], "connected");
    EXPECT_EQ(state["power"], "unknown");
    EXPECT_EQ(state["busy"], false);
    EXPECT_EQ(state["units"]["2"]["temperature"], 41);
    EXPECT_TRUE(state["units"]["1"]["temperature"].is_null());
    const auto bridge = nlohmann::json::parse(*late.Last("novu/bridge"));
    EXPECT_EQ(bridge["version"], "9.8.7");
    EXPECT_EQ(bridge["walls"]["lobby"]["link"], "connected");

    ASSERT_TRUE(late.Publish("novu/lobby/set/power", "on"));
    ASSERT_TRUE(SpinUntil(
        [&] { return nlohmann::json::parse(*late.Last("novu/lobby/state"))["power"] == "on"; }));
    m_wall->SetLink(WallLink::Lost);
    ASSERT_TRUE(SpinUntil([&] {
        return nlohmann::json::parse(*late.Last("novu/bridge"))["walls"]["lobby"]["link"] == "lost";
    }));
    EXPECT_EQ(nlohmann::json::parse(*late.Last("novu/lobby/state"))["link"], "lost");
}

TEST_F(MqttBridgeTest, DiscoveryUnderItsPrefixNamedByTheServiceNotTheClient) {
    StartBridge("discovery=true\ndiscovery_prefix=ha2\n");
    MqttProbe late(m_broker->Port(), "late");
    ASSERT_TRUE(late.Subscribe("ha2/#"));
    ASSERT_TRUE(late.Subscribe("novu/lobby/link"));
    const std::string sw = "ha2/switch/svc-1f2e_lobby/power/config";
    const std::string sensor4 = "ha2/sensor/svc-1f2e_lobby/unit_4_temperature/config";
    ASSERT_TRUE(SpinUntil([&] { return late.Last(sw) && late.Last(sensor4); })) << Log();
    EXPECT_TRUE(late.On(sensor4).back().retain);
    const auto config = nlohmann::json::parse(*late.Last(sw));
    EXPECT_EQ(config["unique_id"].get<std::string>().find("novud-test"), std::string::npos);
    EXPECT_EQ(config["command_topic"], "novu/lobby/set/power");

    // A lost link makes the wall's entities unavailable: the link topic no
    // longer says the availability entry's payload_available.
    const auto linkEntry = config["availability"][1];
    ASSERT_EQ(linkEntry["topic"], "novu/lobby/link");
    m_wall->SetLink(WallLink::Lost);
    ASSERT_TRUE(SpinUntil([&] { return late.Last("novu/lobby/link") == "lost"; }));
    EXPECT_NE(*late.Last("novu/lobby/link"), linkEntry["payload_available"].get<std::string>());

    // Home Assistant back: everything again, though the broker kept it.
    const size_t before = late.On(sw).size();
    ASSERT_TRUE(late.Publish("ha2/status", "online"));
    ASSERT_TRUE(SpinUntil([&] { return late.On(sw).size() > before; }));
    EXPECT_TRUE(SpinUntil([&] { return late.On(sensor4).size() > 1; }));
}

TEST_F(MqttBridgeTest, AReloadedWallFileAddsAndRemovesWalls) {
    StartBridge("discovery=true\n");
    Probe("#");
    const std::string lobbySwitch = "homeassistant/switch/svc-1f2e_lobby/power/config";
    ASSERT_TRUE(SpinUntil([&] { return Probe().Last(lobbySwitch).has_value(); }));
    FakeWall hall("hall", 1, 1);
    m_directory.walls = {&hall};
    m_bridge->ReloadWalls(); // lobby is still alive here, as the service promises
    ASSERT_TRUE(SpinUntil([&] {
        return m_bridge->Connected() && Probe().Last("novu/hall/online") == "true" &&
               Probe().Last("novu/lobby/online") == "false";
    }));
    EXPECT_EQ(m_wall->Listeners(), 0u);
    // The wall that left leaves Home Assistant: its entries are emptied.
    EXPECT_TRUE(SpinUntil([&] { return Probe().Last(lobbySwitch) == ""; }));
    EXPECT_TRUE(SpinUntil([&] {
        return Probe().Last("homeassistant/sensor/svc-1f2e_lobby/unit_4_temperature/config") == "";
    }));
    // The new wall's entries come on its own connection, in no set order
    // with what the one that left empties.
    EXPECT_TRUE(SpinUntil([&] {
        return Probe().Last("homeassistant/switch/svc-1f2e_hall/power/config").has_value();
    }));
    ASSERT_TRUE(Probe().Publish("novu/hall/set/input", "video"));
    ASSERT_TRUE(SpinUntil([&] { return !hall.commands.empty(); }));
    EXPECT_EQ(hall.commands[0].input, Input::Video);
    m_bridge.reset(); // before hall goes
}

struct EndedCase {
    const char* name;
    bool wallStays; // the file still has it, changed: it is rebuilt
};

void PrintTo(const EndedCase& c, std::ostream* os) {
    *os << c.name;
}

class MqttReloadEndsTest : public MqttBridgeTest,
                           public ::testing::WithParamInterface<EndedCase> {};

TEST_P(MqttReloadEndsTest, WhatTheWallRanAndHeldEndsWithAResultOnItsTopic) {
    StartBridge();
    Probe("novu/#");
    m_wall->hold = true;
    for (const char* id : {"a", "b", "c"}) {
        ASSERT_TRUE(Probe().Publish("novu/lobby/set/power",
                                    std::string(R"({"power":"on","id":")") + id + "\"}"));
    }
    ASSERT_TRUE(SpinUntil([&] { return m_wall->commands.size() == 3; }));
    FakeWall hall("hall", 1, 1);
    FakeWall rebuilt("lobby", 2, 2);
    // The bridge goes before the walls it knows, whatever fails.
    struct BridgeFirst {
        std::unique_ptr<MqttBridge>& bridge;
        ~BridgeFirst() { bridge.reset(); }
    } bridgeFirst{m_bridge};
    m_directory.walls = {&hall};
    if (GetParam().wallStays)
        m_directory.walls.push_back(&rebuilt);
    // As the service reloads: the bridge moves on while the old wall lives,
    // then the old wall ends its commands and goes, all in one turn.
    m_bridge->ReloadWalls();
    m_wall->End("the wall was reloaded");
    m_wall.reset();
    ASSERT_TRUE(SpinUntil([&] { return Results().size() == 3; })) << Log();
    std::set<std::string> ids;
    for (const nlohmann::json& r : Results()) {
        EXPECT_EQ(r["text"], "ended: the wall was reloaded") << r;
        EXPECT_EQ(r["wall"], "lobby") << r;
        ids.insert(r["id"].get<std::string>());
    }
    EXPECT_EQ(ids, (std::set<std::string>{"a", "b", "c"}));
    // A wall that left says so through its will, once its results are out.
    EXPECT_TRUE(SpinUntil([&] {
        return Probe().Last("novu/lobby/online") == (GetParam().wallStays ? "true" : "false");
    }));
}

INSTANTIATE_TEST_SUITE_P(Reload, MqttReloadEndsTest,
                         ::testing::Values(EndedCase{"removed", false}, EndedCase{"rebuilt", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the broker admits the user wall with one password and nobody else. Probe() logs in without
// a name and would be turned away, so a test that needs a client makes its own with the login.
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
    MakeBridge("user=wall\npassword_file=" + PasswordFile("not the one") + "\n");
    ASSERT_TRUE(m_bridge->Start());
    ASSERT_TRUE(SpinUntil([&] { return Log().find("refused") != std::string::npos; })) << Log();
    EXPECT_FALSE(m_bridge->Connected());
    EXPECT_NE(Log().find("Not authorized"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("not the one"), std::string::npos) << Log();
}

// When the broker took each connection, from its own log (whole seconds).
std::vector<long> ConnectionTimes(const std::string& brokerLog) {
    std::vector<long> times;
    std::istringstream in(brokerLog);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": New connection from") != std::string::npos)
            times.push_back(std::stol(line));
    }
    return times;
}

int LinesWith(const std::vector<std::string>& log, const std::string& what) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& l) {
        return l.find(what) != std::string::npos;
    }));
}

TEST_F(MqttAuthTest, RefusedLoginsBackOffUpToReconnectMax) {
    // reconnect_min=1, reconnect_max=2: waits of 1, 2, 2, 2 s between five
    // attempts, never the library's own second.
    MakeBridge("user=wall\npassword_file=" + PasswordFile("not the one") + "\n");
    ASSERT_TRUE(m_bridge->Start());
    // The first connection is the kit's own check that the broker is up.
    ASSERT_TRUE(SpinUntil([&] { return ConnectionTimes(m_broker->Log()).size() >= 6; }))
        << m_broker->Log();
    const std::vector<long> times = ConnectionTimes(m_broker->Log());
    // Waits only grow on a loaded machine, so the lower bound holds.
    EXPECT_GE(times[5] - times[1], 6) << m_broker->Log();
    // One line for each refused attempt, with its wait.
    ASSERT_TRUE(SpinUntil([&] { return LinesWith(m_log, "trying again in") >= 4; })) << Log();
    EXPECT_EQ(LinesWith(m_log, "refused the connection: Not authorized"),
              LinesWith(m_log, "trying again in"))
        << Log();
    EXPECT_GE(LinesWith(m_log, "trying again in 2 s"), 2) << Log();
}

TEST_F(MqttAuthTest, APasswordFileOthersCanReadIsRefused) {
    const std::string path = PasswordFile("open sesame");
    chmod(path.c_str(), 0644);
    MakeBridge("user=wall\npassword_file=" + path + "\n");
    EXPECT_FALSE(m_bridge->Start());
    EXPECT_EQ(LinesWith(m_log, "can be read by others"), 1) << Log();
    EXPECT_EQ(Log().find("open sesame"), std::string::npos);
    EXPECT_LE(ConnectionTimes(m_broker->Log()).size(), 1u); // the kit's own check only
}

// A broker that speaks TLS only and wants a client certificate, with a
// plain second listener for the probe. Certificates are made per run.
class MqttTlsTest : public MqttBridgeTest {
  protected:
    // In mosquitto's configuration a listener line opens a new section, so the certificate lines
    // before it apply to the main port and leave the second one plain. m_plainPort is set here,
    // within SetUp, before Probe() asks for it.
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
    // ca_file alone turns TLS on and lets the bridge check the broker. The certificate and its key
    // are added together, since the parser rejects one without the other.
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
    MakeBridge(Tls(false));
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

TEST_F(MqttTlsTest, PlainMqttToTheTlsPortIsLoggedOncePerAttempt) {
    MakeBridge("");
    ASSERT_TRUE(m_bridge->Start());
    ASSERT_TRUE(SpinUntil([&] { return LinesWith(m_log, "trying again in") >= 3; })) << Log();
    // Every attempt said once, and each says what is likely wrong.
    EXPECT_EQ(LinesWith(m_log, "a TLS port?"), LinesWith(m_log, "trying again in")) << Log();
    // The broker saw as many plain hellos on its TLS port (and the kit's
    // own check that it is up, which says nothing).
    std::vector<std::string> brokerLines;
    std::istringstream in(m_broker->Log());
    for (std::string line; std::getline(in, line);)
        brokerLines.push_back(line);
    EXPECT_LE(LinesWith(m_log, "trying again in"), LinesWith(brokerLines, "wrong version number"))
        << Log() << m_broker->Log();
}

} // namespace

int main(int argc, char** argv) {
    // Qt's event processing needs an application object, so it is made before the first test and
    // lives until the last one has ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
