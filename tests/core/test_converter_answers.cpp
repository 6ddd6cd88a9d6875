// Converter answers and the command value tables.
#include "fixtures/ConverterStatusData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/SessionState.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/FrameCodec.h"

namespace novu {
namespace {

using Rx = std::array<uint8_t, RxFrameSize>;
// (offset into RxFrame, value): offsets count from STX.
using Pokes = std::vector<std::pair<int, uint8_t>>;

// RxFrame as the receive path leaves it: one checksummed answer from STX on,
// zeros after. data holds bytes 3.. of the frame, len of them.
Rx Answer(uint8_t code, uint8_t len, const Pokes& pokes, uint8_t idByte = 101) {
    // Builds a frame in three steps: a zeroed payload, the id byte as its first element, then the
    // pokes. len must be at least 1, because data[0] is written without a check. Pokes come after
    // the id byte, so a poke at offset 3 would replace it.
    std::vector<uint8_t> data(len, 0);
    data[0] = idByte;
    for (auto [offset, value] : pokes) {
        // Offsets count from STX and the payload starts at byte 3, so offset 5 lands in data[2].
        // at() throws for an offset outside the payload: with len 7 the last one accepted is 9,
        // and an offset below 3 turns into a huge index.
        data.at(std::size_t(offset - 3)) = value;
    }
    // Zeroed before the frame is written, so what lies behind it reads as zeros and never as
    // leftovers.
    Rx rx{};
    BuildAnswerFrame(code, data.data(), len, rx.data());
    return rx;
}

// A plausible status answer: DVI in, 1080p60 in and out, all codes valid.
Rx StatusAnswer(const Pokes& extra = {}, uint8_t idByte = 101, uint8_t code = AnswerStatus) {
    // The id byte goes into the sample before the payload is made, the extra pokes into the
    // finished payload. Both happen before BuildAnswerFrame, so the frame is built around the
    // changed bytes and a test needs to name only the bytes it cares about.
    test::ConverterStatusSample sample;
    sample.idByte = idByte;
    std::vector<uint8_t> data = test::ConverterStatusData(sample);
    for (auto [offset, value] : extra) {
        // Same shift as in Answer: the frame offset less the three bytes before the payload. A
        // poke can change a byte of the sample but not lengthen it; at() throws past its end.
        data.at(std::size_t(offset - 3)) = value;
    }
    Rx rx{};
    BuildAnswerFrame(code, data.data(), uint8_t(data.size()), rx.data());
    return rx;
}

// ---- Identity tests ----

TEST(ConverterAnswerIdentity, StatusNeedsCodeAndConverterId) {
    // Each refused row breaks one condition and keeps the other good: id bytes 100 and 110 sit
    // just outside the accepted 101 to 109, and the wrong codes are sent with the good id 101.
    // Both 0x87 and 0x67 must pass at either end of the id range.
    struct Case {
        uint8_t code;
        uint8_t idByte;
        bool expected;
    };
    const Case cases[] = {
        {0x87, 101, true},  {0x67, 101, true},  {0x87, 109, true}, {0x67, 109, true},
        {0x87, 100, false}, {0x87, 110, false}, {0x87, 1, false},  {0x88, 101, false},
        {0x86, 101, false}, {0x47, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " id byte " << int(c.idByte));
        // The frame is a temporary that lives until the call has returned its bool, so the pointer
        // from data() is still good while it is read.
        EXPECT_EQ(IsConverterStatusAnswer(StatusAnswer({}, c.idByte, c.code).data()), c.expected);
    }
}

// Runs all five identity tests on an all-zero buffer. The total picture test matters here as much
// as the stricter ones, since it has no length or id check to fall back on.
TEST(ConverterAnswerIdentity, ClearedBufferIsNoAnswer) {
    // ProtocolFuncToDVI clears RxFrame: a page must not take zeros for an answer.
    const Rx rx{};
    EXPECT_FALSE(IsConverterStatusAnswer(rx.data()));
    EXPECT_FALSE(IsPipDataAnswer(rx.data()));
    EXPECT_FALSE(IsPatternAnswer(rx.data()));
    EXPECT_FALSE(IsConverterTrackingAnswer(rx.data()));
    EXPECT_FALSE(IsTotalPictureAnswer(rx.data()));
}

TEST(ConverterAnswerIdentity, StatusWithoutStxIsNoAnswer) {
    Rx rx = StatusAnswer();
    // Only byte 0 changes. The code and the id byte still match a status answer, so a test that
    // looked at those two alone would wrongly accept the frame.
    rx[0] = 0;
    EXPECT_FALSE(IsConverterStatusAnswer(rx.data()));
}

// Feeds every frame to all five identity tests, so a row shows both who takes the answer and that
// the other four leave it. Rows with five times false are near misses: the right code with a
// length one off (pip takes only 7, pattern only 4, tracking only 6), an id byte of 100, or a
// neighbouring code.
TEST(ConverterAnswerIdentity, EachPageTakesOnlyItsOwnAnswer) {
    struct Case {
        const char* name;
        Rx rx;
        // The order is that of the expectations in the loop below. The rows fill these by
        // position, so a new page needs its column added to every row and its own expectation.
        bool status, pip, pattern, tracking, total;
    };
    const Case cases[] = {
        {"status", StatusAnswer(), true, false, false, false, false},
        {"pip len 7", Answer(0x5F, 7, {}), false, true, false, false, false},
        {"pip len 6", Answer(0x5F, 6, {}), false, false, false, false, false},
        {"pip len 8", Answer(0x5F, 8, {}), false, false, false, false, false},
        {"pattern len 4", Answer(0x60, 4, {}), false, false, true, false, false},
        {"pattern len 5", Answer(0x60, 5, {}), false, false, false, false, false},
        {"tracking id 101", Answer(0x4B, 6, {}, 101), false, false, false, true, false},
        {"tracking id 255", Answer(0x4B, 6, {}, 255), false, false, false, true, false},
        {"tracking id 100", Answer(0x4B, 6, {}, 100), false, false, false, false, false},
        {"tracking len 7", Answer(0x4B, 7, {}, 101), false, false, false, false, false},
        // The display command's acknowledgement of 0x4C is not a tracking answer.
        {"tracking code 0x4C", Answer(0x4C, 6, {}, 101), false, false, false, false, false},
        // The total data test looks at nothing but STX and the code.
        {"total len 7", Answer(0x88, 7, {}), false, false, false, false, true},
        {"total len 3 id 1", Answer(0x88, 3, {}, 1), false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConverterStatusAnswer(c.rx.data()), c.status);
        EXPECT_EQ(IsPipDataAnswer(c.rx.data()), c.pip);
        EXPECT_EQ(IsPatternAnswer(c.rx.data()), c.pattern);
        EXPECT_EQ(IsConverterTrackingAnswer(c.rx.data()), c.tracking);
        EXPECT_EQ(IsTotalPictureAnswer(c.rx.data()), c.total);
    }
}

// ---- Status tables ----

TEST(ConverterStatusTables, ResolutionCodeAroundTheHoleAndTheEnds) {
    // A table shifted by one entry after the hole at 34 would fail 35 and 63.
    const std::pair<int, const char*> cases[] = {
        {0, "640x480x60"},     {2, "800x600x56"},   {17, "1706x960x60"}, {33, "Artificial"},
        {34, "Unknown"},       {35, "No Signal"},   {36, "CPUImage"},    {37, "DontCare"},
        {38, "853x480x50"},    {44, "800x600x50"},  {55, "1140x900x60"}, {56, "576Ix50"},
        {60, "1920x1080px60"}, {62, "1024x576x50"}, {63, "1024x576x60"}, {64, "Unknown"},
        {255, "Unknown"},      {-1, "Unknown"},     {20, "720Px60"},     {18, "1080ix60"},
    };
    for (auto [code, text] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ResolutionCodeText(code), text);
    }
}

TEST(ConverterStatusTables, OnlyCode34IsUnknownInsideTheTable) {
    // Checks both directions over codes 0 to 63: code 34 must read "Unknown", and no other code
    // may. A gap opened elsewhere in the table fails here even if the spot checks above miss it.
    for (int code = 0; code <= 63; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ResolutionCodeText(code) == "Unknown", code == 34);
    }
}

// Each table is probed at its first and last valid code and just outside them. Sync has no
// "Unknown": 1 is "Lock" and the other codes tried, 255 included, fall back to "FreeRun".
TEST(ConverterStatusTables, CodeTablesAndTheirEdges) {
    using Fn = std::string_view (*)(int);
    struct Case {
        const char* name;
        Fn fn;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {"input", ConverterInputName, 0, "Unknown"},
        {"input", ConverterInputName, 1, "DVI"},
        {"input", ConverterInputName, 3, "SDI"}, // not "HDSDI" as in the command's code
        {"input", ConverterInputName, 6, "S-VIDEO"},
        {"input", ConverterInputName, 7, "VIDEO"},
        {"input", ConverterInputName, 8, "Unknown"},
        {"picture", PictureModeText, 0, "Unknown"},
        {"picture", PictureModeText, 1, "User"},
        {"picture", PictureModeText, 4, "Cinema"},
        {"picture", PictureModeText, 5, "Unknown"},
        {"aspect", AspectRatioText, 0, "Unknown"},
        {"aspect", AspectRatioText, 1, "16:9"},
        {"aspect", AspectRatioText, 4, "LBS(16:9)"},
        {"aspect", AspectRatioText, 7, "LBS(14:9)"},
        {"aspect", AspectRatioText, 8, "Unknown"},
        {"pip", PipModeText, 0, "Unknown"},
        {"pip", PipModeText, 1, "Normal"},
        {"pip", PipModeText, 3, "PBP"},
        {"pip", PipModeText, 4, "Unknown"},
        {"pattern", TestPatternText, 0, "Unknown"},
        {"pattern", TestPatternText, 1, "Screen"},
        {"pattern", TestPatternText, 7, "White(10%)"},
        {"pattern", TestPatternText, 8, "16-Gray"},
        {"pattern", TestPatternText, 9, "Unknown"},
        {"sync", SyncModeText, 0, "FreeRun"},
        {"sync", SyncModeText, 1, "Lock"},
        {"sync", SyncModeText, 2, "FreeRun"},
        {"sync", SyncModeText, 255, "FreeRun"},
        {"keylock", KeyLockText, 0, "Unknown"},
        {"keylock", KeyLockText, 1, "On"},
        {"keylock", KeyLockText, 2, "Off"},
        {"keylock", KeyLockText, 3, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.code);
        // The functions return string_view, so this compares the characters and not the pointers.
        EXPECT_EQ(c.fn(c.code), c.text);
    }
}

// The first six bytes are written as plain decimals without padding, then a dot and the seventh.
// So 12, 0, 0, 0, 0, 0, 7 gives "12" and five zeros, then ".7". The text has no fixed width, and a
// three-digit byte takes three places.
TEST(ConverterStatusTables, FirmwareVersionRunsTheNumbersTogether) {
    struct Case {
        std::array<uint8_t, 7> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{1, 0, 2, 3, 4, 5, 6}, "102345.6"},
        {{12, 0, 0, 0, 0, 0, 7}, "1200000.7"},
        {{0, 0, 0, 0, 0, 0, 0}, "000000.0"},
        {{255, 255, 255, 255, 255, 255, 255}, "255255255255255255.255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Pokes pokes;
        for (int k = 0; k < 7; ++k) {
            // The seven version bytes lie at frame offsets 19 to 25.
            pokes.push_back({19 + k, c.bytes[std::size_t(k)]});
        }
        EXPECT_EQ(FirmwareVersionText(StatusAnswer(pokes).data()), c.text);
    }
}

// Bytes 11 to 14 and 16 belong to no field checked here. They hold 9, which the aspect, PIP and
// pattern tables do not know, so a field that slips onto one of them reads "Unknown" and fails.
TEST(ConverterStatusDecode, EveryFieldFromItsOwnByte) {
    // Distinct codes per byte, so a field read from its neighbour shows up.
    const Rx rx = StatusAnswer({{5, 2},
                                {6, 35},
                                {7, 17},
                                {8, 3},
                                {9, 6},
                                {10, 2},
                                {11, 9},
                                {12, 9},
                                {13, 9},
                                {14, 9},
                                {15, 5},
                                {16, 9},
                                {17, 1},
                                {18, 1}});
    const ConverterStatus s = DecodeConverterStatus(rx.data());
    EXPECT_EQ(s.InputSource, "HDMI");
    EXPECT_EQ(s.InputResolution, "No Signal");
    EXPECT_EQ(s.OutputResolution, "1706x960x60");
    EXPECT_EQ(s.PictureMode, "Dynamic");
    EXPECT_EQ(s.AspectRatio, "LB(14:9)");
    EXPECT_EQ(s.PipMode, "PIP");
    EXPECT_EQ(s.TestPattern, "Blue");
    EXPECT_EQ(s.SyncMode, "Lock");
    EXPECT_EQ(s.KeyLock, "On");
    // No poke sets the version bytes, so this text comes from the fixture's defaults; changing
    // those in ConverterStatusSample breaks this line.
    EXPECT_EQ(s.Firmware, "102345.6");
    // The numeric counterpart of SyncMode, taken from the same sync byte 17.
    EXPECT_EQ(s.Lock, 1);
}

// Every poked code lies outside its table, apart from sync, which has no outside: its 0 must read
// as "FreeRun".
TEST(ConverterStatusDecode, OutOfTableCodesReadUnknownAndFreeRun) {
    const Rx rx = StatusAnswer(
        {{5, 0}, {6, 34}, {7, 64}, {8, 0}, {9, 8}, {10, 0}, {15, 9}, {17, 0}, {18, 0}});
    const ConverterStatus s = DecodeConverterStatus(rx.data());
    EXPECT_EQ(s.InputSource, "Unknown");
    EXPECT_EQ(s.InputResolution, "Unknown");
    EXPECT_EQ(s.OutputResolution, "Unknown");
    EXPECT_EQ(s.PictureMode, "Unknown");
    EXPECT_EQ(s.AspectRatio, "Unknown");
    EXPECT_EQ(s.PipMode, "Unknown");
    EXPECT_EQ(s.TestPattern, "Unknown");
    EXPECT_EQ(s.SyncMode, "FreeRun");
    EXPECT_EQ(s.KeyLock, "Unknown");
    // The sync byte in the frame is 0 but Lock reads 2, so the decoder translates the byte and
    // does not copy it.
    EXPECT_EQ(s.Lock, 2); // ConverterLock's FreeRun
}

// ---- PIP, pattern, tracking, total picture ----

TEST(ConverterPipDecode, PositionsAbove100AreAbsent) {
    struct Case {
        uint8_t h, v;
        std::optional<uint8_t> expH, expV;
    };
    const Case cases[] = {
        {120, 40, std::nullopt, 40}, // only the vertical row is shown
        {0, 100, 0, 100},
        {101, 255, std::nullopt, std::nullopt},
    };
    // Each position is judged by itself: 120 and 40 lose only the horizontal one. 0 and 100 are
    // real positions, so absent must be nullopt and never 0. Mode and SubInput have to come
    // through even when both positions are absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.h) << "," << int(c.v));
        const Rx rx = Answer(AnswerPipData, 7, {{5, 2}, {6, c.h}, {7, c.v}, {8, 4}});
        const PipData d = DecodePipData(rx.data());
        EXPECT_EQ(d.Mode, 2);
        EXPECT_EQ(d.HPosition, c.expH);
        EXPECT_EQ(d.VPosition, c.expV);
        EXPECT_EQ(d.SubInput, 4);
        EXPECT_TRUE(d.SubInputValid());
    }
}

TEST(ConverterPipDecode, SubInputOutsideTheInputCodesIsInvalid) {
    // Valid codes run from 1 to 7, the same range the input names cover; 0 and 8 are the first
    // codes outside.
    const std::pair<uint8_t, bool> cases[] = {{0, false}, {1, true}, {7, true}, {8, false}};
    for (auto [code, valid] : cases) {
        SCOPED_TRACE(int(code));
        const Rx rx = Answer(AnswerPipData, 7, {{5, 3}, {8, code}});
        EXPECT_EQ(DecodePipData(rx.data()).SubInputValid(), valid);
    }
}

TEST(ConverterPatternDecode, CodeAndLock) {
    struct Case {
        uint8_t pattern, sync;
        bool lock;
    };
    // Only sync byte 1 means locked; 0 and 2 both give false. Pattern 9 has no name in the text
    // table, yet the decoder hands it on as it came, so turning a code into text is left to the
    // caller.
    for (const Case& c : {Case{1, 1, true}, Case{8, 0, false}, Case{9, 2, false}}) {
        SCOPED_TRACE(int(c.pattern));
        const Rx rx = Answer(AnswerPattern, 4, {{5, c.pattern}, {6, c.sync}});
        const PatternData d = DecodePatternData(rx.data());
        EXPECT_EQ(d.Pattern, c.pattern);
        EXPECT_EQ(d.Lock, c.lock);
    }
}

// The value is the byte less 127: 0x4D is 77 and gives -50, 0xB1 is 177 and gives 50. The range is
// -127 to 128, and 128 does not fit a signed 8-bit type, so the fields must be wider than that.
TEST(ConverterTrackingDecode, BytesAreOffsetBy127) {
    const std::pair<uint8_t, int> cases[] = {{0x7F, 0},   {0x4D, -50},  {0xB1, 50},
                                             {0x68, -23}, {0x00, -127}, {0xFF, 128}};
    for (auto [byte, value] : cases) {
        SCOPED_TRACE(int(byte));
        const Rx rx = Answer(AnswerTracking, 6, {{5, byte}, {6, byte}, {7, byte}, {8, byte}});
        const TrackingData d = DecodeTrackingData(rx.data());
        EXPECT_EQ(d.Frequency, value);
        EXPECT_EQ(d.Phase, value);
        EXPECT_EQ(d.LineStart, value);
        EXPECT_EQ(d.PixelStart, value);
    }
}

// The test above puts one byte in all four places and cannot notice swapped fields; this one uses
// four different values. 0xA7 is 167, less 127 is 40.
TEST(ConverterTrackingDecode, EachValueFromItsOwnByte) {
    const Rx rx = Answer(AnswerTracking, 6, {{5, 0x4D}, {6, 0x7F + 63}, {7, 0x7F - 23}, {8, 0xA7}});
    const TrackingData d = DecodeTrackingData(rx.data());
    EXPECT_EQ(d.Frequency, -50);
    EXPECT_EQ(d.Phase, 63);
    EXPECT_EQ(d.LineStart, -23);
    EXPECT_EQ(d.PixelStart, 40);
}

// Sharpness 29 is one above its bound of 28. Dropping it must not drop the answer: the fields
// before and after it keep their values.
TEST(ConverterTotalPictureDecode, SharpnessAboveItsBoundIsAbsentOthersTaken) {
    const Rx rx = Answer(AnswerTotalPicture, 7, {{5, 55}, {6, 66}, {7, 29}, {8, 77}, {9, 88}});
    const TotalPictureData d = DecodeTotalPictureData(rx.data());
    EXPECT_EQ(d.Brightness, 55);
    EXPECT_EQ(d.Contrast, 66);
    EXPECT_EQ(d.Sharpness, std::nullopt);
    EXPECT_EQ(d.Color, 77);
    EXPECT_EQ(d.Tint, 88);
}

// The bounds are 100 for brightness, contrast and color, 28 for sharpness and 90 for tint. A
// shared bound of 100 would let sharpness 29 and tint 91 through.
TEST(ConverterTotalPictureDecode, EachBoundIsInclusive) {
    // At the bound: all present. One above: all absent. Each field has its own bound.
    const Rx atBound =
        Answer(AnswerTotalPicture, 7, {{5, 100}, {6, 100}, {7, 28}, {8, 100}, {9, 90}});
    const TotalPictureData in = DecodeTotalPictureData(atBound.data());
    EXPECT_EQ(in.Brightness, 100);
    EXPECT_EQ(in.Contrast, 100);
    EXPECT_EQ(in.Sharpness, 28);
    EXPECT_EQ(in.Color, 100);
    EXPECT_EQ(in.Tint, 90);

    const Rx above =
        Answer(AnswerTotalPicture, 7, {{5, 101}, {6, 101}, {7, 29}, {8, 101}, {9, 91}});
    const TotalPictureData out = DecodeTotalPictureData(above.data());
    EXPECT_EQ(out.Brightness, std::nullopt);
    EXPECT_EQ(out.Contrast, std::nullopt);
    EXPECT_EQ(out.Sharpness, std::nullopt);
    EXPECT_EQ(out.Color, std::nullopt);
    EXPECT_EQ(out.Tint, std::nullopt);

    // Zero is a valid setting, so it must come back as 0 and not as absent.
    const Rx zeros = Answer(AnswerTotalPicture, 7, {});
    const TotalPictureData z = DecodeTotalPictureData(zeros.data());
    EXPECT_EQ(z.Brightness, 0);
    EXPECT_EQ(z.Tint, 0);
}

// ---- Command value tables ----

TEST(ConverterValueCodes, TextsByCodeAndTheirEdges) {
    using Fn = std::string_view (*)(int);
    struct Case {
        const char* name;
        Fn fn;
        int code;
        const char* text;
    };
    // These codes belong to the commands and are numbered apart from the status answer's. Input 3
    // is "HDSDI" here but "SDI" there, so the two sets of tables cannot stand in for each other.
    const Case cases[] = {
        {"aspect", AspectCodeText, 1, "16:9"},
        {"aspect", AspectCodeText, 2, "4:3"},
        {"aspect", AspectCodeText, 7, "LBS(14:9)"},
        {"aspect", AspectCodeText, 0, "Unknown"},
        {"aspect", AspectCodeText, 8, "Unknown"},
        {"pattern", PatternCodeText, 1, "Screen"},
        {"pattern", PatternCodeText, 6, "8-Color"},
        {"pattern", PatternCodeText, 8, "16-Gray"},
        {"pattern", PatternCodeText, 9, "Unknown"},
        {"corner", CornerCodeText, 1, "R/B"},
        {"corner", CornerCodeText, 2, "L/B"},
        {"corner", CornerCodeText, 3, "L/T"},
        {"corner", CornerCodeText, 4, "R/T"},
        {"corner", CornerCodeText, 5, "Adjust"},
        {"corner", CornerCodeText, 6, "Unknown"},
        {"input", PipInputCodeText, 1, "DVI"},
        {"input", PipInputCodeText, 3, "HDSDI"},
        {"input", PipInputCodeText, 6, "S-VIDEO"},
        {"input", PipInputCodeText, 7, "VIDEO"},
        {"input", PipInputCodeText, 0, "Unknown"},
        {"output", OutputResolutionText, 1, "640 x 480, 60 Hz"},
        {"output", OutputResolutionText, 5, "800 x 600, 85 Hz"},
        {"output", OutputResolutionText, 6, "853 x 480, 50 Hz"},
        {"output", OutputResolutionText, 16, "1706 x 960, 60 Hz"},
        {"output", OutputResolutionText, 17, "1920 x 1080p, 50 Hz"},
        {"output", OutputResolutionText, 18, "1920 x 1080p, 60 Hz"},
        {"output", OutputResolutionText, 0, "Unknown"},
        {"output", OutputResolutionText, 19, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.code);
        EXPECT_EQ(c.fn(c.code), c.text);
    }
}

TEST(ConverterValueCodes, OutputResolutionFieldsMatchTheirText) {
    // The numbers and the text of each entry must tell the same story.
    for (int code = 1; code <= OutputResolutionCodeCount; ++code) {
        // Codes start at 1 and the table at 0, so code 1 is entry 0. Code 0 has no entry and must
        // not be used as an index this way.
        const OutputResolution& r = OutputResolutions[std::size_t(code - 1)];
        SCOPED_TRACE(code);
        // Rebuilds the text from the numbers. Only the entries 1920 wide carry a "p": code 18
        // gives "1920 x 1080p, 60 Hz", code 16 gives "1706 x 960, 60 Hz". A new entry of that
        // width must follow the same form.
        const std::string expected = std::to_string(r.Width) + " x " + std::to_string(r.Height) +
                                     (r.Width == 1920 ? "p" : "") + ", " + std::to_string(r.Hz) +
                                     " Hz";
        EXPECT_EQ(r.Text, expected);
    }
    EXPECT_EQ(OutputResolutions[15].Width, 1706); // we send 16, the converter reports 17
    // The same mode has two numbers, so a code that was sent cannot be compared directly with the
    // code reported back, nor looked up in the status table.
    EXPECT_EQ(ResolutionCodeText(17), "1706x960x60");
}

} // namespace
} // namespace novu
