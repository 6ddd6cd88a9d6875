// What every frame on the line shares: the frame sizes, the start and end
// bytes, the unit IDs a frame can address and the input codes. The state
// record, the decoders and the simulator all size their buffers from here.
#pragma once

#include <cstdint>

namespace novu {

// Sizes of a sent and a received frame.
constexpr int TxFrameSize = 32;
constexpr int RxFrameSize = 256;
constexpr int MaxAnswerLen = RxFrameSize - 5; // 251: longest answer that fits RxFrame
constexpr int DisplayCount = 255;             // unit IDs 1..255, no record 0
constexpr int BicFrameSize = 16;

// Frame bytes.
constexpr uint8_t Stx = 0x02;
constexpr uint8_t Etx = 0x03;

// Input codes, the unit's State and the input command that selects it.
constexpr uint8_t InputDvi1 = 0; // button "DVI"/"DVI 1"
constexpr uint8_t InputDvi2 = 1; // button "PC"/"DVI 2"
constexpr uint8_t InputVideo = 2;
constexpr uint8_t CmdInputDvi1 = 0xDD;
constexpr uint8_t CmdInputDvi2 = 0xDE;
constexpr uint8_t CmdInputVideo = 0xE2;

// Tracking values travel as value + 127, on a unit's frames and on the
// converter's alike.
constexpr int TrackingOffset = 127;

} // namespace novu
