// The command the engine runs, as the engine, its log and the operator's
// account of it all name it.
#pragma once

#include <cstdint>

namespace novu {

// Which entry started a command.
enum class CommandOrigin {
    Display,     // ProtocolFunc
    Converter,   // ProtocolFuncToDVI
    Raw,         // SendRaw, the data view's send
    SlideLayout, // the slide show's layout sequence, armed by the slide show
};

// A command from its start until its end step has run. Each frame the engine
// sends belongs to the running command: it goes out at the command's start
// (sequence 0) or on a tick of the command's own sequence.
struct RunningCommand {
    uint32_t number = 0; // 1 for the first command the engine ran
    CommandOrigin origin = CommandOrigin::Display;
    uint8_t code = 0;   // the code asked for; for a raw send its second byte
    int sequence = 0;   // the sequence timer that sends its frames, 0 for none
    bool quiet = false; // QuietCommand was 1 when it started
    bool read = false;  // a read (status, picture, tracking, IP S/N, a converter get)
};

} // namespace novu
