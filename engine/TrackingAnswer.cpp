/*
 * Judges a received frame by its start, code, length and end bytes and, when all four fit, takes
 * the unit and the four values out of it. TrackingRows ties each value to its session field,
 * range, command and place in the answer, so the decoder needs no positions of its own.
 */
#include "engine/TrackingAnswer.h"

namespace novu {

namespace {

constexpr std::size_t DataStart = 3;

// Reads 0 past the end, so a short frame can be judged without checking its size first.
uint8_t At(std::span<const uint8_t> frame, std::size_t index) {
    return index < frame.size() ? frame[index] : 0;
}

using S = SessionState;

} // namespace

const std::array<TrackingRow, TrackingRowCount> TrackingRows{{
    {1, &S::LcdTrackFrequency, " Frequency", {-50, 50}, 0x4C, 2},
    {2, &S::LcdTrackPhase, " Phase", {0, 63}, 0x4D, 3},
    {3, &S::LcdTrackLineStart, " LineStart", {-23, 10}, 0x4E, 4},
    {4, &S::LcdTrackPixelStart, " PixelStart", {-50, 40}, 0x4F, 5},
}};

TrackingRead DecodeTracking(std::span<const uint8_t> frame) {
    TrackingRead read;
    const bool stx = At(frame, 0) == Stx;
    const bool code = At(frame, 1) == TrackingReadCode;
    const bool length = At(frame, 2) == TrackingAnswerLength;
    if (stx && code && length && At(frame, TrackingEtxIndex) == Etx) {
        read.verdict = TrackingVerdict::Values;
        read.unit = At(frame, DataStart);
        for (std::size_t k = 0; k < TrackingRows.size(); ++k) {
            // Row 1 has answer byte 2, hence frame index 5; a byte of 128 there reads as 1.
            const auto at = DataStart + static_cast<std::size_t>(TrackingRows[k].answerByte);
            read.values[k] = static_cast<int>(At(frame, at)) - TrackingOffset;
        }
    } else if (stx || code || length) {
        read.verdict = TrackingVerdict::Wrong;
    }
    return read;
}

} // namespace novu
