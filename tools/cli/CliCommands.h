// What novu-cli is asked to do: the options and the command words turned
// into one request, with every value checked against what the wall accepts,
// before anything is opened or sent. Plain logic, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/GridLayout.h"
#include "engine/SessionState.h"
#include "engine/ValueRow.h"
#include "wall/CommandTable.h"
#include "wall/Frames.h"
#include "wall/Plan.h"
#include "wall/Runner.h"
#include "wall/Vocabulary.h"

namespace novu::cli {

// The program's exit status.
enum class Exit : int {
    Ok = 0,      // every addressed unit answered (or a broadcast went out)
    Failure = 1, // anything else that went wrong
    Usage = 2,   // the arguments were refused; nothing was sent
    Link = 3,    // the link could not be opened, or went away under the command
    Silent = 4,  // at least one addressed unit (or converter channel) never answered
};

using wall::Addressing;
using wall::ChannelBoth;
using wall::ChannelDvic1;
using wall::ChannelDvic2;
using wall::DefaultConnectTimeoutMs;
using wall::DefaultLanPort;
using wall::DefaultRawWaitMs;
using wall::HexText;
using wall::NormalisedName;
using wall::ParseHexBytes;
using wall::Reading;
using wall::Shape;

// The size buttons' limit: unit IDs stay below the converter's addresses 101..109.
constexpr int MaxCliUnits = SizeButtonUnitLimit;
constexpr int MaxComPort = 30;

// What the program does with its link: one command, or one of its own modes.
enum class Mode {
    Command,
    Monitor, // no command: show the traffic
    Script,  // the commands of a file, on one link
};

// A command of the wall's table, as the arguments chose it.
struct CliCommand : wall::CommandRecipe {
    Mode mode = Mode::Command;
};

struct LinkOption {
    enum class Kind { FromConfig, Lan, Serial };
    Kind kind = Kind::FromConfig;
    std::string host;
    uint16_t port = DefaultLanPort;
    std::string device; // a path or a COM name
};

struct Request {
    LinkOption link;
    std::optional<int> columns, rows, retries, delay;
    Addressing addressing = Addressing::Default;
    int unit = 0;                        // the first of units
    std::vector<int> units;              // --unit 1,3,5-8: in the order given
    std::optional<int> connectTimeoutMs; // how long the link may take to open
    std::optional<int> timeoutMs;        // the whole run, link included
    std::vector<std::string> walls;      // --wall NAME, in the order given; "all"
    std::optional<std::string> wallFile; // --walls FILE
    bool keepGoing = false;              // scripts: run on after a failing line
    std::string scriptFile;              // script: a path, or "-" for standard input
    std::optional<int> converterId;
    std::optional<uint8_t> channel;
    bool json = false;
    bool quiet = false;
    bool trace = false;
    std::optional<int> waitMs;
    std::optional<int> gapMs;   // --gap: quiet time after a read's answer
    bool nominalTiming = false; // --nominal-timing: reads on the console's schedule
    CliCommand command;
};

enum class ParseOutcome { Run, Help, Version, Error };

struct Parsed {
    ParseOutcome outcome = ParseOutcome::Error;
    Request request;
    std::string text; // the help text, or the error with the usage that applies
};

// args are the arguments after the program name.
Parsed ParseArguments(const std::vector<std::string>& args);

// The whole help, and the usage of one command (empty for an unknown name).
std::string GeneralHelp();
std::string CommandHelp(std::string_view command);

// Dotted IPv4: four decimal fields 0..255, nothing else.
bool IsDottedIpv4(std::string_view text);

// Where a request's command goes, as the wall's plans take it.
wall::Aim AimOf(const Request& request);

} // namespace novu::cli
