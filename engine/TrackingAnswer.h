// The analogue-input tracking of a unit: the four value rows (label, range,
// command, answer byte) and the tracking answer (0x4B), whose data bytes 2..5
// carry the four values, each as value + 127.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/SessionState.h"
#include "engine/ValueRow.h"

namespace novu {

constexpr uint8_t TrackingReadCode = 0x4B;
constexpr uint8_t TrackingAutoCode = 0x4A;
constexpr uint8_t TrackingAnswerLength = 6;
constexpr std::size_t TrackingEtxIndex = 10; // frame index of the end byte
constexpr int TrackingRowCount = 4;

struct TrackingRow {
    int number; // 1..4, the Enter target
    int32_t SessionState::*field;
    const char* label; // as the dialog spells it, leading blank included
    ValueRange range;
    uint8_t code;
    int answerByte; // data index
};

extern const std::array<TrackingRow, TrackingRowCount> TrackingRows;

enum class TrackingVerdict {
    NoAnswer, // nothing that looks like a tracking answer (yet)
    Wrong,    // looks like one but is not whole: show zeros
    Values,   // a whole tracking answer
};

struct TrackingRead {
    TrackingVerdict verdict = TrackingVerdict::NoAnswer;
    std::array<int, TrackingRowCount> values{}; // zeros unless Values
    int unit = 0;                               // the unit that answered
};

// Reads a received frame the way the tracking dialog judges it: 02 4B 06 ..
// with the end byte at index 10 is an answer; a frame that has 02 but not
// that shape, or 4B or 06 in its place without the 02, is a wrong one.
TrackingRead DecodeTracking(std::span<const uint8_t> frame);

} // namespace novu
