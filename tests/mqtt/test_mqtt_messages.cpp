#include "service/mqtt/MqttMessages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace novu::service;
using namespace novu::service::mqtt;

namespace {

TEST(MqttCommand, PayloadsThatMakeACommand) {
    struct Case {
        Verb verb;
        const char* payload;
        WallCommand::Kind kind;
        bool on;
        const char* input;
        Targets::Kind targets;
        std::vector<int> units;
        const char* id;
    } cases[] = {
        {Verb::Power, "on", WallCommand::Kind::Power, true, "", Targets::Kind::All, {}, ""},
        {Verb::Power, " OFF\n", WallCommand::Kind::Power, false, "", Targets::Kind::All, {}, ""},
        {Verb::Power,
         R"({"power":"on","units":[3,1],"id":"r7"})",
         WallCommand::Kind::Power,
         true,
         "",
         Targets::Kind::Units,
         {3, 1},
         "r7"},
        {Verb::Power,
         R"({"power":"off","units":"broadcast"})",
         WallCommand::Kind::Power,
         false,
         "",
         Targets::Kind::Broadcast,
         {},
         ""},
        {Verb::Power,
         R"({"power":"on","units":"all"})",
         WallCommand::Kind::Power,
         true,
         "",
         Targets::Kind::All,
         {},
         ""},
        {Verb::Input, "pc", WallCommand::Kind::Input, false, "pc", Targets::Kind::All, {}, ""},
        {Verb::Input,
         R"({"input":"video","units":[2]})",
         WallCommand::Kind::Input,
         false,
         "video",
         Targets::Kind::Units,
         {2},
         ""},
    };
    for (const Case& c : cases) {
        const ParsedCommand p = ParseCommand(c.verb, c.payload);
        ASSERT_TRUE(p.ok) << c.payload << ": " << p.error;
        EXPECT_EQ(p.command.kind, c.kind) << c.payload;
        EXPECT_EQ(p.command.on, c.on) << c.payload;
        if (c.kind == WallCommand::Kind::Input) {
            EXPECT_STREQ(novu::wall::InputWord(p.command.input), c.input) << c.payload;
        }
        EXPECT_EQ(p.command.targets.kind, c.targets) << c.payload;
        EXPECT_EQ(p.command.targets.units, c.units) << c.payload;
        EXPECT_EQ(p.id, c.id) << c.payload;
    }
}

TEST(MqttCommand, DesignGroupsAndTheRestOfTheWall) {
    const ParsedCommand p = ParseCommand(
        Verb::Design,
        R"({"groups":[{"first":1,"last":6,"input":"dvi"},{"first":7,"last":8,"input":"video"}],
            "input":"pc","id":"d1"})");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.command.kind, WallCommand::Kind::Design);
    ASSERT_EQ(p.command.groups.size(), 2u);
    EXPECT_EQ(p.command.groups[1].firstUnit, 7);
    EXPECT_EQ(p.command.groups[1].lastUnit, 8);
    EXPECT_EQ(p.command.groups[1].input, Input::Video);
    EXPECT_EQ(p.command.input, Input::Pc);
    EXPECT_EQ(p.id, "d1");
}

TEST(MqttCommand, MalformedPayloadsAreNamed) {
    struct Case {
        Verb verb;
        std::string payload;
        const char* error;
    } cases[] = {
        {Verb::Power, "maybe", "power: expected \"on\", \"off\" or a JSON object, got \"maybe\""},
        {Verb::Power, "", "empty payload"},
        {Verb::Power, "{\"power\":\"on\"", "not JSON"},
        {Verb::Power, "[1]", "got \"[1]\""},
        {Verb::Power, R"({"power":"of"})", "power: expected \"on\" or \"off\", got \"of\""},
        {Verb::Power, R"({"units":[1]})", "power: missing"},
        {Verb::Power, R"({"power":"on","units":[0]})", "units: 0 is not a unit ID"},
        {Verb::Power, R"({"power":"on","units":[1.5]})", "units: 1.5 is not a unit ID"},
        {Verb::Power, R"({"power":"on","units":[2,2]})", "units: 2 is listed twice"},
        {Verb::Power, R"({"power":"on","units":[]})", "units: the list is empty"},
        {Verb::Power, R"({"power":"on","units":"some"})", "got \"some\""},
        {Verb::Power, R"({"power":"on","unit":[1]})", "unknown field \"unit\""},
        {Verb::Power, R"({"power":"on","id":7})", "id: expected a non-empty text"},
        {Verb::Power, "{\"power\":\"on\",\"id\":\"\xff\xfe\"}", "not JSON"},
        {Verb::Power, "{\"power\":\"on\",\"id\":\"" + std::string(5000, 'x') + "\"}",
         "bytes is above 4096"},
        {Verb::Input, "hdmi", "input: expected \"dvi\", \"pc\", \"video\" or a JSON object"},
        {Verb::Input, R"({"input":3})", "input: expected \"dvi\", \"pc\" or \"video\", got 3"},
        {Verb::Design, "dvi", "design: expected a JSON object"},
        {Verb::Design, R"({"groups":[{"first":1,"input":"dvi"}]})",
         "groups: each group needs first, last and input"},
        {Verb::Design, R"({"groups":[{"first":1,"last":999,"input":"dvi"}]})",
         "groups: last: 999 is not a unit ID"},
        {Verb::Design, R"({"groups":[{"first":1,"last":2,"input":"dvi","x":1}]})",
         "groups: unknown field \"x\""},
        {Verb::Design, R"({"input":"pc"})", "groups: missing"},
    };
    for (const Case& c : cases) {
        const ParsedCommand p = ParseCommand(c.verb, c.payload);
        EXPECT_FALSE(p.ok) << c.payload;
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.payload << " -> " << p.error;
    }
}

TEST(MqttResult, ResultAndErrorAreJsonWithTheirId) {
    CommandResult r;
    r.accepted = true;
    r.answered = {1, 2};
    r.silent = {3};
    r.text = "ON: 2 of 3 answered; 3 silent";
    auto j = nlohmann::json::parse(ResultJson("lobby", "power", "r1", r));
    EXPECT_EQ(j["wall"], "lobby");
    EXPECT_EQ(j["id"], "r1");
    EXPECT_EQ(j["ok"], false); // a silent unit is not a success
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["silent"], nlohmann::json::array({3}));

    r = CommandResult{};
    r.refusal = "unit 300 is not on the wall\xff";
    j = nlohmann::json::parse(ResultJson("lobby", "power", "", r));
    EXPECT_FALSE(j.contains("id"));
    EXPECT_EQ(j["accepted"], false);
    EXPECT_NE(j["refusal"].get<std::string>().find("unit 300"), std::string::npos);

    j = nlohmann::json::parse(ErrorJson("lobby", "reboot", "", "unknown command"));
    EXPECT_EQ(j["error"], "unknown command");
    EXPECT_EQ(j["ok"], false);
}

TEST(MqttTopics, WallNamesBecomeOneTopicLevel) {
    EXPECT_EQ(TopicLevel("lobby"), "lobby");
    EXPECT_EQ(TopicLevel("hall/east"), "hall_east");
    EXPECT_EQ(TopicLevel("a+b#c"), "a_b_c");
    EXPECT_EQ(TopicLevel(""), "_");
}

TEST(MqttTopics, WallPowerFromItsUnits) {
    auto unit = [](std::optional<bool> power) {
        UnitView u;
        u.power = power;
        return u;
    };
    EXPECT_EQ(WallPowerText({}), "unknown");
    EXPECT_EQ(WallPowerText({unit(true), unit(std::nullopt)}), "on");
    EXPECT_EQ(WallPowerText({unit(false), unit(false)}), "off");
    EXPECT_EQ(WallPowerText({unit(true), unit(false)}), "mixed");
}

TEST(MqttDiscovery, ASwitchPerWallAndASensorPerUnit) {
    const auto d = DiscoveryMessages("homeassistant", "novu", "novud-hall", "hall/east", 2);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].topic, "homeassistant/switch/novud-hall_hall_east/power/config");
    auto sw = nlohmann::json::parse(d[0].payload);
    EXPECT_EQ(sw["command_topic"], "novu/hall_east/set/power");
    EXPECT_EQ(sw["state_topic"], "novu/hall_east/power");
    EXPECT_EQ(sw["availability_topic"], "novu/hall_east/online");
    EXPECT_EQ(d[2].topic, "homeassistant/sensor/novud-hall_hall_east/unit_2_temperature/config");
    auto sensor = nlohmann::json::parse(d[2].payload);
    EXPECT_EQ(sensor["state_topic"], "novu/hall_east/unit/2/temperature");
    EXPECT_EQ(sensor["device_class"], "temperature");
    EXPECT_NE(sensor["unique_id"], sw["unique_id"]);
}

TEST(MqttRecent, RepeatsWithinTheWindowAreKnown) {
    RecentCommands recent(1000, 3);
    EXPECT_TRUE(recent.FirstTime("id:a", 0));
    EXPECT_FALSE(recent.FirstTime("id:a", 500));
    EXPECT_FALSE(recent.ResultOf("id:a").has_value()); // still running
    recent.SetResult("id:a", "{}");
    EXPECT_EQ(recent.ResultOf("id:a"), "{}");
    EXPECT_TRUE(recent.FirstTime("id:a", 1600)); // window over

    // Capacity: the oldest goes first.
    EXPECT_TRUE(recent.FirstTime("b", 1600));
    EXPECT_TRUE(recent.FirstTime("c", 1600));
    EXPECT_TRUE(recent.FirstTime("d", 1600));
    EXPECT_TRUE(recent.FirstTime("id:a", 1600));
    EXPECT_FALSE(recent.FirstTime("d", 1600));

    // A session the broker lost restarts its message IDs.
    const std::string mid = MessageIdKey(1, "novu/lobby/set/power", "on");
    EXPECT_TRUE(recent.FirstTime(mid, 1700));
    EXPECT_FALSE(recent.FirstTime(mid, 1700));
    recent.ForgetMessageIds();
    EXPECT_TRUE(recent.FirstTime(mid, 1700));
    EXPECT_FALSE(recent.FirstTime("d", 1700));
}

} // namespace
