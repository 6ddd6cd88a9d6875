// The twenty picture values of a unit as one table (label, column, range,
// command, where the picture answer carries each, when an answer value is
// shown, place in a picture data file) and the picture answer (0x88).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/SessionState.h"
#include "engine/ValueRow.h"

namespace novu {

constexpr uint8_t PictureRequestCode = 0x88;
constexpr uint8_t PictureAnswerAltCode = 0x6A; // also taken as a picture answer
constexpr uint8_t PictureAnswerLength = 54;
constexpr std::size_t PictureEtxIndex = 58; // frame index of the end byte
constexpr uint8_t UserDataLoadCode = 0x86;
constexpr int PictureRowCount = 20;

enum class PictureColumn { UserMode, WhiteBalance, RgbData, VideoData, LcdData };

enum class ShownWhen {
    Always,  // every answer value is shown
    InRange, // shown only when it lies inside the row's range; else the edit keeps its text
};

struct PictureRow {
    int number; // 1..20, the Enter target
    uint16_t SessionState::*field;
    const char* label; // as the dialog spells it, leading blank included
    PictureColumn column;
    ValueRange range;
    uint8_t code;
    int answerByte; // data index; the high byte for a two-byte value
    bool wide;      // two bytes, high first, in the answer and on the wire
    ShownWhen shown;
    int fileOrder; // 1..20
};

// Rows in table order (row number - 1 is the index).
extern const std::array<PictureRow, PictureRowCount> PictureRows;

// The column's caption: "User Mode", "White Balance", "RGB Data", "VIDEO Data", "LCD Data".
const char* PictureColumnCaption(PictureColumn column);

// True when an answer value of row goes into its edit.
bool IsShownFromAnswer(const PictureRow& row, int value);

// A frame that starts with 02 and carries command 0x88 or 0x6A.
bool IsPictureFrame(std::span<const uint8_t> frame);
// Length 54 and the end byte at frame index 58.
bool IsCompletePictureAnswer(std::span<const uint8_t> frame);

// The twenty values of a complete picture answer, in row order. Bytes past
// the span count as 0.
std::array<uint16_t, PictureRowCount> DecodePictureValues(std::span<const uint8_t> frame);

// The twenty values in row order out of the state, and back.
std::array<uint16_t, PictureRowCount> PictureValuesOf(const SessionState& s);
void StorePictureValues(SessionState& s, const std::array<uint16_t, PictureRowCount>& values);

} // namespace novu
