/*
 * Moves the twenty picture values between an answer frame, the session state and plain arrays,
 * driven by one table. The functions that move values walk PictureRows in order, so slot k of each
 * array belongs to row number k + 1. DecodePictureValues does not judge the frame; IsPictureFrame
 * and IsCompletePictureAnswer do that and have to be asked beforehand.
 */
#include "engine/PictureRows.h"

namespace novu {

namespace {

// Frame index of data byte 0, after the start byte, the command and the length. The highest
// answerByte, 53, lands on frame index 56, still before the end byte at 58.
constexpr std::size_t DataStart = 3;

// A short frame yields zeros here instead of a read past its end, so callers need no size test of
// their own.
uint8_t At(std::span<const uint8_t> frame, std::size_t index) {
    return index < frame.size() ? frame[index] : 0;
}

using S = SessionState;
using C = PictureColumn;
constexpr ValueRange Percent{0, 100};
constexpr ValueRange Byte{0, 255};
// 1023 is 0x03FF and needs two bytes, so the rows with this range are the wide ones and their
// answerByte advances by two.
constexpr ValueRange TenBit{0, 1023};
constexpr ShownWhen Always = ShownWhen::Always;
constexpr ShownWhen InRange = ShownWhen::InRange;

} // namespace

// clang-format off
const std::array<PictureRow, PictureRowCount> PictureRows{{
    {1,  &S::UserBrightness,  " Brightness", C::UserMode,     Percent,  0x8A, 2,  false, InRange, 1},
    {2,  &S::UserContrast,    " Contrast",   C::UserMode,     Percent,  0x8B, 3,  false, InRange, 2},
    {3,  &S::UserSharpness,   " Sharpness",  C::UserMode,     {0, 28},  0x8C, 4,  false, InRange, 3},
    {4,  &S::WbGainR,         " Gain R",     C::WhiteBalance, Byte,     0xAC, 7,  false, Always,  4},
    {5,  &S::WbGainG,         " Gain G",     C::WhiteBalance, Byte,     0xAD, 8,  false, Always,  5},
    {6,  &S::WbGainB,         " Gain B",     C::WhiteBalance, Byte,     0xAE, 9,  false, Always,  6},
    {7,  &S::WbOffsetR,       " Offset R",   C::WhiteBalance, Byte,     0xB0, 10, false, Always,  7},
    {8,  &S::WbOffsetG,       " Offset G",   C::WhiteBalance, Byte,     0xB1, 11, false, Always,  8},
    {9,  &S::WbOffsetB,       " Offset B",   C::WhiteBalance, Byte,     0xB2, 12, false, Always,  9},
    {10, &S::RgbGainR,        " Gain R",     C::RgbData,      TenBit,   0xB5, 13, true,  InRange, 10},
    {11, &S::RgbGainG,        " Gain G",     C::RgbData,      TenBit,   0xB6, 15, true,  InRange, 11},
    {12, &S::RgbGainB,        " Gain B",     C::RgbData,      TenBit,   0xB7, 17, true,  InRange, 12},
    {13, &S::RgbOffsetR,      " Offset R",   C::RgbData,      TenBit,   0xB8, 19, true,  InRange, 13},
    {14, &S::RgbOffsetG,      " Offset G",   C::RgbData,      TenBit,   0xB9, 21, true,  InRange, 14},
    {15, &S::RgbOffsetB,      " Offset B",   C::RgbData,      TenBit,   0xBA, 23, true,  InRange, 15},
    {16, &S::VideoBrightness, " Brightness", C::VideoData,    Byte,     0xBE, 49, false, Always,  16},
    {17, &S::VideoContrast,   " Contrast",   C::VideoData,    Byte,     0xBF, 50, false, Always,  17},
    {18, &S::VideoColor,      " Color",      C::VideoData,    Byte,     0xC0, 51, false, Always,  18},
    {19, &S::UserDimming,     " Dimming",    C::UserMode,     Percent,  0xDC, 52, false, InRange, 19},
    {20, &S::LcdGamma,        " Gamma",      C::LcdData,      {1, 6},   0x89, 53, false, InRange, 20},
}};
// clang-format on

const char* PictureColumnCaption(PictureColumn column) {
    switch (column) {
    case PictureColumn::UserMode:
        return "User Mode";
    case PictureColumn::WhiteBalance:
        return "White Balance";
    case PictureColumn::RgbData:
        return "RGB Data";
    case PictureColumn::VideoData:
        return "VIDEO Data";
    case PictureColumn::LcdData:
        return "LCD Data";
    }
    return "";
}

// A gamma answer of 9 lies outside 1..6 and is not shown. The Always rows all have the range
// 0..255, which a one-byte answer cannot leave.
bool IsShownFromAnswer(const PictureRow& row, int value) {
    return row.shown == ShownWhen::Always || row.range.Contains(value);
}

bool IsPictureFrame(std::span<const uint8_t> frame) {
    // The size is tested first so that both bytes exist. Length and end byte are left to
    // IsCompletePictureAnswer, which in turn does not look at the start byte or the command.
    return frame.size() >= 2 && frame[0] == Stx &&
           (frame[1] == PictureRequestCode || frame[1] == PictureAnswerAltCode);
}

bool IsCompletePictureAnswer(std::span<const uint8_t> frame) {
    return At(frame, 2) == PictureAnswerLength && At(frame, PictureEtxIndex) == Etx;
}

std::array<uint16_t, PictureRowCount> DecodePictureValues(std::span<const uint8_t> frame) {
    std::array<uint16_t, PictureRowCount> values{};
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        const PictureRow& row = PictureRows[k];
        const std::size_t at = DataStart + static_cast<std::size_t>(row.answerByte);
        // The high byte comes first: for row 10, answerByte 13 means frame indices 16 and 17, and
        // 0x02 0x58 there gives 600. The result is not limited to the row's range.
        values[k] = row.wide ? static_cast<uint16_t>((At(frame, at) << 8) | At(frame, at + 1))
                             : At(frame, at);
    }
    return values;
}

std::array<uint16_t, PictureRowCount> PictureValuesOf(const SessionState& s) {
    std::array<uint16_t, PictureRowCount> values{};
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        values[k] = s.*PictureRows[k].field;
    }
    return values;
}

void StorePictureValues(SessionState& s, const std::array<uint16_t, PictureRowCount>& values) {
    for (std::size_t k = 0; k < PictureRows.size(); ++k) {
        // Values go in as given, without a range test; IsShownFromAnswer governs only what is
        // shown.
        s.*PictureRows[k].field = values[k];
    }
}

} // namespace novu
