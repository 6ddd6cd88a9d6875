/*
 * Checks how a unit's status answer is decoded, from raw bytes to the texts and digits that are
 * shown. SampleData builds one good block of 35 data bytes, StatusFrame wraps it as a frame, and
 * DecodeStatus turns that into a verdict with texts. The parameterized suites then change one byte
 * or swap the whole frame, so a failure points at a single rule. The remaining tests call smaller
 * helpers directly: temperature, resolution, the IP serial in both directions, and values as
 * numbers. Frames are built afresh in each test, so nothing depends on the order of the tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/StatusAnswerData.h"
#include "protocol/StatusAnswer.h"
#include "protocol/WireFormat.h"

using namespace novu;

namespace {

using Bytes = std::vector<uint8_t>;

// A whole status answer: 02 87 23 DATA(35) CHK 03 inside a 256-byte buffer,
// as the dispatcher leaves it in RxFrame.
std::array<uint8_t, 256> StatusFrame(const Bytes& data) {
    std::array<uint8_t, 256> f{};
    f[0] = 0x02;
    f[1] = 0x87;
    f[2] = 35;
    // Data beyond 35 bytes is cut and missing data stays zero, so the checksum and end byte keep
    // their places whatever is passed in.
    for (std::size_t k = 0; k < data.size() && k < 35; ++k) {
        f[3 + k] = data[k];
    }
    f[38] = 0x00; // checksum is not looked at here
    // Three header bytes, 35 data bytes and the checksum put the end byte at index 39; the frame
    // is 40 bytes long and the rest of the buffer stays zero.
    f[39] = 0x03;
    return f;
}

// The baseline that the other tests edit. A value changed here also changes the expected texts of
// the whole-answer test and the serial digits of the short-span test.
Bytes SampleData() {
    return test::StatusAnswerData({.id = 7,
                                   .power = 1,
                                   .input = 12,
                                   .resolution = 13,
                                   .globalOffset = 1,
                                   .colourTemp = 0,
                                   .autoPower = 1,
                                   .fanStatus = 1,
                                   .temperature1 = 40,
                                   .temperature2 = 0xFE,
                                   .fanHealth = '1',
                                   .firmware = {1, 0, 0, 7, 0, 3, 2},
                                   .ipSerial = {1, 2, 3, 4, 5, 6, 7, 0x0A},
                                   .elapsed = {0, 0, 1, 2, 3, 4}});
}

} // namespace

TEST(StatusAnswer, WholeAnswerDecodesEveryField) {
    const auto frame = StatusFrame(SampleData());
    const StatusView v = DecodeStatus(frame);
    ASSERT_EQ(v.verdict, StatusVerdict::Decoded);
    // Listed by field index, since the loop compares by position. The firmware digits 1 0 0 7 0 3
    // 2 become 100703.2, with the dot before the last digit. The final text is the console's own
    // version and comes from no byte of the frame.
    const std::array<std::string, StatusFieldCount> expected{
        "7",          "ON",        "PC",       "1280x1024x60", "ON",       "NORMAL", "ON",
        "FULL SPEED", "+40\u2103", "-1\u2103", "GOOD",         "100703.2", "110929"};
    for (int f = 0; f < StatusFieldCount; ++f) {
        EXPECT_EQ(v.texts[f], expected[f]) << StatusFieldLabels[f];
    }
    // The serial digit 0x0A after a refresh shows as 0.
    EXPECT_EQ(v.ipSerial, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(v.elapsed, (std::array<uint8_t, 6>{0, 0, 1, 2, 3, 4}));
    // Leading zeros are kept: six digits give six characters.
    EXPECT_EQ(DigitsText(v.elapsed), "001234");
}

struct TemperatureCase {
    const char* name;
    uint8_t value;
    const char* text;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// TemperatureCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TemperatureCase& c, std::ostream* os) {
    *os << c.name;
}

class TemperatureCases : public ::testing::TestWithParam<TemperatureCase> {};

// Up to 0x7F the byte is the number of degrees. From 0x80 on it is the byte minus 255, so 0x80
// gives 128 - 255 = -127 and 0xFE gives -1. By the same sum 0xFF would be a minus zero, and it
// reads as the error instead.
TEST_P(TemperatureCases, SignDegreesAndError) {
    EXPECT_EQ(TemperatureText(GetParam().value), GetParam().text);
}

// The degree sign is written as its three UTF-8 bytes, so the expected text does not depend on the
// source encoding. GoogleTest needs the names from the lambda to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Status, TemperatureCases,
                         ::testing::Values(TemperatureCase{"Zero", 0x00, "+0\xE2\x84\x83"},
                                           TemperatureCase{"HighestPlus", 0x7F, "+127\xE2\x84\x83"},
                                           TemperatureCase{"LowestMinus", 0x80, "-127\xE2\x84\x83"},
                                           TemperatureCase{"MinusOne", 0xFE, "-1\xE2\x84\x83"},
                                           TemperatureCase{"SensorError", 0xFF, "ERROR"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two indexes count different things: dataIndex starts at the first data byte, which is byte 3
// of the frame, while field is a position in the decoded texts. The resolution, for example, is
// data byte 4 but text 3.
struct ByteTextCase {
    const char* name;
    std::size_t field;
    std::size_t dataIndex;
    uint8_t value;
    const char* text;
};

void PrintTo(const ByteTextCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusByteCases : public ::testing::TestWithParam<ByteTextCase> {};

TEST_P(StatusByteCases, OneByteOneText) {
    const auto& c = GetParam();
    Bytes d = SampleData();
    d[c.dataIndex] = c.value;
    // The frame is a temporary that is gone after this statement, so the view must not refer to
    // its bytes when the text is compared below.
    const StatusView v = DecodeStatus(StatusFrame(d));
    ASSERT_EQ(v.verdict, StatusVerdict::Decoded);
    EXPECT_EQ(v.texts[c.field], c.text);
}

constexpr std::size_t F(StatusField f) {
    return static_cast<std::size_t>(f);
}

// The rows sit on the edges of each rule. Any non-zero power byte is ON, but a fan mode of 2 falls
// back to AUTO. The resolution table ends at 61, so 62 and 255 give the same text, while 35 lies
// inside it and has a text of its own.
INSTANTIATE_TEST_SUITE_P(
    Status, StatusByteCases,
    ::testing::Values(
        ByteTextCase{"PowerOff", F(StatusField::PowerStatus), 2, 0, "OFF"},
        ByteTextCase{"PowerAnyOtherIsOn", F(StatusField::PowerStatus), 2, 0x80, "ON"},
        ByteTextCase{"InputDvi", F(StatusField::InputSource), 3, 11, "DVI"},
        ByteTextCase{"InputVideo", F(StatusField::InputSource), 3, 2, "VIDEO"},
        ByteTextCase{"InputOther", F(StatusField::InputSource), 3, 1, "Unknown"},
        ByteTextCase{"ResolutionFirst", F(StatusField::Resolution), 4, 0, "640x480x60"},
        ByteTextCase{"ResolutionNoSignal", F(StatusField::Resolution), 4, 35, "No Signal"},
        ByteTextCase{"ResolutionLast", F(StatusField::Resolution), 4, 61, "1920x1080px50"},
        ByteTextCase{"ResolutionAboveTable", F(StatusField::Resolution), 4, 62, "Not Supported"},
        ByteTextCase{"ResolutionFarAbove", F(StatusField::Resolution), 4, 255, "Not Supported"},
        ByteTextCase{"GlobalOffsetOff", F(StatusField::GlobalOffset), 6, 0, "OFF"},
        ByteTextCase{"ColourStudio", F(StatusField::ColorTemp), 7, 2, "STUDIO"},
        ByteTextCase{"AutoPowerOff", F(StatusField::AutoPower), 8, 0, "OFF"},
        ByteTextCase{"FanAuto", F(StatusField::FanStatus), 9, 0, "AUTO"},
        ByteTextCase{"FanModeTwoIsAuto", F(StatusField::FanStatus), 9, 2, "AUTO"},
        ByteTextCase{"FanError", F(StatusField::Fan), 12, '0', "ERROR"},
        ByteTextCase{"FanDontCare", F(StatusField::Fan), 12, '2', "DON'T CARE"},
        // A digit value, not the ASCII digit, is not a fan health code.
        ByteTextCase{"FanBinaryOne", F(StatusField::Fan), 12, 1, "UnKnown"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusAnswer, ResolutionTableHasItsSixtyTwoEntries) {
    // Spot checks across the table: a shift by one entry changes these.
    EXPECT_EQ(ResolutionText(18), "1080ix60");
    EXPECT_EQ(ResolutionText(28), "PAL");
    // An entry of the table whose own text is Unknown, as opposed to the Not Supported given
    // outside the table.
    EXPECT_EQ(ResolutionText(34), "Unknown");
    EXPECT_EQ(ResolutionText(38), "853x480x50");
    EXPECT_EQ(ResolutionText(55), "1140x900x60");
    EXPECT_EQ(ResolutionText(60), "1920x1080px60");
    // The index is signed, so the lower end needs its own check besides the upper one.
    EXPECT_EQ(ResolutionText(-1), "Not Supported");
}

struct ShapeCase {
    const char* name;
    Bytes frame;
    StatusVerdict verdict;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusShapeCases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(StatusShapeCases, JudgesTheFrameFirst) {
    const auto& c = GetParam();
    std::array<uint8_t, 256> rx{};
    // The copy has no bound of its own: a row's frame must fit in 256 bytes. Bytes after it stay
    // zero, as in a cleared receive buffer.
    std::copy(c.frame.begin(), c.frame.end(), rx.begin());
    const StatusView v = DecodeStatus(rx);
    ASSERT_EQ(v.verdict, c.verdict);
    // A status answer of the wrong length still shows the unit's ID, and the other fields fall
    // back to fixed texts. The expected ID of 4 is byte 3 of the frame, so a new WrongLength row
    // has to carry 0x04 there.
    if (c.verdict == StatusVerdict::WrongLength) {
        EXPECT_EQ(v.Text(StatusField::QuvaId), "4");
        EXPECT_EQ(v.Text(StatusField::PowerStatus), "Check Power");
        EXPECT_EQ(v.Text(StatusField::Resolution), "Unknown");
        EXPECT_EQ(v.Text(StatusField::FirmwareVersion), "Unknown");
        EXPECT_EQ(v.Text(StatusField::NovuVersion), "110929");
        EXPECT_EQ(v.ipSerial, (std::array<uint8_t, 8>{}));
    }
}

// The second and third rows differ only in the code byte, 0x42 against 0x87, yet get different
// verdicts: the code is what makes a frame a status answer, and only then does its length matter.
INSTANTIATE_TEST_SUITE_P(Status, StatusShapeCases,
                         ::testing::Values(ShapeCase{"ClearedBuffer", {}, StatusVerdict::NotStatus},
                                           ShapeCase{"AckOfAnotherCommand",
                                                     {0x02, 0x42, 0x02, 0x04, 0x01, 0x00, 0x03},
                                                     StatusVerdict::NotStatus},
                                           ShapeCase{"ShortStatus",
                                                     {0x02, 0x87, 0x02, 0x04, 0x01, 0x00, 0x03},
                                                     StatusVerdict::WrongLength},
                                           // 0x67 counts as a status answer too.
                                           ShapeCase{"AltCodeShort",
                                                     {0x02, 0x67, 0x02, 0x04, 0x01, 0x00, 0x03},
                                                     StatusVerdict::WrongLength}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StatusAnswer, RightLengthWithoutEndByteIsWrong) {
    auto frame = StatusFrame(SampleData());
    // The length byte still says 35, so the missing 0x03 alone has to change the verdict.
    frame[39] = 0x00;
    EXPECT_EQ(DecodeStatus(frame).verdict, StatusVerdict::WrongLength);
}

TEST(StatusAnswer, ShortSpanReadsNothingPastItsEnd) {
    // Only the first 20 bytes of a status answer: no read past them, and the
    // missing end byte makes it a wrong answer.
    const auto whole = StatusFrame(SampleData());
    const StatusView v = DecodeStatus(std::span<const uint8_t>(whole.data(), 20));
    EXPECT_EQ(v.verdict, StatusVerdict::WrongLength);
    // The serial starts at byte 24 of the frame, so a span of 27 bytes holds its first three
    // digits and the other five come out as zero.
    EXPECT_EQ(StatusSerialDigits(std::span<const uint8_t>(whole.data(), 27)),
              (std::array<uint8_t, 8>{1, 2, 3, 0, 0, 0, 0, 0}));
}

TEST(StatusAnswer, SerialDigitTenAfterGetGivesDashes) {
    // The "Get" answer: 02 75 0A ID 01 d0..d7 CHK 03; data bytes 2..9.
    std::array<uint8_t, 256> rx{};
    const Bytes get{0x02, 0x75, 0x0A, 0x04, 0x01, 1, 2, 3, 4, 5, 6, 7, 0x0A, 0x00, 0x03};
    std::copy(get.begin(), get.end(), rx.begin());
    IpSerialRead read = DecodeIpSerialAnswer(rx);
    EXPECT_EQ(read.text, "--------");
    EXPECT_EQ(read.digits[7], 0x0A) << "the Get path keeps the byte as it came";

    // Byte 12 is the last of the eight digits, which start at byte 5. Once it is within 0..9 the
    // whole text appears; before, that one digit had turned all eight places into dashes.
    rx[12] = 8;
    read = DecodeIpSerialAnswer(rx);
    EXPECT_EQ(read.text, "12345678");
}

struct SerialWriteCase {
    const char* name;
    const char* text;
    bool ok;
    std::array<uint8_t, 8> digits;
};

void PrintTo(const SerialWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialWriteCases : public ::testing::TestWithParam<SerialWriteCase> {};

TEST_P(SerialWriteCases, RightAligned) {
    const auto& c = GetParam();
    const auto digits = IpSerialFromText(c.text);
    // An ASSERT, so that a mismatch ends the test here and an empty optional is not dereferenced
    // below.
    ASSERT_EQ(digits.has_value(), c.ok);
    if (c.ok) {
        EXPECT_EQ(*digits, c.digits);
    }
}

// Short input is filled with zeros from the left, so 123 becomes 0 0 0 0 0 1 2 3 and empty text
// becomes eight zeros. Nine digits are refused rather than cut, and one wrong character refuses
// the whole text.
INSTANTIATE_TEST_SUITE_P(
    Status, SerialWriteCases,
    ::testing::Values(SerialWriteCase{"Short", "123", true, {0, 0, 0, 0, 0, 1, 2, 3}},
                      SerialWriteCase{"Empty", "", true, {}},
                      SerialWriteCase{"Full", "98765432", true, {9, 8, 7, 6, 5, 4, 3, 2}},
                      SerialWriteCase{"NineDigits", "123456789", false, {}},
                      SerialWriteCase{"NotADigit", "12a4", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The values themselves, for a program to act on: one decoder for every
// front end that shows a unit's temperature or input.
TEST(StatusValues, TemperatureAndInputAsNumbers) {
    // An empty optional means no reading, which keeps the sensor error 0xFF apart from a real 0
    // degrees.
    const std::pair<uint8_t, std::optional<int>> degrees[] = {
        {0x00, 0}, {0x19, 25}, {0x7F, 127}, {0x80, -127}, {0xF6, -9}, {0xFE, -1}, {0xFF, {}}};
    for (const auto& [byte, celsius] : degrees) {
        // The cast makes a failure show the byte as a number; streamed as it is, it would appear
        // as a character.
        EXPECT_EQ(novu::TemperatureCelsius(byte), celsius) << int(byte);
    }
    // Bytes without a known input, such as 0 and 3, give no value instead of a default input.
    const std::pair<uint8_t, std::optional<uint8_t>> inputs[] = {
        {11, novu::InputDvi1}, {12, novu::InputDvi2}, {2, novu::InputVideo}, {0, {}}, {3, {}}};
    for (const auto& [byte, state] : inputs) {
        EXPECT_EQ(novu::InputSourceState(byte), state) << int(byte);
    }
}

// Every value of the unit's; the console's own version is no value of it.
TEST(StatusValues, AUnitThatNeverAnsweredShowsUnknownEverywhereButTheConsolesVersion) {
    const auto texts = novu::StatusNoAnswerTexts();
    ASSERT_EQ(texts.size(), std::size_t(novu::StatusFieldCount));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool own = i == std::size_t(novu::StatusField::NovuVersion);
        EXPECT_EQ(texts[i], own ? novu::VersionStampText() : novu::StatusNoAnswerText) << i;
    }
}

} // namespace
