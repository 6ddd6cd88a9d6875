// The display units' command set as one table: per code the byte on the
// wire, the frame it builds, the sequence that sends it, what broadcast mode
// does with it, where its value comes from and the name the operator knows
// it by. ProtocolFunc, the silent-unit marks and the command-line tool read
// it; nothing else keeps a list of codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/EngineTimers.h"
#include "engine/SessionState.h"

namespace novu {

// Codes ProtocolFunc takes. Most go on the wire as they are; the fan rows
// and the BIC dialog's patterns send another byte (see the table).
namespace Lcd {
constexpr uint8_t PowerOn = 0x40;
constexpr uint8_t PowerOff = 0x41;
constexpr uint8_t Information = 0x42;
constexpr uint8_t TrackingAuto = 0x4A;
constexpr uint8_t TrackingRead = 0x4B;
constexpr uint8_t TrackingFrequency = 0x4C;
constexpr uint8_t TrackingPhase = 0x4D;
constexpr uint8_t TrackingLineStart = 0x4E;
constexpr uint8_t TrackingPixelStart = 0x4F;
constexpr uint8_t Layout = 0x50;
constexpr uint8_t FanAuto = 0x54;
constexpr uint8_t FanCheck = 0x55;
constexpr uint8_t FanFull = 0x56;
constexpr uint8_t PatternRed = 0x57;
constexpr uint8_t PatternGreen = 0x58;
constexpr uint8_t PatternBlue = 0x59;
constexpr uint8_t PatternWhite = 0x5A;
constexpr uint8_t PatternScreen = 0x5B;
constexpr uint8_t AutoPowerOn = 0x62;
constexpr uint8_t AutoPowerOff = 0x63;
constexpr uint8_t OverTempDownOn = 0x64;
constexpr uint8_t OverTempDownOff = 0x65;
constexpr uint8_t Bic = 0x6A;
constexpr uint8_t GlobalOffsetOff = 0x73;
constexpr uint8_t GlobalOffsetOn = 0x74;
constexpr uint8_t IpSerialRead = 0x75;
constexpr uint8_t IpSerialWrite = 0x76;
constexpr uint8_t ElapsedTimeReset = 0x7B;
constexpr uint8_t AutoCalibration = 0x80;
constexpr uint8_t FirmwareDefault = 0x81;
constexpr uint8_t FactorySave = 0x82;
constexpr uint8_t FactoryLoad = 0x83;
constexpr uint8_t UserDataLoad = 0x86;
constexpr uint8_t StatusRequest = 0x87;
constexpr uint8_t PictureRequest = 0x88;
constexpr uint8_t Gamma = 0x89;
constexpr uint8_t Brightness = 0x8A;
constexpr uint8_t Contrast = 0x8B;
constexpr uint8_t Sharpness = 0x8C;
constexpr uint8_t WbGainR = 0xAC;
constexpr uint8_t WbGainG = 0xAD;
constexpr uint8_t WbGainB = 0xAE;
constexpr uint8_t WbOffsetR = 0xB0;
constexpr uint8_t WbOffsetG = 0xB1;
constexpr uint8_t WbOffsetB = 0xB2;
constexpr uint8_t ColourTempNormal = 0xB3;
constexpr uint8_t ColourTempStudio = 0xB4;
constexpr uint8_t RgbGainR = 0xB5;
constexpr uint8_t RgbGainG = 0xB6;
constexpr uint8_t RgbGainB = 0xB7;
constexpr uint8_t RgbOffsetR = 0xB8;
constexpr uint8_t RgbOffsetG = 0xB9;
constexpr uint8_t RgbOffsetB = 0xBA;
constexpr uint8_t VideoBrightness = 0xBE;
constexpr uint8_t VideoContrast = 0xBF;
constexpr uint8_t VideoColour = 0xC0;
constexpr uint8_t FanModeWire = 0xD8;
constexpr uint8_t Dimming = 0xDC;
constexpr uint8_t StartupQuery = 0xE3;
constexpr uint8_t OverscanOn = 0xE4;
constexpr uint8_t OverscanOff = 0xE5;
constexpr uint8_t FanCheckWire = 0xE8;
constexpr uint8_t Input = 0xF0;
constexpr uint8_t BicPatternRed = 0xFA;
constexpr uint8_t BicPatternGreen = 0xFB;
constexpr uint8_t BicPatternBlue = 0xFC;
constexpr uint8_t BicPatternWhite = 0xFD;
constexpr uint8_t BicPatternScreen = 0xFE;
constexpr uint8_t FrameList = 0xFF;
} // namespace Lcd

enum class FrameShape : uint8_t {
    Plain,    // 02 C 02 ID 01 03 / broadcast 02 C 01 00 03
    Byte,     // 02 C 03 ID 01 v 03 / broadcast 02 C 02 00 v 03
    Word,     // 02 C 04 ID 01 hi lo 03
    Layout,   // the units' own LayoutFrame; TxFrame only carries the length
    Input,    // 02 c 04 ID 01 11 01 03, c from the checked input button
    Bic,      // BicFrame with its own length
    IpSerial, // 02 76 0A ID 01 and the eight digits
    UserData, // 02 86 1C ID 01 and the 26 picture value bytes
    List,     // the entries of FrameList; TxFrame only carries the length
};

// What broadcast mode does with a code: send one frame to address 0 at
// once, or fall back to the addressed form and its sequence.
enum class BroadcastForm : uint8_t { Addressed, Direct };

using CommandValueFn = uint16_t (*)(const SessionState&);

struct DisplayCommand {
    uint8_t code;     // what ProtocolFunc is called with
    uint8_t wireCode; // the command byte on the wire
    FrameShape shape;
    int sequence;        // timer of the addressed form
    int bicModeSequence; // the sequence instead while BicMode is 1, 0 for the same
    BroadcastForm broadcast;
    int endPauseMs;       // end step after a direct broadcast
    CommandValueFn value; // the value byte (or word); nullptr for none
    const char* name;     // as the operator knows it, nullptr for a code with no name
};

// Every code ProtocolFunc takes, in code order.
std::span<const DisplayCommand> DisplayCommandTable();

// The row of a code, nullptr for a code outside the table.
const DisplayCommand* FindDisplayCommand(uint8_t code);

// The timer that sends a command's addressed form.
int SequenceOf(const DisplayCommand& command, const SessionState& s);

// The input command for an input choice or a unit's State (InputDvi1,
// InputDvi2, InputVideo), and its name: 0xDD for 0, 0xE2 for 2, 0xDE for
// anything else, as the main window reads its input buttons.
struct InputCommandRow {
    uint8_t input;
    uint8_t wireCode;
    const char* name;
};
constexpr std::array<InputCommandRow, 3> InputCommandTable{{
    {InputDvi1, CmdInputDvi1, "input DVI"},
    {InputDvi2, CmdInputDvi2, "input PC"},
    {InputVideo, CmdInputVideo, "input VIDEO"},
}};
uint8_t InputCommandFor(int input);

// The operator's name of a byte on the wire, nullptr for an unnamed one.
const char* WireCommandName(uint8_t wireCode);

struct DisplayFrame {
    std::array<uint8_t, TxFrameSize> bytes{};
    uint8_t length = 0;
};

// The frame ProtocolFunc puts into TxFrame for a command, from the fields
// it carries: the addressed form, or with broadcast the form for address 0.
// input is the checked input button. The layout and frame-list rows send
// frames prepared elsewhere; for them only the start and the length come
// back. Broadcast layout and input frames are the GroupFrame, which the
// engine sends itself.
DisplayFrame BuildDisplayFrame(const DisplayCommand& command, const SessionState& s, bool broadcast,
                               int input);

// Largest LEN a BIC frame may announce: ETX at 3 + LEN must stay inside TxFrame.
constexpr int MaxBicLen = TxFrameSize - 4;

} // namespace novu
