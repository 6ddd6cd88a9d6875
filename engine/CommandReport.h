// What the operator is told about a command: how far it has got while it
// goes unit by unit, and how it ended, in the words of the status line. The
// engine fills these in as it runs; the console only shows the texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace novu {

struct CommandProgress {
    std::string name; // "ON"
    int unit = 0;     // the unit (or list entry) now addressed, 1 for the first
    int count = 0;    // units (or entries) the command goes through
    int msLeft = 0;   // at the engine's pace, if every unit answers at once
};

enum class CommandEnd {
    Done,       // reached its end step
    Cancelled,  // the operator stopped it
    LinkClosed, // the link went for good
    Abandoned,  // the operator disconnected
};

enum class ResultKind {
    Units,     // addressed to one unit or to several in turn
    Broadcast, // one frame to address 0, which nothing answers
    Converter, // the DVI converter's channels
    Raw,       // the data view's own bytes
};

struct CommandResult {
    std::string name;
    ResultKind kind = ResultKind::Units;
    int count = 0;   // units (or channels) the command goes through
    int reached = 0; // the position it had reached when it ended
    int unit = 0;    // the one unit addressed, when count is 1
    std::vector<int> answered;
    std::vector<int> silent;
    CommandEnd end = CommandEnd::Done;
};

// Why a command call started nothing.
enum class RefusalReason {
    Busy,         // another command is on its way
    NotConnected, // no link
    NotPossible,  // tracking of a unit that is not on PC, a frame that cannot fit
};

// What a tool dialog shows while the wall is not connected: a note in the
// window, a word after its title, and in each field the wall filled in.
constexpr const char* WallNotConnectedText = "The wall is not connected";
constexpr const char* WallNotConnectedTitle = " (not connected)";
constexpr const char* NotKnownText = "?";

// After "Open Last Design": the grid is the last session's, the wall may not be.
constexpr const char* DesignNotSentText =
    "design restored: the wall may differ until it is sent (Ctrl+G)";

// The operator's name of a display command: the main buttons' labels for
// power and information, the command table's name for the rest.
std::string OperatorCommandName(uint8_t code);

// A converter command as the operator reads it: the program's own name
// "dmcTrackingManualGet" becomes "converter tracking manual get".
std::string ConverterOperatorName(const char* programName);

// "ON: unit 37 of 225, 1 min 5 s left"
std::string ProgressText(const CommandProgress& progress);
// The same with a refusal heard while the command goes on (a click on a
// control while it runs): "ON: unit 3 of 12, 4 s left; refused: a command is
// running". The refusal stays in view until the command ends; on its own it
// would be gone at the command's next unit.
std::string ProgressText(const CommandProgress& progress, RefusalReason refused);
// "1 min 5 s left", "4 s left", "under 1 s left"
std::string TimeLeftText(int ms);
// The status line's result, kept until the next command.
std::string ResultText(const CommandResult& result);
std::string RefusalText(RefusalReason reason);

// "7", "7 and 12", "7, 12 and 30", past five: "7, 12, 30, 31, 32 and 4 more"
std::string UnitListText(const std::vector<int>& units);

// Where the engine tells what it is doing; the console's status line.
class ICommandWatcher {
  public:
    virtual ~ICommandWatcher() = default;
    virtual void CommandProgressed(const CommandProgress& progress) = 0;
    virtual void CommandEnded(const CommandResult& result) = 0;
    virtual void CommandRefused(RefusalReason reason) = 0;
};

} // namespace novu
