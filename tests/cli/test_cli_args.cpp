// The arguments of novu-cli: what is refused before anything is opened or
// sent (and what the refusal says is allowed), and what an accepted command
// asks the engine for.
#include <gtest/gtest.h>

#include "CliBench.h"
#include "engine/SessionState.h"
#include "tools/cli/CliCommands.h"

using namespace novu;
using namespace novu::cli;
using novu::cli::test::Words;

namespace {

// One refused command line. The name becomes the end of the gtest name, so it must be unique
// within the table and hold only letters and digits. The args are split at spaces by Words, so a
// word containing a space cannot be written here. Neither pointer may be null, and says must not
// be empty: an empty piece is found in any text and would check nothing.
struct RefusedCase {
    const char* name;
    const char* args;
    const char* says; // a piece of the message: what is allowed
};

// Found by gtest through the argument's namespace when it prints a parameter. Without it a failure
// would show the struct's raw bytes, which are only pointers, instead of the row's name.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

// Carries no state of its own: it only ties the row type to the TEST_P below, which gets its row
// through GetParam.
class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Runs once for each row of the table and stops at the parser: no plan is built and no link is
// opened. Both checks are EXPECT, so a line that is wrongly accepted still shows what text came
// with it.
TEST_P(Refused, WithAMessageSayingWhatIsAllowed) {
    const Parsed p = ParseArguments(Words(GetParam().args));
    EXPECT_EQ(p.outcome, ParseOutcome::Error);
    // Looks for a piece of the message, not the whole, so the wording around it can change without
    // touching the table. The full text is printed when the piece is missing.
    EXPECT_NE(p.text.find(GetParam().says), std::string::npos) << p.text;
}

// Many rows sit just outside a limit: brightness 101 for 0..100, phase 64 for 0..63, line-start 11
// for -23..10, delay 39 for 40..1000. Moving a limit therefore means changing both the arguments
// and the expected text. Others depend on arithmetic or expansion: 11x10 is 110 units, over the
// 100 allowed, and in 1,3,2-4 the range expands to 2, 3 and 4, so unit 3 comes up twice. The
// lambda at the end turns each row's name into the test's suffix, as in
// Cli/Refused.WithAMessageSayingWhatIsAllowed/PowerWord.
INSTANTIATE_TEST_SUITE_P(
    Cli, Refused,
    ::testing::Values(
        RefusedCase{"NoCommand", "--lan 127.0.0.1", "no command given"},
        RefusedCase{"UnknownCommand", "dance", "no command 'dance'"},
        RefusedCase{"UnknownOption", "--colour power on", "unknown option --colour"},
        RefusedCase{"PowerWord", "power up", "'power' takes on|off, not 'up'"},
        RefusedCase{"PowerMissing", "power", "'power' needs on|off"},
        RefusedCase{"TrailingWord", "status now", "unexpected 'now' after 'status'"},
        RefusedCase{"BrightnessAbove", "picture set brightness 101",
                    "brightness takes a whole number 0..100"},
        RefusedCase{"BrightnessBelow", "picture set brightness -1", "0..100, not '-1'"},
        // A typed 300 must not wrap into a small byte that is then sent.
        RefusedCase{"SharpnessWraps", "picture set sharpness 285",
                    "sharpness takes a whole number 0..28"},
        RefusedCase{"GammaZero", "picture set gamma 0", "gamma takes a whole number 1..6"},
        RefusedCase{"NotANumber", "picture set contrast 5x", "not '5x'"},
        RefusedCase{"UnknownRow", "picture set bright 5",
                    "no picture value 'bright'; the names are brightness"},
        RefusedCase{"PhaseAbove", "tracking set phase 64", "phase takes a whole number 0..63"},
        RefusedCase{"LineStart", "tracking set line-start 11", "-23..10"},
        RefusedCase{"InputWord", "input hdmi", "takes dvi, pc or video"},
        RefusedCase{"UnitZero", "--unit 0 status", "--unit takes a unit ID 1..100"},
        RefusedCase{"TwoAddressings", "--unit 2 --all power on",
                    "give one of --unit, --all and --broadcast"},
        RefusedCase{"StatusBroadcast", "--broadcast status", "has no broadcast form"},
        RefusedCase{"ServiceRowBroadcast", "--broadcast picture set wb-gain-r 9",
                    "no broadcast form"},
        RefusedCase{"LanName", "--lan wall/lobby status",
                    "a host name or a dotted IPv4 address like 127.0.0.1, not 'wall/lobby'"},
        RefusedCase{"LanField", "--lan 127.0.0.256 status", "not '127.0.0.256'"},
        RefusedCase{"LanPort", "--lan 127.0.0.1:70000 status", "the port must be 1..65535"},
        RefusedCase{"TwoLinks", "--lan 127.0.0.1 --serial /dev/ttyS0 status", "give one link"},
        RefusedCase{"SizeTooBig", "--size 11x10 status", "at most 100 units"},
        RefusedCase{"SizeShape", "--size 4 status", "--size takes CxR"},
        RefusedCase{"Retries", "--retries 0 status", "--retries takes a count 1..100"},
        RefusedCase{"Delay", "--delay 39 status", "--delay takes milliseconds 40..1000"},
        RefusedCase{"IdWithoutConverter", "--id 2 status", "--id is for converter commands"},
        RefusedCase{"ConverterUnit", "--unit 2 converter status", "do not apply to 'converter'"},
        RefusedCase{"ConverterId", "converter --id 10 status", "--id takes a converter ID 1..9"},
        RefusedCase{"Channel", "converter --channel 3 status", "--channel takes 1, 2 or all"},
        RefusedCase{"ConverterTint", "converter picture set tint 91",
                    "tint takes a whole number 0..90"},
        RefusedCase{"ConverterAspect", "converter aspect 21:9", "16:9, 4:3, LB(16:9)"},
        RefusedCase{"ConverterOutput", "converter output 19", "a code 1..18"},
        RefusedCase{"ConverterSub", "converter reboot", "no converter subcommand 'reboot'"},
        RefusedCase{"RawNotHex", "raw 02 4G", "'4G' is not hexadecimal"},
        RefusedCase{"RawOddRun", "raw 024", "odd number of hex digits"},
        RefusedCase{"RawEmpty", "raw", "raw needs the bytes"},
        RefusedCase{"WaitWithoutRaw", "--wait 50 status", "--wait is for raw"},
        RefusedCase{"FlagWithValue", "--json=yes status", "--json takes no value"},
        RefusedCase{"UnitTwice", "--unit 1 --unit 3 power on", "--unit is given twice"},
        RefusedCase{"UnitListRepeat", "--unit 1,3,2-4 power on", "names unit 3 twice"},
        RefusedCase{"UnitRangeBackwards", "--unit 5-2 power on", "a list like 1,3,5-8"},
        RefusedCase{"UnitListEmptyItem", "--unit 1,,2 power on", "not '1,,2'"},
        RefusedCase{"SizeTwice", "--size 2x2 --size 3x3 status", "--size is given twice"},
        RefusedCase{"ComZero", "--serial COM0 status", "COM1..COM30, not 'COM0'"},
        RefusedCase{"ComAbove", "--serial COM31 status", "COM1..COM30, not 'COM31'"},
        RefusedCase{"ConnectTimeout", "--connect-timeout 0 status",
                    "--connect-timeout takes milliseconds"},
        RefusedCase{"Timeout", "--timeout x status", "--timeout takes seconds"},
        RefusedCase{"WallWithLan", "--wall hall --lan 127.0.0.1 status",
                    "--wall names its link in the wall file: give no --lan or --serial"},
        RefusedCase{"WallWithSize", "--wall hall --size 2x2 status",
                    "--wall names its size in the wall file: give no --size"}),
    [](const auto& info) { return std::string(info.param.name); });

// One accepted command line and the three things the parsed command must carry. As with the
// refused rows, the name must be unique within its own table and usable in a gtest name; the two
// tables may share names.
struct AcceptedCase {
    const char* name;
    const char* args;
    // It can differ from what was typed: WB_Gain_R comes back as wb-gain-r, +40 as 40, and 0x02 as
    // 02.
    const char* command; // the normalised name
    Shape shape;
    // For the raw rows this is 0x00 whatever bytes are typed: "raw 02" and "raw 0x02 42" both
    // expect it.
    uint8_t code;
};

// A separate overload, since gtest picks the printer by the parameter's type; the one for refused
// rows does not serve here.
void PrintTo(const AcceptedCase& c, std::ostream* os) {
    *os << c.name;
}

// A second fixture, because a TestWithParam class has one parameter type and each suite is
// instantiated with its own table.
class Accepted : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, AsTheConsolesControlWouldAsk) {
    const AcceptedCase& c = GetParam();
    const Parsed p = ParseArguments(Words(c.args));
    // Must come first and must stop the test: after a refusal the request has no command worth
    // comparing, and the parser's text explains the failure better than three mismatches would.
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
    EXPECT_EQ(p.request.command.name, c.command);
    EXPECT_EQ(p.request.command.shape, c.shape);
    EXPECT_EQ(p.request.command.code, c.code);
}

// The shape is not settled by the first words alone: "picture set" gives Stepped for brightness
// and gamma but PerUnit for wb-gain-r and rgb-offset-b, so each kind of row has its own case.
// Options are accepted before the command and after it, as "--all power off" and "power on --all"
// show, and they do not appear in the normalised name. A lone -- is dropped from it too.
INSTANTIATE_TEST_SUITE_P(
    Cli, Accepted,
    ::testing::Values(AcceptedCase{"Power", "power on --all", "power on", Shape::Stepped, 0x40},
                      AcceptedCase{"OptionsFirst", "--all power off", "power off", Shape::Stepped,
                                   0x41},
                      AcceptedCase{"UserRowFollowsMode", "picture set Brightness 42",
                                   "picture set brightness 42", Shape::Stepped, 0x8A},
                      AcceptedCase{"GammaFollowsMode", "picture set gamma 6", "picture set gamma 6",
                                   Shape::Stepped, 0x89},
                      AcceptedCase{"ServiceRowOneUnit", "picture set WB_Gain_R 255",
                                   "picture set wb-gain-r 255", Shape::PerUnit, 0xAC},
                      AcceptedCase{"JsonKeyAsName", "picture set rgbOffsetB 1023",
                                   "picture set rgb-offset-b 1023", Shape::PerUnit, 0xBA},
                      AcceptedCase{"NegativeValue", "tracking set frequency -50",
                                   "tracking set frequency -50", Shape::PerUnit, 0x4C},
                      AcceptedCase{"PlusSign", "tracking set pixel-start +40",
                                   "tracking set pixel-start 40", Shape::PerUnit, 0x4F},
                      AcceptedCase{"TrackingRead", "tracking", "tracking", Shape::PerUnit, 0x4B},
                      AcceptedCase{"TrackingAuto", "tracking auto --broadcast", "tracking auto",
                                   Shape::Stepped, 0x4A},
                      AcceptedCase{"Status", "status --unit 7", "status", Shape::PerUnit, 0x87},
                      AcceptedCase{"FanCheck", "fan check", "fan check", Shape::Stepped, 0x55},
                      AcceptedCase{"ConverterRead", "converter --channel all status",
                                   "converter status", Shape::ConverterRead, 0x87},
                      AcceptedCase{"ConverterInput", "converter input S-VIDEO",
                                   "converter input S-VIDEO", Shape::Converter, 0xAA},
                      AcceptedCase{"ConverterOutputByName", "converter output 1920x1080p@50",
                                   "converter output 1920x1080@50", Shape::Converter, 0xA2},
                      AcceptedCase{"ConverterPip", "converter pip h 100", "converter pip h 100",
                                   Shape::Converter, 0x5D},
                      AcceptedCase{"InlineValue", "--lan=127.0.0.1:4000 raw 0x02 42", "raw 02 42",
                                   Shape::Raw, 0x00},
                      AcceptedCase{"DoubleDash", "raw -- 02", "raw 02", Shape::Raw, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

// Goes one step beyond the tables above: it runs the command's setter on a session state and looks
// at the field it fills, so a value that is parsed correctly but stored in the wrong field or with
// the wrong offset is caught.
TEST(CliArgs, ValuesReachTheStateAsTheConsolesFieldsHoldThem) {
    struct Case {
        const char* args;
        // A predicate rather than an expected number, because each case looks at a different
        // member of the state.
        std::function<bool(const SessionState&)> holds;
    };
    // Signs are kept (line-start -23 is stored as -23), and words become numbers: "fan uncheck"
    // stores 2 and the aspect lb(14:9), typed in lower case, stores 5. Two of the converter cases
    // share ConverterValue.
    const Case cases[] = {
        {"picture set rgb-gain-g 1000", [](const SessionState& s) { return s.RgbGainG == 1000; }},
        {"tracking set line-start -23",
         [](const SessionState& s) { return s.LcdTrackLineStart == -23; }},
        {"fan uncheck", [](const SessionState& s) { return s.FanCheckSelect == 2; }},
        {"converter aspect lb(14:9)", [](const SessionState& s) { return s.ConverterValue == 5; }},
        // The output code goes out as it is, not offset.
        {"converter output 1706x960@60",
         [](const SessionState& s) { return s.ConverterValue == 16; }},
        {"converter tracking set phase 63",
         [](const SessionState& s) { return s.ConverterTrackPhase == 63; }},
    };
    // The ASSERTs leave the whole test at the first case that fails them, so later cases are then
    // not run; a wrong value only fails the EXPECT and the loop goes on.
    for (const Case& c : cases) {
        const Parsed p = ParseArguments(Words(c.args));
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << c.args << ": " << p.text;
        // The setter is called just below, so a command that came without one has to end the test
        // here.
        ASSERT_TRUE(p.request.command.set) << c.args;
        // A new state for each case, so that a value left by an earlier one, such as the aspect's
        // ConverterValue, cannot make a later check pass.
        SessionState s;
        p.request.command.set(s);
        EXPECT_TRUE(c.holds(s)) << c.args;
    }
}

TEST(CliArgs, LinkAndAddressingOptions) {
    // All options in one line, so that one overwriting another would show. The size and the unit
    // agree: 4 x 3 makes 12 units, and unit 12 is addressed.
    const Parsed p = ParseArguments(
        Words("--lan 127.0.0.1:4001 --size 4x3 --retries 5 --delay 40 --unit 12 info"));
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
    EXPECT_EQ(p.request.link.kind, LinkOption::Kind::Lan);
    EXPECT_EQ(p.request.link.host, "127.0.0.1");
    EXPECT_EQ(p.request.link.port, 4001);
    EXPECT_EQ(p.request.columns, 4);
    EXPECT_EQ(p.request.rows, 3);
    EXPECT_EQ(p.request.retries, 5);
    EXPECT_EQ(p.request.delay, 40);
    EXPECT_EQ(p.request.addressing, Addressing::Unit);
    EXPECT_EQ(p.request.unit, 12);

    // With no colon after the address the port falls back to the default constant, compared by
    // name so that the test follows a change of it.
    const Parsed lan = ParseArguments(Words("--lan 127.0.0.1 status"));
    EXPECT_EQ(lan.request.link.port, DefaultLanPort);
    // Host names as the wall file takes them; resolved when the link opens.
    const Parsed named = ParseArguments(Words("--lan wall-lobby.example.org:4002 status"));
    ASSERT_EQ(named.outcome, ParseOutcome::Run) << named.text;
    EXPECT_EQ(named.request.link.host, "wall-lobby.example.org");
    EXPECT_EQ(named.request.link.port, 4002);

    // The two options use different units on the command line but both end in milliseconds:
    // --timeout 5 is seconds and becomes 5000, while --connect-timeout 250 is stored as it is.
    const Parsed timed = ParseArguments(Words("--timeout 5 --connect-timeout 250 status"));
    ASSERT_EQ(timed.outcome, ParseOutcome::Run) << timed.text;
    EXPECT_EQ(timed.request.timeoutMs, 5000);
    EXPECT_EQ(timed.request.connectTimeoutMs, 250);
}

// Keeps the ways to ask for help in step: a command added to this list must have its own help, a
// line in the general help, and the same text by either route.
TEST(CliArgs, HelpForEveryCommandAndVersion) {
    EXPECT_EQ(ParseArguments({"--version"}).outcome, ParseOutcome::Version);
    const Parsed general = ParseArguments({"--help"});
    EXPECT_EQ(general.outcome, ParseOutcome::Help);
    EXPECT_EQ(general.text, GeneralHelp());
    for (const char* command : {"power", "input", "status", "picture", "tracking", "converter",
                                "raw", "monitor", "fan"}) {
        const Parsed p = ParseArguments({command, "--help"});
        EXPECT_EQ(p.outcome, ParseOutcome::Help) << command;
        EXPECT_NE(p.text.find(std::string("novu-cli")), std::string::npos) << command;
        // The two leading spaces look for the command as an indented entry, so that a mere mention
        // of the word after a single space in running text does not count.
        EXPECT_NE(GeneralHelp().find(std::string("  ") + command), std::string::npos) << command;
        EXPECT_EQ(ParseArguments({"help", command}).text, p.text) << command;
    }
    // Asking for help on an unknown command is an error, not a fall back to the general help.
    EXPECT_EQ(ParseArguments({"help", "dance"}).outcome, ParseOutcome::Error);
}

// Tests the address check by itself, without the parser, where text such as "a.b.c.d" could still
// be taken as a host name.
TEST(CliArgs, DottedIpv4) {
    // The lowest and the highest value a field can have, 0 and 255, are both inside the range.
    for (const char* good : {"127.0.0.1", "0.0.0.0", "255.255.255.255"}) {
        EXPECT_TRUE(IsDottedIpv4(good)) << good;
    }
    // Each breaks one rule: too few or too many fields, an empty field or a trailing dot, letters,
    // 256 above the range, a field of four digits although its value is only 4, a leading space,
    // and the IPv6 form. The empty string must be refused as well.
    for (const char* bad : {"", "127.0.0", "127.0.0.1.", "127..0.1", "1.2.3.4.5", "a.b.c.d",
                            "256.1.1.1", "1.2.3.0004", " 1.2.3.4", "::1"}) {
        EXPECT_FALSE(IsDottedIpv4(bad)) << bad;
    }
}

} // namespace
