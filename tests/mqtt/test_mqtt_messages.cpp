/*
 * Pins down the text that passes between MQTT and the wall service, calling the message functions
 * directly with strings and plain values, so that no broker, clock or wall is needed. Incoming
 * text goes through a topic lookup and a payload parser and ends as a command or a named error;
 * outgoing results, state and discovery entries are parsed back from JSON and compared by field.
 * The parts depend on each other: discovery announces topics built from the cleaned wall name, and
 * its templates read the layout that the state document writes. The last tests cover the memory
 * that tells a redelivered command from a new one, with times passed in as numbers.
 */
#include "service/mqtt/MqttMessages.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

using namespace novu::service;
using namespace novu::service::mqtt;

namespace {

// Each row is one accepted payload and the whole command expected from it. Bare words are trimmed
// and matched without regard to case, so " OFF\n" means off. Leaving out units addresses all of
// them, while "broadcast" stays a separate target kind. The temperature verb yields a Status
// command, just as status does, and an empty payload is good enough for status although power
// refuses it.
TEST(MqttCommand, PayloadsThatMakeACommand) {
    struct Case {
        Verb verb;
        const char* payload;
        WallCommand::Kind kind;
        // Compared in every row, so commands other than power must leave it false.
        bool on;
        // Compared only in rows whose kind is Input; elsewhere the empty string is a filler.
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
        {Verb::Status, "", WallCommand::Kind::Status, false, "", Targets::Kind::All, {}, ""},
        {Verb::Temperature,
         R"({"units":[4],"id":"t"})",
         WallCommand::Kind::Status,
         false,
         "",
         Targets::Kind::Units,
         {4},
         "t"},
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
        // Ends the test at the first refused row, since the command fields mean nothing without
        // ok; the message shows the parser's own error.
        ASSERT_TRUE(p.ok) << c.payload << ": " << p.error;
        EXPECT_EQ(p.command.kind, c.kind) << c.payload;
        EXPECT_EQ(p.command.on, c.on) << c.payload;
        if (c.kind == WallCommand::Kind::Input) {
            // Compares the characters, not the pointers, and goes through InputWord so that the
            // table can hold the same words a payload uses.
            EXPECT_STREQ(novu::wall::InputWord(p.command.input), c.input) << c.payload;
        }
        EXPECT_EQ(p.command.targets.kind, c.targets) << c.payload;
        // Order counts here: [3,1] must come out as {3, 1}, not sorted.
        EXPECT_EQ(p.command.targets.units, c.units) << c.payload;
        EXPECT_EQ(p.id, c.id) << c.payload;
    }
}

// A design carries its inputs at two levels: one in each group, and a top-level one for the units
// outside the groups. The latter lands in the same command.input field that a plain input command
// fills.
TEST(MqttCommand, DesignGroupsAndTheRestOfTheWall) {
    const ParsedCommand p = ParseCommand(
        Verb::Design,
        R"({"groups":[{"first":1,"last":6,"input":"dvi"},{"first":7,"last":8,"input":"video"}],
            "input":"pc","id":"d1"})");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.command.kind, WallCommand::Kind::Design);
    // Must stop the test on a wrong size, because groups[1] is read right after it.
    ASSERT_EQ(p.command.groups.size(), 2u);
    EXPECT_EQ(p.command.groups[1].firstUnit, 7);
    EXPECT_EQ(p.command.groups[1].lastUnit, 8);
    EXPECT_EQ(p.command.groups[1].input, Input::Video);
    EXPECT_EQ(p.command.input, Input::Pc);
    EXPECT_EQ(p.id, "d1");
}

// Every row must be refused with an error that tells the sender which field is wrong and what was
// found there. Repeated keys are among them because a plain nlohmann parse accepts
// {"power":"on","power":"off"} and keeps just one value, which would hide the contradiction. The
// row with bytes \xff\xfe is not valid UTF-8 and so counts as not JSON. Reads refuse broadcast, as
// they need answers.
TEST(MqttCommand, MalformedPayloadsAreNamed) {
    struct Case {
        Verb verb;
        // A std::string rather than a pointer because the oversized row is built at run time:
        // 17000 letters plus 22 bytes of JSON around them make 17022, above the limit of 16384.
        std::string payload;
        // A fragment that the error must contain, not the full text, so wording around it may
        // change without touching the table.
        const char* error;
    } cases[] = {
        {Verb::Power, "maybe", "power: expected \"on\", \"off\" or a JSON object, got \"maybe\""},
        {Verb::Power, "", "empty payload"},
        {Verb::Power, "{\"power\":\"on\"", "not JSON"},
        {Verb::Power, "[1]", "got \"[1]\""},
        {Verb::Power, R"({"power":"of"})", "power: expected \"on\" or \"off\", got \"of\""},
        {Verb::Power, R"({"power":true})", "power: expected \"on\" or \"off\", got true"},
        {Verb::Power, R"({"power":"on","power":"off"})", "\"power\" is given twice"},
        {Verb::Design, R"({"groups":[{"first":1,"first":2,"last":4,"input":"dvi"}]})",
         "\"first\" is given twice"},
        {Verb::Power, R"({"units":[1]})", "power: missing"},
        {Verb::Power, R"({"power":"on","units":[0]})", "units: 0 is not a unit ID"},
        {Verb::Power, R"({"power":"on","units":[1.5]})", "units: 1.5 is not a unit ID"},
        {Verb::Power, R"({"power":"on","units":[2,2]})", "units: 2 is listed twice"},
        {Verb::Power, R"({"power":"on","units":[]})", "units: the list is empty"},
        {Verb::Power, R"({"power":"on","units":"some"})", "got \"some\""},
        {Verb::Power, R"({"power":"on","unit":[1]})", "unknown field \"unit\""},
        {Verb::Power, R"({"power":"on","id":7})", "id: expected a non-empty text"},
        {Verb::Power, "{\"power\":\"on\",\"id\":\"\xff\xfe\"}", "not JSON"},
        {Verb::Power, "{\"power\":\"on\",\"id\":\"" + std::string(17000, 'x') + "\"}",
         "bytes is above 16384"},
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
        {Verb::Status, R"({"units":"broadcast"})", "a read needs answers"},
        {Verb::Status, R"({"input":"pc"})", "unknown field \"input\""},
        {Verb::Temperature, "now", "temperature: expected nothing or a JSON object"},
    };
    for (const Case& c : cases) {
        const ParsedCommand p = ParseCommand(c.verb, c.payload);
        EXPECT_FALSE(p.ok) << c.payload;
        // Prints the payload and the actual error together, as a failing row can't be told from
        // the loop otherwise.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.payload << " -> " << p.error;
    }
}

// Covers the three shapes of an answer: a command that ran, one that was refused, and one that
// never became a command. Since j is not const here, reading a missing key gives null, and the
// comparison then fails instead of crashing.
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
    // accepted and ok are separate: the command was taken, yet unit 3 of the three stayed silent,
    // so accepted is true while ok is false.
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["silent"], nlohmann::json::array({3}));

    // Starts from a fresh result so that the accepted flag and unit lists of the first half don't
    // leak into the refusal.
    r = CommandResult{};
    // The trailing \xff is not valid UTF-8. By default nlohmann throws when it dumps such a
    // string, so ResultJson has to cope with it and still give parseable JSON.
    r.refusal = "unit 300 is not on the wall\xff";
    j = nlohmann::json::parse(ResultJson("lobby", "power", "", r));
    // An empty ID is left out altogether, not sent as "".
    EXPECT_FALSE(j.contains("id"));
    EXPECT_EQ(j["accepted"], false);
    EXPECT_NE(j["error"].get<std::string>().find("unit 300"), std::string::npos);
    // The refusal text goes out under "error", the same key ErrorJson uses, so a receiver has a
    // single place to look.
    EXPECT_FALSE(j.contains("refusal"));

    j = nlohmann::json::parse(ErrorJson("lobby", "reboot", "", "unknown command"));
    EXPECT_EQ(j["error"], "unknown command");
    EXPECT_EQ(j["ok"], false);
}

// The same verb is valid under one of the two words and not the other: power can be set but not
// got, status the reverse. A mismatch gives nullopt rather than a default verb.
TEST(MqttTopics, VerbsBelongToSetOrGet) {
    EXPECT_EQ(VerbFromTopic("set", "power"), Verb::Power);
    EXPECT_EQ(VerbFromTopic("get", "temperature"), Verb::Temperature);
    EXPECT_EQ(VerbFromTopic("get", "power"), std::nullopt);
    EXPECT_EQ(VerbFromTopic("set", "status"), std::nullopt);
}

// A slash would split the name into two topic levels, and + and # are MQTT wildcards, which a
// published topic may not contain. Each becomes an underscore, and an empty name becomes "_" so
// that its level is never empty.
TEST(MqttTopics, WallNamesBecomeOneTopicLevel) {
    EXPECT_EQ(TopicLevel("lobby"), "lobby");
    EXPECT_EQ(TopicLevel("hall/east"), "hall_east");
    EXPECT_EQ(TopicLevel("a+b#c"), "a_b_c");
    EXPECT_EQ(TopicLevel(""), "_");
}

// The rule, in order: one unit on and another off means mixed, even with others unheard; failing
// that, a single unheard unit makes the wall unknown; only full agreement gives on or off. A wall
// without units is unknown.
TEST(MqttTopics, WallPowerFromItsUnits) {
    auto unit = [](std::optional<bool> power) {
        UnitView u;
        u.power = power;
        return u;
    };
    // An empty optional: a unit whose power has not been heard, which is different from off.
    const std::optional<bool> unknown;
    struct Case {
        std::vector<std::optional<bool>> units;
        const char* power;
    } cases[] = {
        {{}, "unknown"},
        {{true, unknown}, "unknown"}, // the last unit has not answered yet
        {{unknown, false}, "unknown"},
        {{true, true}, "on"},
        {{false, false}, "off"},
        {{true, false}, "mixed"},
        {{true, unknown, false}, "mixed"}, // both heard: mixed whatever the rest say
    };
    for (const Case& c : cases) {
        std::vector<UnitView> units;
        for (const auto& p : c.units)
            units.push_back(unit(p));
        // PrintToString puts the row's power values in the failure message, since the table has no
        // names for its rows.
        EXPECT_EQ(WallPowerText(units), c.power) << testing::PrintToString(c.units);
    }
}

// The configuration variables Home Assistant documents for its MQTT switch,
// sensor and binary sensor (home-assistant.io/integrations/switch.mqtt,
// sensor.mqtt, binary_sensor.mqtt), the ones every entity may have, those
// of an availability entry and of a device. A key outside these is one
// Home Assistant refuses or ignores.
const std::set<std::string> CommonKeys = {"availability",
                                          "availability_mode",
                                          "availability_template",
                                          "availability_topic",
                                          "device",
                                          "enabled_by_default",
                                          "encoding",
                                          "entity_category",
                                          "icon",
                                          "json_attributes_template",
                                          "json_attributes_topic",
                                          "name",
                                          "object_id",
                                          "origin",
                                          "payload_available",
                                          "payload_not_available",
                                          "qos",
                                          "unique_id",
                                          "value_template"};
// Keys allowed in addition to CommonKeys, by platform. A platform that discovery starts to publish
// needs an entry here and in RequiredKeys, because the test looks it up in both with at(), which
// throws on a missing key.
const std::map<std::string, std::set<std::string>> PlatformKeys = {
    {"switch",
     {"command_template", "command_topic", "device_class", "optimistic", "payload_off",
      "payload_on", "retain", "state_off", "state_on", "state_topic"}},
    {"sensor",
     {"device_class", "expire_after", "force_update", "last_reset_value_template", "state_class",
      "state_topic", "suggested_display_precision", "unit_of_measurement"}},
    {"binary_sensor",
     {"device_class", "expire_after", "force_update", "off_delay", "payload_off", "payload_on",
      "state_topic"}},
};
// Keys without which the entity can't work: a switch needs somewhere to send commands, the sensors
// somewhere to read from.
const std::map<std::string, std::set<std::string>> RequiredKeys = {
    {"switch", {"command_topic"}}, {"sensor", {"state_topic"}}, {"binary_sensor", {"state_topic"}}};
// Checked against each entry of the availability list, not against the top level of the payload.
const std::set<std::string> AvailabilityKeys = {"topic", "payload_available",
                                                "payload_not_available", "value_template"};
const std::set<std::string> DeviceKeys = {
    "configuration_url", "connections", "hw_version", "identifiers",
    "manufacturer",      "model",       "name",       "suggested_area",
    "sw_version",        "via_device"};
// Narrower than what Home Assistant accepts: these are the classes expected from this service, so
// a new kind of sensor needs its class added here.
const std::set<std::string> SensorDeviceClasses = {"temperature"};
const std::set<std::string> BinarySensorDeviceClasses = {"connectivity", "problem"};

// Checks every message against the key tables above, so a misspelt key fails here. The wall name
// holds a slash on purpose: used raw, it would give the topic a sixth level.
TEST(MqttDiscovery, EveryPayloadKeepsToTheDocumentedSchema) {
    const auto all = DiscoveryMessages("homeassistant", "novu", "novud-1f2e", "hall/east", 4);
    std::map<std::string, int> platforms;
    for (const DiscoveryMessage& d : all) {
        // <discovery_prefix>/<component>/<node_id>/<object_id>/config
        const auto parts = [&] {
            std::vector<std::string> out;
            std::stringstream in(d.topic);
            for (std::string part; std::getline(in, part, '/');)
                out.push_back(part);
            return out;
        }();
        // Must come before the parts are indexed. For example,
        // homeassistant/switch/novud-1f2e_hall_east/power/config splits into exactly five.
        ASSERT_EQ(parts.size(), 5u) << d.topic;
        EXPECT_EQ(parts[0], "homeassistant");
        EXPECT_EQ(parts[4], "config");
        const std::string platform = parts[1];
        // Stops here on an unknown platform, so that the at() lookups on PlatformKeys below can't
        // throw.
        ASSERT_TRUE(PlatformKeys.count(platform)) << d.topic;
        ++platforms[platform];
        // The node and object IDs are limited to letters, digits, underscore and hyphen; npos
        // means that no other character was found.
        for (const std::string& id : {parts[2], parts[3]})
            EXPECT_EQ(id.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-"),
                      std::string::npos)
                << d.topic;

        const auto j = nlohmann::json::parse(d.payload);
        for (const auto& [key, value] : j.items()) {
            EXPECT_TRUE(CommonKeys.count(key) || PlatformKeys.at(platform).count(key))
                << platform << ": " << key;
        }
        for (const std::string& key : RequiredKeys.at(platform))
            EXPECT_TRUE(j.contains(key)) << platform << " needs " << key;
        // availability is a list of entries, and then availability_topic is not given.
        ASSERT_TRUE(j["availability"].is_array()) << d.topic;
        EXPECT_FALSE(j.contains("availability_topic"));
        for (const auto& entry : j["availability"]) {
            EXPECT_TRUE(entry.contains("topic"));
            for (const auto& [key, value] : entry.items())
                EXPECT_TRUE(AvailabilityKeys.count(key)) << key;
        }
        // The mode is optional, and j is const: reading a missing key of a const nlohmann object
        // is undefined, so contains has to come first.
        if (j.contains("availability_mode")) {
            EXPECT_TRUE(j["availability_mode"] == "all" || j["availability_mode"] == "any" ||
                        j["availability_mode"] == "latest");
        }
        for (const auto& [key, value] : j["device"].items())
            EXPECT_TRUE(DeviceKeys.count(key)) << key;
        EXPECT_TRUE(j["device"]["identifiers"].is_array());
        if (platform == "sensor") {
            EXPECT_TRUE(SensorDeviceClasses.count(j["device_class"])) << j["device_class"];
        }
        if (platform == "binary_sensor") {
            EXPECT_TRUE(BinarySensorDeviceClasses.count(j["device_class"])) << j["device_class"];
        }
        // Compared with numbers, so a QoS written as the text "1" fails.
        EXPECT_TRUE(j["qos"] == 0 || j["qos"] == 1 || j["qos"] == 2);
    }
    // A platform that never appeared reads as 0 here and fails. The wall has 4 units, hence one
    // switch, one link sensor and four temperature sensors.
    EXPECT_EQ(platforms["switch"], 1);
    EXPECT_EQ(platforms["binary_sensor"], 1);
    EXPECT_EQ(platforms["sensor"], 4);
}

// Fixes the order and exact topics for a wall of two units: the switch first, then the link
// sensor, then the temperatures, ending with unit 2 at index 3. The node ID joins the service's ID
// and the cleaned wall name, and unique_id adds the entity to that.
TEST(MqttDiscovery, EntitiesFollowTheServiceAndTheLink) {
    const auto d = DiscoveryMessages("ha", "novu", "novud-1f2e", "hall/east", 2);
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].topic, "ha/switch/novud-1f2e_hall_east/power/config");
    const auto sw = nlohmann::json::parse(d[0].payload);
    EXPECT_EQ(sw["command_topic"], "novu/hall_east/set/power");
    EXPECT_EQ(sw["state_topic"], "novu/hall_east/state");
    EXPECT_EQ(sw["unique_id"], "novud-1f2e_hall_east_power");
    // Both the service and the wall's link must say available.
    EXPECT_EQ(sw["availability_mode"], "all");
    ASSERT_EQ(sw["availability"].size(), 2u);
    EXPECT_EQ(sw["availability"][0]["topic"], "novu/hall_east/online");
    EXPECT_EQ(sw["availability"][1]["topic"], "novu/hall_east/link");
    EXPECT_EQ(sw["availability"][1]["payload_available"], "connected");
    // The link's own sensor stays available while the service is there.
    const auto link = nlohmann::json::parse(d[1].payload);
    EXPECT_EQ(link["device_class"], "connectivity");
    // A second entry for the link would make this sensor unavailable just when it should report
    // the link as lost.
    ASSERT_EQ(link["availability"].size(), 1u);
    const auto sensor = nlohmann::json::parse(d[3].payload);
    EXPECT_EQ(d[3].topic, "ha/sensor/novud-1f2e_hall_east/unit_2_temperature/config");
    // Looks up the unit by its number as text, which works only while WallStateJson writes units
    // as an object keyed by ID and not as an array.
    EXPECT_EQ(sensor["value_template"], "{{ value_json.units['2'].temperature }}");
    EXPECT_NE(sensor["unique_id"], sw["unique_id"]);
}

// One unit has told everything and the other nothing, so both forms of each field show up in a
// single document.
TEST(MqttState, OneDocumentWithNullForWhatNoUnitSaid) {
    WallState state;
    state.link = WallLink::Connected;
    state.busy = true;
    state.queue = 2;
    UnitView heard;
    heard.id = 1;
    heard.power = true;
    heard.input = Input::Pc;
    heard.temperatureCelsius = 41;
    heard.lastHeardMs = 1767571200123; // 2026-01-05 00:00:00.123 UTC
    UnitView quiet;
    quiet.id = 2;
    quiet.silent = true;
    state.units = {heard, quiet};
    const auto j = nlohmann::json::parse(WallStateJson(state));
    EXPECT_EQ(j["link"], "connected");
    // Unit 1 is on but unit 2 has not been heard, so the wall as a whole is unknown.
    EXPECT_EQ(j["power"], "unknown");
    EXPECT_EQ(j["busy"], true);
    EXPECT_EQ(j["queue"], 2);
    EXPECT_EQ(j["units"]["1"]["power"], "on");
    EXPECT_EQ(j["units"]["1"]["input"], "pc");
    EXPECT_EQ(j["units"]["1"]["temperature"], 41);
    // Milliseconds are kept: 1767571200123 is 1767571200 seconds and 123 ms, which gives the .123
    // before the Z.
    EXPECT_EQ(j["units"]["1"]["heard"], "2026-01-05T00:00:00.123Z");
    // The fields of a quiet unit are null, which keeps "not known" apart from off or zero; an
    // unset time must not turn into a date in 1970.
    for (const char* field : {"power", "input", "temperature", "heard"})
        EXPECT_TRUE(j["units"]["2"][field].is_null()) << field;
    EXPECT_EQ(j["units"]["2"]["silent"], true);

    const auto b = nlohmann::json::parse(BridgeJson(
        "1.4.0", "novud-1f2e", {{"lobby", WallLink::Connected}, {"hall", WallLink::Lost}}));
    EXPECT_EQ(b["version"], "1.4.0");
    EXPECT_EQ(b["walls"]["hall"]["link"], "lost");
}

// Follows one key through its life. The window runs from the last New or Reused note, and a Repeat
// doesn't extend it.
TEST(MqttRecent, RepeatsWithinTheWindowAreKnown) {
    using Seen = RecentCommands::Seen;
    // A window of 1000 ms and room for 3 keys; both limits are reached below.
    RecentCommands recent(1000, 3);
    const std::string power = "novu/lobby/set/power";
    EXPECT_EQ(recent.Note("k", power, "on", 0), Seen::New);
    EXPECT_EQ(recent.Note("k", power, "on", 500), Seen::Repeat);
    // A repeat may arrive before the first command has finished; the empty result tells the caller
    // that there is nothing to send again yet.
    EXPECT_FALSE(recent.ResultOf("k").has_value()); // still running
    recent.SetResult("k", "{}");
    EXPECT_EQ(recent.ResultOf("k"), "{}");
    // Another payload or topic under the key: new, and the stored result goes.
    EXPECT_EQ(recent.Note("k", power, "off", 600), Seen::Reused);
    EXPECT_FALSE(recent.ResultOf("k").has_value());
    EXPECT_EQ(recent.Note("k", "novu/lobby/set/input", "off", 600), Seen::Reused);
    // 900 ms after the reuse at 600, so still inside the window, though 1500 ms after the key was
    // first seen: a reuse starts the window anew.
    EXPECT_EQ(recent.Note("k", "novu/lobby/set/input", "off", 1500), Seen::Repeat);
    // 1100 ms after 600. Had the repeat at 1500 restarted the window, this would still be a
    // repeat.
    EXPECT_EQ(recent.Note("k", "novu/lobby/set/input", "off", 1700), Seen::New); // window over

    // Capacity: the oldest goes first.
    for (const char* key : {"b", "c", "d"})
        EXPECT_EQ(recent.Note(key, power, "on", 1700), Seen::New);
    // Adding b, c and d to a memory of three pushed k out, so it is new again, and its return
    // pushes out b. That leaves c, d and k, which is why d is still a repeat.
    EXPECT_EQ(recent.Note("k", power, "on", 1700), Seen::New);
    EXPECT_EQ(recent.Note("d", power, "on", 1700), Seen::Repeat);

    // A session the broker lost restarts its message IDs.
    EXPECT_EQ(recent.Note(MessageIdKey(1), power, "on", 1800), Seen::New);
    EXPECT_EQ(recent.Note(MessageIdKey(1), power, "on", 1800), Seen::Repeat);
    // Drops only the keys made by MessageIdKey: ID 1 is new afterwards, while d, a key of another
    // kind, is still remembered.
    recent.ForgetMessageIds();
    EXPECT_EQ(recent.Note(MessageIdKey(1), power, "on", 1800), Seen::New);
    EXPECT_EQ(recent.Note("d", power, "on", 1800), Seen::Repeat);
}

// A shared key would make one client's command look like a repeat of another's, so a difference in
// any part has to show in the key.
TEST(MqttRecent, ClientKeysNeverMeetAcrossClients) {
    EXPECT_NE(ClientKey("a", "cd", "7"), ClientKey("b", "cd", "7"));
    EXPECT_NE(ClientKey("a", "cd", "7"), ClientKey("a", "id", "7"));
    // A name that holds the separator cannot pose as another client.
    EXPECT_NE(ClientKey("a:cd", "cd", "7"), ClientKey("a", "cd", "cd:7"));
}

} // namespace
