// What novu-cli prints from the answers: the core's decoders turned into the
// JSON a script reads and the lines a person reads, and the one-line
// descriptions of frames the monitor shows.
#include <gtest/gtest.h>

#include "CliBench.h"
#include "engine/ConverterCommands.h"
#include "protocol/HexDigit.h"
#include "tools/cli/CliJson.h"
#include "tools/cli/CliReport.h"
#include "wall/Answers.h"

using namespace novu;
using namespace novu::cli;
using namespace novu::cli::test;
using novu::test::B;

namespace {

// Builds frames by hand and compares what the report and monitor functions make of them; no
// command is run and no link is opened. Payload bytes pass through Answer into a frame, which goes
// straight to AnswerJson or DescribeAnswer, or into a RunOutcome that a Report joins with the
// request, settings and plan. The remaining tests cover JSON escaping, traffic lines and exit
// codes. Has looks for a piece inside a longer text, so checks made with it do not depend on the
// order of the fields around that piece.
bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

TEST(CliReport, StatusAsJson) {
    const std::string json = AnswerJson(Reading::Status, Answer(0x87, StatusData(4)));
    // Each temperature comes twice: as text with its sign and the three UTF-8 bytes of the degree
    // symbol, and as a bare number, so +40 in temperature1 stands beside 40 in
    // temperature1Celsius.
    for (const char* piece :
         {"\"complete\":true", "\"quvaId\":4", "\"power\":\"ON\"", "\"input\":\"DVI\"",
          "\"resolution\":\"1280x1024x60\"", "\"temperature1\":\"+40\xE2\x84\x83\"",
          "\"temperature1Celsius\":40", "\"temperature2Celsius\":-127", "\"fan\":\"GOOD\"",
          "\"firmware\":\"100703.2\"", "\"novuVersion\":\"110929\"", "\"ipSerial\":\"12345678\"",
          "\"elapsedHours\":12"}) {
        EXPECT_TRUE(Has(json, piece)) << piece << " in " << json;
    }
    Bytes data = StatusData(4);
    data[10] = 0xFF; // the unit cannot read that sensor
    EXPECT_TRUE(
        Has(AnswerJson(Reading::Status, Answer(0x87, data)), "\"temperature1Celsius\":null"));
}

TEST(CliReport, AStatusAnswerOfTheWrongLengthSaysCheckPower) {
    Bytes data = StatusData(2);
    // One byte too few is enough to make the answer incomplete: power then carries the warning
    // text and elapsedHours is left out altogether.
    data.pop_back();
    const std::string json = AnswerJson(Reading::Status, Answer(0x87, data));
    EXPECT_TRUE(Has(json, "\"complete\":false")) << json;
    EXPECT_TRUE(Has(json, "\"power\":\"Check Power\"")) << json;
    EXPECT_FALSE(Has(json, "elapsedHours")) << json;
}

TEST(CliReport, PictureValuesWithTheirRanges) {
    // Index 0 of the payload is the unit number and 53 its last byte, the gamma. The gain is 0x03
    // * 256 + 0xFF = 1023, the top of its range; read low byte first it would be 65283 and the
    // checks below would fail.
    Bytes data(54, 0);
    data[0] = 1;
    data[2] = 200; // brightness beyond its row: shown, and said so
    data[13] = 0x03;
    data[14] = 0xFF; // RGB gain R, two bytes, high first
    data[53] = 6;
    // The bench only holds settings, request and plan here, and the outcome is filled in by hand.
    // The columns are set before BuildPlan because the plan is made from the settings as well as
    // the request.
    CliBench b;
    b.settings.columns = 1;
    b.request = ParseArguments({"picture"}).request;
    b.plan = BuildPlan(b.request, b.settings);
    RunOutcome out;
    // A target is a unit and a channel: a wall unit has channel -1, while a converter target, as
    // in the tracking test below, has unit 0 and a real channel.
    out.targets.push_back({{1, -1}, TargetOutcome::State::Answered, Answer(0x88, data)});
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    const std::string json = JsonText(report);
    EXPECT_TRUE(Has(json, "\"brightness\":200")) << json;
    EXPECT_TRUE(Has(json, "\"rgbGainR\":1023")) << json;
    EXPECT_TRUE(Has(json, "\"gamma\":6")) << json;
    const std::string text = HumanText(report);
    EXPECT_TRUE(Has(text, "brightness        200   (outside 0..100)")) << text;
    EXPECT_TRUE(Has(text, "rgb-gain-r        1023  (0..1023)")) << text;

    Bytes shortData(40, 0);
    // The report is not built again, so this check relies on it seeing the answer replaced in out.
    // With 40 bytes instead of 54 the picture is marked incomplete.
    out.targets[0].answer = Answer(0x88, shortData);
    EXPECT_TRUE(Has(JsonText(report), "\"picture\":{\"complete\":false")) << JsonText(report);
}

TEST(CliReport, JsonStringsAreEscaped) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(JsonString("+37\xE2\x84\x83"), "\"+37\xE2\x84\x83\"");
    EXPECT_EQ(JsonObject().Add("n", 3).Add("s", "x").AddNull("z").Text(),
              "{\"n\":3,\"s\":\"x\",\"z\":null}");
}

// A device path is bytes, not text: what is not UTF-8 must still give a
// document every JSON reader takes.
TEST(CliReport, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    EXPECT_EQ(JsonString("/dev/tty\xFF"), "\"/dev/tty\xEF\xBF\xBD\"");
    // 0xC3 opens a two-byte UTF-8 sequence, but the parenthesis after it cannot continue one. Only
    // 0xC3 is replaced, by the bytes EF BF BD, and the parenthesis must survive.
    const std::string doc =
        LinkFailureJson("status", "serial /dev/\xC3(", "cannot open the serial port");
    EXPECT_NE(doc.find("serial /dev/\xEF\xBF\xBD("), std::string::npos) << doc;
}

struct SentCase {
    Bytes frame;
    const char* text;
};

TEST(CliReport, FramesDescribedForTheMonitor) {
    // A frame is 2, the command, a count, that many bytes, then 3. The first counted byte is the
    // address: 0 is every unit, and 109 is 100 + 9, converter 9, followed by channel 0 for DVIC2.
    // The gain value is 1 * 256 + 0x23 = 291. The last frame promises two bytes and stops, so it
    // is no command.
    const SentCase sent[] = {
        {B({2, 0x40, 2, 3, 1, 3}), "power on (0x40) to unit 3"},
        {B({2, 0x41, 1, 0, 3}), "power off (0x41) to every unit (broadcast)"},
        {B({2, 0x8A, 3, 2, 1, 42, 3}), "brightness (0x8A) to unit 2, value 42"},
        {B({2, 0xDE, 4, 5, 1, 0x22, 3, 3}), "input PC (0xDE) to unit 5, layout 2x2, position 3"},
        {B({2, 0xB5, 4, 1, 1, 1, 0x23, 3}), "RGB gain (0xB5) to unit 1, value 291"},
        {B({2, 0x95, 3, 109, 0, 2, 3}), "dmcAspectRatio (0x95) to converter 9 DVIC2, value 2"},
        {B({2, 0x40, 2}), "no command frame"},
    };
    for (const SentCase& c : sent) {
        EXPECT_EQ(DescribeSent(c.frame.data(), c.frame.size()), c.text);
    }
    EXPECT_EQ(DescribeAnswer(Answer(0x40, {3, 1})), "answer to power on (0x40) from unit 3");
    EXPECT_TRUE(Has(DescribeAnswer(Answer(0x87, StatusData(2))),
                    "status of unit 2: QUVA ID 2, Power Status ON"));
    // Tracking bytes are offset by 127: 77 gives -50, 127 gives 0, 104 gives -23 and 167 gives 40.
    EXPECT_TRUE(Has(DescribeAnswer(Answer(0x4B, {1, 1, 77, 127, 104, 167})),
                    "tracking of unit 1: frequency -50, phase 0, line-start -23, pixel-start 40"));
}

TEST(CliReport, TrafficLinesSplitABurstIntoItsFrames) {
    // Two stray bytes come before the answers in the burst, yet their line is expected last, after
    // one line for each frame.
    Bytes burst = {0x55, 0x66};
    const Bytes a = Answer(0x40, {1, 1});
    const Bytes c = Answer(0x41, {2, 1});
    burst.insert(burst.end(), a.begin(), a.end());
    burst.insert(burst.end(), c.begin(), c.end());
    const auto lines = TrafficLines(Direction::Received, burst.data(), burst.size(), false, "T");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "T recv  " + HexText(a) + "  answer to power on (0x40) from unit 1");
    EXPECT_TRUE(Has(lines[1], "power off (0x41) from unit 2"));
    EXPECT_TRUE(Has(lines[2], "2 bytes outside any answer frame"));
    // The fourth argument selects the form of the lines: false gave plain text above, true gives
    // JSON.
    const auto json = TrafficLines(Direction::Sent, a.data(), 6, true, "T");
    ASSERT_EQ(json.size(), 1u);
    EXPECT_TRUE(Has(json[0], "\"direction\":\"sent\"")) << json[0];
}

// The names the monitor gives converter frames are the converter table's own.
TEST(CliReport, EveryConverterCommandIsNamedInTheTraffic) {
    // The loop runs over the table itself, so a command added there is checked without a change
    // here. Address 101 with channel 1 must read as converter 1 DVIC1.
    for (const ConverterCommand& c : ConverterCommandTable()) {
        const Bytes frame{2, c.code, 2, 101, 1, 3};
        EXPECT_EQ(DescribeSent(frame.data(), frame.size()),
                  std::string(c.name) + " (" + HexCode(c.code) + ") to converter 1 DVIC1");
        // An answer to a read is shown decoded; any other is named.
        const Bytes answer = Answer(c.code, {101, 1});
        if (wall::ReadingOfAnswer(answer) == Reading::Ack) {
            EXPECT_TRUE(Has(DescribeAnswer(answer), c.name)) << DescribeAnswer(answer);
        }
    }
}

TEST(CliReport, AConverterReadAnsweredByAnotherKindIsSaidSo) {
    CliBench b;
    b.request = ParseArguments(Words("converter tracking")).request;
    b.plan = BuildPlan(b.request, b.settings);
    RunOutcome out;
    // The target counts as answered although 0x87 is a status answer and the command was a
    // tracking read. The mismatch therefore has to show in the report's text, not in the target's
    // state.
    out.targets.push_back(
        {{0, ChannelDvic1}, TargetOutcome::State::Answered, Answer(0x87, {101, 1})});
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    EXPECT_TRUE(Has(HumanText(report), "the answer is no converter tracking answer"))
        << HumanText(report);
}

TEST(CliReport, TheSummaryCountsWhoAnswered) {
    CliBench b;
    b.settings.columns = 3;
    b.request = ParseArguments(Words("power on --all")).request;
    b.plan = BuildPlan(b.request, b.settings);
    RunOutcome out;
    out.targets = {{{1, -1}, TargetOutcome::State::Answered, {}},
                   {{2, -1}, TargetOutcome::State::Silent, {}},
                   {{3, -1}, TargetOutcome::State::Answered, {}}};
    const Report report{b.request, b.settings, b.plan, out, "lan 127.0.0.1:1"};
    EXPECT_EQ(SummaryText(report), "power on: 2 of 3 answered; silent: unit 2\n");
    // Unit 3 moves from answered to not reached: the count drops from 2 to 1, but the total stays
    // 3.
    out.targets[2].state = TargetOutcome::State::NotReached;
    EXPECT_EQ(SummaryText(report),
              "power on: 1 of 3 answered; silent: unit 2; not reached: unit 3\n");
}

TEST(CliReport, ExitCodes) {
    Plan plan;
    plan.jobs.resize(1);
    RunOutcome out;
    // The same outcome is made worse step by step, and each step must change the code: answered is
    // Ok, one silent unit beside it is Silent, a lost link on top is Link.
    out.targets.push_back({{1, -1}, TargetOutcome::State::Answered, {}});
    EXPECT_EQ(ExitCodeOf(plan, out), Exit::Ok);
    out.targets.push_back({{2, -1}, TargetOutcome::State::Silent, {}});
    EXPECT_EQ(ExitCodeOf(plan, out), Exit::Silent);
    out.linkLost = true; // a lost link outweighs a silent unit: no unit could have answered
    EXPECT_EQ(ExitCodeOf(plan, out), Exit::Link);
    RunOutcome refused;
    // No target is listed here, so the entry in boxes alone must be enough for Failure.
    refused.boxes.push_back("ProtocolFunc()");
    EXPECT_EQ(ExitCodeOf(plan, refused), Exit::Failure);
    Plan broadcast;
    // A broadcast expects no answers, so an outcome without targets is still Ok.
    broadcast.broadcast = true;
    broadcast.jobs.resize(1);
    EXPECT_EQ(ExitCodeOf(broadcast, RunOutcome{}), Exit::Ok);
}

} // namespace
