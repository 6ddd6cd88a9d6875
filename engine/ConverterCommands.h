// The DVI converter's command set as one table: per code the frame length
// (with or without a value byte), where the value comes from and the
// program's own name of the command. ProtocolFuncToDVI, the command-line
// tool and the converter window read it; the wall simulator keeps a list of
// its own, and a test holds the two against each other.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/SessionState.h"
#include "protocol/ConverterCodes.h"

namespace novu {

using ConverterValueFn = uint8_t (*)(const SessionState&);

struct ConverterCommand {
    uint8_t code;
    ConverterValueFn value; // the value byte of a 7-byte frame; nullptr for a 6-byte one
    const char* name;       // the program's own name, shown by its diagnostics
    bool read = false;      // a get: it changes nothing and waits only for its answer
};

// Every converter code, in code order.
std::span<const ConverterCommand> ConverterCommandTable();

// The row of a code, nullptr for a code the converter does not know.
const ConverterCommand* FindConverterCommand(uint8_t code);

// Frame length of a converter command: 6 without a value, 7 with one, 0 for a
// code the converter does not know.
int ConverterFrameLength(uint8_t code);

struct ConverterFrame {
    std::array<uint8_t, TxFrameSize> bytes{};
    uint8_t length = 0;
};

// The frame ProtocolFuncToDVI puts into TxFrame: 02 CMD LEN ID+100 CH
// [VALUE] 03, with the channel byte as ConverterChannel holds it (for both
// channels the engine starts on channel 0).
ConverterFrame BuildConverterFrame(const ConverterCommand& command, const SessionState& s);

} // namespace novu
