// The display units' command set as one table: per code the byte on the
// wire, the frame it builds, the sequence that sends it, what broadcast mode
// does with it, where its value comes from and the name the operator knows
// it by. ProtocolFunc, the silent-unit marks and the command-line tool read
// it; nothing else keeps a list of codes (the codes' names are
// protocol/DisplayCodes.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/EngineTimers.h"
#include "engine/SessionState.h"
#include "protocol/DisplayCodes.h"

namespace novu {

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
    // It asks a unit for data and changes nothing: its answer is all it waits
    // for, which is what paces it by its answers where that is wanted.
    bool read = false;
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
