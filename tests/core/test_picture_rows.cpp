/*
 * Builds picture answers by hand and checks how they are recognised, decoded into twenty values
 * and judged fit to be shown. The same rows are then checked as a table of command codes, ranges
 * and columns, and as fields of SessionState. Decoding and showing are separate steps: a value
 * outside its row's range is still decoded, and only IsShownFromAnswer turns it down. Frame bytes
 * are addressed by data index, which starts three bytes into the buffer.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "engine/PictureRows.h"

using namespace novu;

namespace {

// 02 88 36 DATA(54) CHK 03 in a 256-byte buffer; data byte k holds k + 100
// unless set.
std::array<uint8_t, 256> PictureFrame(const std::vector<std::pair<int, uint8_t>>& set = {}) {
    // Zeroing the buffer also leaves the checksum at f[57] as 0, and the tests expect such a frame
    // to count as complete.
    std::array<uint8_t, 256> f{};
    f[0] = 0x02;
    f[1] = 0x88;
    f[2] = 54;
    for (int k = 0; k < 54; ++k) {
        // A different filler in each data byte makes a wrong offset visible: data byte 7 holds
        // 107, and the last one, 53, holds 153.
        f[std::size_t(3 + k)] = uint8_t(k + 100);
    }
    for (auto [k, v] : set) {
        // k is a data index from 0 to 53; a larger one would overwrite the checksum or the end
        // byte.
        f[std::size_t(3 + k)] = v;
    }
    f[58] = 0x03;
    return f;
}

} // namespace

struct AnswerCase {
    const char* name;
    int row; // 1..20
    std::vector<std::pair<int, uint8_t>> bytes;
    // What decoding must give, whether or not it is shown.
    uint16_t value;
    bool shown;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureAnswerCases : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(PictureAnswerCases, EachRowFromItsBytes) {
    const auto& c = GetParam();
    const auto frame = PictureFrame(c.bytes);
    ASSERT_TRUE(IsPictureFrame(frame));
    // Both shape checks come first, so a failure below points at the decoding and not at the
    // frame.
    ASSERT_TRUE(IsCompletePictureAnswer(frame));
    const auto values = DecodePictureValues(frame);
    const PictureRow& row = PictureRows[std::size_t(c.row - 1)];
    // The table is indexed from 0 and rows are numbered from 1; this catches a row that sits in
    // the wrong place.
    EXPECT_EQ(row.number, c.row);
    EXPECT_EQ(values[std::size_t(c.row - 1)], c.value);
    EXPECT_EQ(IsShownFromAnswer(row, values[std::size_t(c.row - 1)]), c.shown);
}

// Cases with an empty byte list rely on the filler, so VideoColorByte51 expects 51 + 100 = 151 and
// dimming gets 152, which is above its 100. Rows 10 to 15 take two bytes each, high byte first:
// 0x03 and 0xFF give 3 * 256 + 255 = 1023.
INSTANTIATE_TEST_SUITE_P(
    Picture, PictureAnswerCases,
    ::testing::Values(
        AnswerCase{"BrightnessByte2", 1, {{2, 100}}, 100, true},
        AnswerCase{"BrightnessAbove100NotShown", 1, {{2, 101}}, 101, false},
        AnswerCase{"ContrastByte3", 2, {{3, 0}}, 0, true},
        AnswerCase{"SharpnessAbove28NotShown", 3, {{4, 29}}, 29, false},
        AnswerCase{"SharpnessTop", 3, {{4, 28}}, 28, true},
        AnswerCase{"WbGainRByte7", 4, {}, 107, true},
        AnswerCase{"WbOffsetBByte12", 9, {{12, 255}}, 255, true},
        AnswerCase{"RgbGainRBigEndian", 10, {{13, 0x03}, {14, 0xFF}}, 1023, true},
        // 0x0400 is stored but the edit keeps its text.
        AnswerCase{"RgbGainG0400NotShown", 11, {{15, 0x04}, {16, 0x00}}, 0x0400, false},
        AnswerCase{"RgbOffsetBBytes23And24", 15, {{23, 0x01}, {24, 0x02}}, 0x0102, true},
        AnswerCase{"VideoBrightnessByte49", 16, {}, 149, true},
        AnswerCase{"VideoColorByte51", 18, {}, 151, true},
        AnswerCase{"DimmingByte52", 19, {{52, 55}}, 55, true},
        AnswerCase{"DimmingAbove100NotShown", 19, {}, 152, false},
        AnswerCase{"GammaByte53", 20, {{53, 6}}, 6, true},
        AnswerCase{"GammaZeroNotShown", 20, {{53, 0}}, 0, false},
        AnswerCase{"GammaSevenNotShown", 20, {{53, 7}}, 7, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PictureRows, ColumnCaptions) {
    const std::pair<PictureColumn, std::string> captions[] = {
        {PictureColumn::UserMode, "User Mode"}, {PictureColumn::WhiteBalance, "White Balance"},
        {PictureColumn::RgbData, "RGB Data"},   {PictureColumn::VideoData, "VIDEO Data"},
        {PictureColumn::LcdData, "LCD Data"},
    };
    for (const auto& [column, caption] : captions) {
        const char* shown = PictureColumnCaption(column);
        // Stops before the comparison below, which must not build a string from a null pointer.
        ASSERT_NE(shown, nullptr) << int(column);
        EXPECT_EQ(shown, caption) << int(column);
    }
}

TEST(PictureRows, AnswerShapeDecidesFirst) {
    auto frame = PictureFrame();
    frame[1] = 0x6A; // register answers count as picture answers too
    EXPECT_TRUE(IsPictureFrame(frame));
    EXPECT_TRUE(IsCompletePictureAnswer(frame));
    frame[58] = 0x00;
    EXPECT_FALSE(IsCompletePictureAnswer(frame));
    // Starts again from a good frame so that the length is the only thing wrong with it.
    frame = PictureFrame();
    frame[2] = 53;
    EXPECT_FALSE(IsCompletePictureAnswer(frame));
    frame[0] = 0x00;
    EXPECT_FALSE(IsPictureFrame(frame));
    // A buffer of zeros has no start byte, so it must not pass for an answer.
    std::array<uint8_t, 256> cleared{};
    EXPECT_FALSE(IsPictureFrame(cleared));
}

TEST(PictureRows, RangesAndCodesOfTheRows) {
    // The commands and ranges the dialog and a picture data file rely on,
    // written out from the unit's command list.
    struct Expect {
        uint8_t code;
        int min, max;
        PictureColumn column;
    };
    const std::array<Expect, PictureRowCount> expected{{
        {0x8A, 0, 100, PictureColumn::UserMode},     {0x8B, 0, 100, PictureColumn::UserMode},
        {0x8C, 0, 28, PictureColumn::UserMode},      {0xAC, 0, 255, PictureColumn::WhiteBalance},
        {0xAD, 0, 255, PictureColumn::WhiteBalance}, {0xAE, 0, 255, PictureColumn::WhiteBalance},
        {0xB0, 0, 255, PictureColumn::WhiteBalance}, {0xB1, 0, 255, PictureColumn::WhiteBalance},
        {0xB2, 0, 255, PictureColumn::WhiteBalance}, {0xB5, 0, 1023, PictureColumn::RgbData},
        {0xB6, 0, 1023, PictureColumn::RgbData},     {0xB7, 0, 1023, PictureColumn::RgbData},
        {0xB8, 0, 1023, PictureColumn::RgbData},     {0xB9, 0, 1023, PictureColumn::RgbData},
        {0xBA, 0, 1023, PictureColumn::RgbData},     {0xBE, 0, 255, PictureColumn::VideoData},
        {0xBF, 0, 255, PictureColumn::VideoData},    {0xC0, 0, 255, PictureColumn::VideoData},
        {0xDC, 0, 100, PictureColumn::UserMode},     {0x89, 1, 6, PictureColumn::LcdData},
    }};
    // The order matters as much as the contents, since files and answers find a row by its index.
    // Index 18 belongs to User Mode although it follows the video rows, and index 19 is the one
    // row whose range starts at 1.
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const PictureRow& row = PictureRows[k];
        EXPECT_EQ(row.code, expected[k].code) << k;
        EXPECT_EQ(row.range.min, expected[k].min) << k;
        EXPECT_EQ(row.range.max, expected[k].max) << k;
        EXPECT_EQ(row.column, expected[k].column) << k;
    }
}

TEST(PictureRows, StoreAndReadBackThroughTheFields) {
    SessionState s;
    std::array<uint16_t, PictureRowCount> values{};
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Twenty different numbers, so two swapped fields cannot cancel out: index 9 gives 28,
        // index 18 gives 55 and index 19 gives 58. That last one is above the gamma row's 6, so
        // storing must not cut to the range.
        values[k] = uint16_t(k * 3 + 1);
    }
    StorePictureValues(s, values);
    EXPECT_EQ(s.UserBrightness, 1);
    EXPECT_EQ(s.RgbGainR, 28);
    EXPECT_EQ(s.UserDimming, 55);
    EXPECT_EQ(s.LcdGamma, 58);
    // The named fields above pin four rows; reading everything back covers the rest.
    EXPECT_EQ(PictureValuesOf(s), values);
}
