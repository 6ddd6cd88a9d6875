// The wall's one JSON form of a command and of a result: what a document
// asks for, the refusal that names the field at fault, and a result as the
// API and MQTT send it.
#include <gtest/gtest.h>

#include "wall/CommandJson.h"

using namespace novu;
using namespace novu::wall;
using nlohmann::json;

namespace {

// Checks both directions of the JSON form: documents parsed into a WallCommand by
// CommandFromJsonText, and a CommandResult written out by ResultToJson and JsonText. Accepted
// documents run as a parameterized table that compares the command field by field, while refused
// ones run in a loop that looks for part of the error text. Designs, a kind given by the caller,
// results and the command words have tests of their own. The ok flag of a ParsedCommand comes
// first: the command is read when it is set, the error when it is not.
struct AcceptCase {
    const char* name;
    const char* doc;
    WallCommand::Kind kind;
    Targets::Kind targets;
    std::vector<int> units;
    bool on;
    Input input;
    std::string setting;
    int value;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of AcceptCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const AcceptCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds nothing to the base class; it ties the parameter type to the suite name used below.
class Accepted : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(Accepted, ReadsWhatTheDocumentAsks) {
    const AcceptCase& c = GetParam();
    // The caller gives no kind here, so the document itself has to name its command.
    const ParsedCommand p = CommandFromJsonText(c.doc);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.command.kind, c.kind);
    EXPECT_EQ(p.command.targets.kind, c.targets);
    // The order of the list counts: [3,1] has to arrive as 3, 1 and not sorted.
    EXPECT_EQ(p.command.targets.units, c.units);
    // Every field is compared in every case, even those the document leaves out, so the defaults
    // are checked too: off, DVI, no setting and value 0.
    EXPECT_EQ(p.command.on, c.on);
    EXPECT_EQ(p.command.input, c.input);
    EXPECT_EQ(p.command.setting, c.setting);
    EXPECT_EQ(p.command.value, c.value);
}

using K = WallCommand::Kind;
using T = Targets::Kind;

// The cases cover both spellings of power (a boolean "on" or the word "off"), the three ways to
// aim (no units for all, a list, or "broadcast"), a negative picture value and the highest unit
// ID, 100. An id beside the command leaves the command itself unchanged. The case name becomes
// part of the test name, so it must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Json, Accepted,
    ::testing::Values(
        AcceptCase{"PowerAll",
                   R"({"command":"power","on":true})",
                   K::Power,
                   T::All,
                   {},
                   true,
                   Input::Dvi,
                   "",
                   0},
        AcceptCase{"PowerWord",
                   R"({"command":"power","power":"off","units":[3,1]})",
                   K::Power,
                   T::Units,
                   {3, 1},
                   false,
                   Input::Dvi,
                   "",
                   0},
        AcceptCase{"InputBroadcast",
                   R"({"command":"input","input":"video","units":"broadcast"})",
                   K::Input,
                   T::Broadcast,
                   {},
                   false,
                   Input::Video,
                   "",
                   0},
        AcceptCase{"PictureSet",
                   R"({"command":"picture","set":{"name":"gamma","value":-2},"units":[100]})",
                   K::Picture,
                   T::Units,
                   {100},
                   false,
                   Input::Dvi,
                   "gamma",
                   -2},
        AcceptCase{"StatusIdIgnoredByTheWall",
                   R"({"command":"status","id":"x7"})",
                   K::Status,
                   T::All,
                   {},
                   false,
                   Input::Dvi,
                   "",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// The input at the top belongs to the design as a whole and is kept apart from those of its
// groups. The second group writes last before first and still reads as 5 to 6, because fields are
// found by name and not by position. The id comes back beside the command, not inside it.
TEST(Json, ADesignAndItsGroups) {
    const ParsedCommand p = CommandFromJsonText(
        R"({"command":"design","input":"pc","groups":[{"first":1,"last":4,"input":"video"},
            {"last":6,"first":5,"input":"dvi"}],"id":"d1"})");
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.command.input, Input::Pc);
    // Asserted, since the lines below index both groups.
    ASSERT_EQ(p.command.groups.size(), 2u);
    EXPECT_EQ(p.command.groups[0].firstUnit, 1);
    EXPECT_EQ(p.command.groups[0].lastUnit, 4);
    EXPECT_EQ(p.command.groups[0].input, Input::Video);
    EXPECT_EQ(p.command.groups[1].firstUnit, 5);
    EXPECT_EQ(p.command.groups[1].lastUnit, 6);
    EXPECT_EQ(p.id, "d1");
}

// When the caller already knows the kind, the document may not name one. Even a "command" that
// agrees with the caller is refused as an unknown field, so the two can never contradict each
// other.
TEST(Json, TheKindFromElsewhereTakesNoCommandField) {
    EXPECT_TRUE(CommandFromJsonText(R"({"power":"on"})", K::Power).ok);
    const ParsedCommand p = CommandFromJsonText(R"({"command":"power","on":true})", K::Power);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.error, "unknown field \"command\"");
}

struct RefusalCase {
    const char* doc;
    const char* error; // part of the refusal
};

// A refusal starts with the field at fault and goes inward for nested ones, as in "groups: first:
// ", and it quotes a bad value as it was given. Unknown fields are refused and not skipped, so the
// slip "unit" for "units" cannot turn a command for one unit into one for the whole wall.
TEST(Json, ARefusalNamesTheFieldAtFault) {
    // Some rows guard a boundary: 0 and 101 lie just outside the unit IDs 1 to 100, and 1.5 must
    // not be rounded to one. "PC" is refused because input words are lower case, although a status
    // answer's JSON writes PC. A field given twice is refused at the top and inside a group, since
    // a parser that keeps the last value would read on true, on false as off. An empty unit list
    // is an error and does not mean all units.
    const RefusalCase cases[] = {
        {R"({"command":"power",)", "not JSON"},
        {"[1,2]", "expected a JSON object"},
        {R"({"on":true})", "command: missing"},
        {R"({"command":"reboot"})", "command: expected \"power\""},
        {R"({"command":"power","on":"yes"})", "on: expected true or false, got \"yes\""},
        {R"({"command":"power"})", "power: missing"},
        {R"({"command":"power","power":true})", "power: expected \"on\" or \"off\", got true"},
        {R"({"command":"power","on":true,"on":false})", "\"on\" is given twice"},
        {R"({"command":"design","groups":[{"first":1,"first":2,"last":4,"input":"dvi"}]})",
         "\"first\" is given twice"},
        {R"({"command":"input","input":"hdmi"})",
         "input: expected \"dvi\", \"pc\" or \"video\", got \"hdmi\""},
        {R"({"command":"input","input":"PC"})", "input: expected"},
        {R"({"command":"input"})", "input: missing"},
        {R"({"command":"status","units":[0]})", "units: 0 is not a unit ID"},
        {R"({"command":"status","units":[101]})", "units: 101 is not a unit ID (1..100)"},
        {R"({"command":"status","units":[1.5]})", "units: 1.5 is not a unit ID"},
        {R"({"command":"status","units":[2,2]})", "units: 2 is listed twice"},
        {R"({"command":"status","units":[]})", "units: the list is empty"},
        {R"({"command":"status","units":"some"})", "units: expected a list"},
        {R"({"command":"status","unit":[1]})", "unknown field \"unit\""},
        {R"({"command":"status","id":7})", "id: expected a non-empty text"},
        {R"({"command":"picture","set":{"name":"gamma"}})", "set: expected {"},
        {R"({"command":"picture","set":{"name":"gamma","value":2.5}})", "set: expected {"},
        {R"({"command":"picture","set":{"name":"","value":2}})", "set: expected {"},
        {R"({"command":"tracking"})", "command: expected \"power\""},
        {R"({"command":"design"})", "groups: missing"},
        {R"({"command":"design","groups":{}})", "groups: expected a list"},
        {R"({"command":"design","groups":[{"first":1,"input":"dvi"}]})",
         "groups: each group needs first, last and input"},
        {R"({"command":"design","groups":[{"last":2,"input":"dvi"}]})",
         "groups: each group needs first, last and input"},
        {R"({"command":"design","groups":[{"first":"1","last":2,"input":"dvi"}]})",
         "groups: first: \"1\" is not a unit ID"},
        {R"({"command":"design","groups":[{"first":1,"last":2}]})",
         "groups: each group needs first, last and input"},
        {R"({"command":"design","groups":[{"first":1,"last":2,"input":"dvi","x":1}]})",
         "groups: unknown field \"x\""},
        {R"({"command":"design","groups":[3]})", "groups: each group is an object"},
    };
    for (const RefusalCase& c : cases) {
        const ParsedCommand p = CommandFromJsonText(c.doc);
        EXPECT_FALSE(p.ok) << c.doc;
        // Searching for a part leaves the rest of the wording free to change, while the field and
        // the reason stay fixed.
        EXPECT_NE(p.error.find(c.error), std::string::npos) << c.doc << " -> " << p.error;
        // None of these documents holds a usable id, one giving the number 7, so nothing may be
        // handed back as one.
        EXPECT_EQ(p.id, "") << c.doc;
    }
}

// The result is written to text and parsed again, so the checks see what a receiver would see.
TEST(Json, AResultRoundTrips) {
    CommandResult r;
    r.accepted = true;
    r.answered = {1, 3};
    r.silent = {2};
    r.notReached = {4};
    r.text = "STATUS: 2 of 4 answered; 2 silent; 4 not reached";
    // The unit's values are held as JSON text but have to go out as a nested object, not as a
    // quoted string; the read of quvaId below works only in that form.
    r.answers = {{1, R"({"complete":true,"quvaId":1})"}};
    const json j = json::parse(JsonText(ResultToJson(r)));
    EXPECT_EQ(j["accepted"], true);
    EXPECT_FALSE(j.contains("refusal"));
    EXPECT_EQ(j["answered"], json::array({1, 3}));
    EXPECT_EQ(j["silent"], json::array({2}));
    EXPECT_EQ(j["notReached"], json::array({4}));
    EXPECT_EQ(j["text"], r.text);
    EXPECT_EQ(j["answers"][0]["unit"], 1);
    EXPECT_EQ(j["answers"][0]["values"]["quvaId"], 1);

    CommandResult refused;
    // The byte 0xFF can never occur in UTF-8, and the JSON library by default throws when it
    // writes such a string. The expected text has the replacement character, bytes EF BF BD, in
    // its place, so a refusal with broken text still reaches the caller.
    refused.refusal = "unit 7 is not on the wall \xff";
    const json k = json::parse(JsonText(ResultToJson(refused)));
    EXPECT_EQ(k["accepted"], false);
    EXPECT_EQ(k["refusal"], "unit 7 is not on the wall \xEF\xBF\xBD"); // still valid JSON
    // A result without answers leaves the key out and does not send an empty list.
    EXPECT_FALSE(k.contains("answers"));
}

// A word written for a kind must lead back to the same kind. The kinds are listed by hand, so a
// new one has to be added to the loop to be checked.
TEST(Json, CommandWordsBothWays) {
    for (const K kind : {K::Power, K::Input, K::Status, K::Picture, K::Design}) {
        EXPECT_EQ(CommandKindOf(CommandWord(kind)), kind) << CommandWord(kind);
    }
    // Words match by case: "power" is a command, "Power" gives no kind.
    EXPECT_FALSE(CommandKindOf("Power"));
}

} // namespace
