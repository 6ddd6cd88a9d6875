// Where novu-cli sends (the link and the wall, from the options or from the
// console's saved configuration) and how a command becomes engine commands,
// one per unit where the command has no all-units form of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "tools/cli/CliCommands.h"

namespace novu::cli {

struct RunSettings {
    enum class LinkKind { Lan, Serial };
    LinkKind link = LinkKind::Lan;
    std::string host;
    uint16_t port = DefaultLanPort;
    std::string portName; // serial: a device path or "COM" n
    int columns = 1;
    int rows = 1;
    int retries = 20;
    int delay = 50;
    int connectTimeoutMs = DefaultConnectTimeoutMs;

    int Units() const { return columns * rows; }
};

struct Resolved {
    std::optional<RunSettings> settings;
    std::string error; // a usage error when settings is empty
};

// The options first; what they leave open from the console's configuration
// store (section "Config": ComPort, IPaddress, Xnum, Ynum, RtyNum,
// DelayTime). A stored value the program cannot use is a usage error that
// names the option to give instead. store may be null when nothing is stored.
Resolved ResolveSettings(const Request& request, IKeyValueStore* store);

// What a command addresses: a unit, or a converter channel (1 DVIC1, 0 DVIC2).
struct Target {
    int unit = 0;
    int channel = -1;
    bool operator==(const Target&) const = default;
};

struct Job {
    enum class Entry {
        Display,   // ProtocolFunc(code)
        Play,      // the console's PLAY: every unit takes the input
        UnitInput, // a group of one unit takes the input (the console's drag)
        Converter, // ProtocolFuncToDVI(code)
        Raw,       // SendRaw
    };
    Entry entry = Entry::Display;
    uint8_t code = 0;
    uint8_t mode = ModeOneUnit; // CmndMode
    int unit = 1;               // CurrentPDPID
    bool quiet = false;
    bool pcInput = false;
    int input = 0;
    uint8_t converterId = 1;
    uint8_t channel = ChannelDvic1;
    std::function<void(SessionState&)> set;
    std::vector<uint8_t> raw;
    std::vector<Target> targets; // in the order they are addressed
};

struct Plan {
    std::vector<Job> jobs;
    std::vector<Target> targets; // every job's, in order
    bool broadcast = false;
    std::string error; // a usage error; no jobs then
};

Plan BuildPlan(const Request& request, const RunSettings& settings);

// Puts a job's fields into the state: command mode, selected unit, the
// values its frame carries, the wall size. Called right before the entry.
void PrepareJob(const Job& job, SessionState& s, const RunSettings& settings);

} // namespace novu::cli
