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

namespace novu::cli {

// The program's exit status.
enum class Exit : int {
    Ok = 0,      // every addressed unit answered (or a broadcast went out)
    Failure = 1, // anything else that went wrong
    Usage = 2,   // the arguments were refused; nothing was sent
    Link = 3,    // the link could not be opened, or went away under the command
    Silent = 4,  // at least one addressed unit (or converter channel) never answered
};

constexpr uint16_t DefaultLanPort = 9761;
// The size buttons' limit: unit IDs stay below the converter's addresses 101..109.
constexpr int MaxCliUnits = SizeButtonUnitLimit;
constexpr int DefaultRawWaitMs = 1000;
constexpr int DefaultConnectTimeoutMs = 5000;
constexpr int MaxComPort = 30;

// How the answers of a command are read back.
enum class Reading {
    Ack, // only whether the unit answered
    Status,
    Picture,
    Tracking,
    ConverterStatus,
    ConverterPip,
    ConverterPattern,
    ConverterTracking,
    ConverterPicture,
    Raw,
};

// How a command is dealt out to the units.
enum class Shape {
    Stepped,       // one engine command; the engine follows the command mode
    PerUnit,       // one engine command per addressed unit; no broadcast form
    Input,         // the whole wall through PLAY, or one unit as a group of its own
    Converter,     // one converter command; channel "all" is the engine's two-channel run
    ConverterRead, // one converter command per channel, each answer read
    Raw,           // bytes sent as they are
    Monitor,       // no command: show the traffic
    Script,        // the commands of a file, on one link
};

struct CliCommand {
    std::string name; // the command words, normalised: "picture set brightness 42"
    Shape shape = Shape::Stepped;
    Reading reading = Reading::Ack;
    uint8_t code = 0;     // ProtocolFunc or ProtocolFuncToDVI code
    bool quiet = false;   // sent as the console's value rows send: no busy state
    bool pcInput = false; // tracking read: the unit is taken to be on the PC input
    int input = 0;        // Shape::Input: 0 DVI, 1 PC, 2 VIDEO
    // The values the frame carries, put into the state before the command.
    std::function<void(SessionState&)> set;
    std::vector<uint8_t> raw;
};

struct LinkOption {
    enum class Kind { FromConfig, Lan, Serial };
    Kind kind = Kind::FromConfig;
    std::string host;
    uint16_t port = DefaultLanPort;
    std::string device; // a path or a COM name
};

enum class Addressing { Default, Unit, All, Broadcast };

// Converter channel bytes: 1 DVIC1, 0 DVIC2, 2 both.
constexpr uint8_t ChannelDvic1 = 1;
constexpr uint8_t ChannelDvic2 = 0;
constexpr uint8_t ChannelBoth = 2;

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

// Lower case without '-' and '_': the form names are compared in, so that
// "wb-gain-r", "WB_Gain_R" and "wbGainR" name the same row.
std::string NormalisedName(std::string_view name);

// The picture rows by the names novu-cli gives them, in the core's row order.
struct RowName {
    const char* cli;  // "wb-gain-r"
    const char* json; // "wbGainR"
};
extern const std::array<RowName, 20> PictureRowNames;
extern const std::array<RowName, 4> TrackingRowNames;

// The converter's value rows (PIP position, tracking, picture) are the
// core's; this puts a row's value into its field.
void SetConverterValue(SessionState& s, uint8_t code, int value);

// Dotted IPv4: four decimal fields 0..255, nothing else.
bool IsDottedIpv4(std::string_view text);

// "02 42 02 01 01 03", "024202010103", "0x02 0x42": whitespace-separated
// tokens of hex digits, optionally prefixed 0x; a token of one digit is one
// byte, longer tokens need an even number of digits. Nothing on any fault.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::vector<std::string>& tokens,
                                                  std::string& error);

// "02 42 02 01 01 03"
std::string HexText(const uint8_t* bytes, std::size_t len);
inline std::string HexText(const std::vector<uint8_t>& bytes) {
    return HexText(bytes.data(), bytes.size());
}

} // namespace novu::cli
