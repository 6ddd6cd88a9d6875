// How a command becomes engine commands on one wall: which units it goes to,
// one after another, and which entry of the engine runs each step. A plan is
// data; the runner (Runner.h) carries it out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineTimers.h"
#include "engine/SessionState.h"
#include "wall/CommandTable.h"
#include "wall/WallControl.h"

namespace novu::wall {

constexpr uint16_t DefaultLanPort = 9761;
constexpr int DefaultConnectTimeoutMs = 5000;

// Converter channel bytes: 1 DVIC1, 0 DVIC2, 2 both.
constexpr uint8_t ChannelDvic1 = 1;
constexpr uint8_t ChannelDvic2 = 0;
constexpr uint8_t ChannelBoth = 2;

// One wall as a run sees it: its link and its size, retries and spacing.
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
    // The engine's own default is the console's schedule; the programs that
    // run plans say which they want (see ReadPacing).
    ReadPacing pacing;

    int Units() const { return columns * rows; }
};

enum class Addressing { Default, Unit, All, Broadcast };

// Where a command goes: the units in the order given (Default: unit 1), or
// a converter and its channel.
struct Aim {
    Addressing addressing = Addressing::Default;
    std::vector<int> units;
    std::optional<int> converterId;
    std::optional<uint8_t> channel;
};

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
        Layout,    // the groups of a design, on the grid PLAY has just laid out
        Converter, // ProtocolFuncToDVI(code)
        Raw,       // SendRaw
    };
    Entry entry = Entry::Display;
    uint8_t code = 0;
    uint8_t mode = ModeOneUnit; // CmndMode
    int unit = 1;               // CurrentPDPID
    bool quiet = false;
    bool pcInput = false;
    Input input = Input::Dvi;
    uint8_t converterId = 1;
    uint8_t channel = ChannelDvic1;
    std::function<void(SessionState&)> set;
    std::vector<uint8_t> raw;
    std::vector<DesignGroup> groups; // Layout
    std::vector<Target> targets;     // in the order they are addressed
};

// Why a command cannot be planned; each front end words it its own way.
struct PlanRefusal {
    enum class Kind { None, UnitOffWall, NoBroadcast, NoUnits, NotARectangle };
    Kind kind = Kind::None;
    int unit = 0;      // UnitOffWall
    DesignGroup group; // NotARectangle
};

struct Plan {
    std::string name; // the command's words without the addressing: "power on", "design"
    std::vector<Job> jobs;
    std::vector<Target> targets; // every job's, in order
    bool broadcast = false;
    Reading reading = Reading::Ack;
    PlanRefusal refusal;
    std::string error; // the refusal in the front end's words; no jobs then
};

Plan BuildPlan(const CommandRecipe& command, const Aim& aim, const RunSettings& settings);

// A design: first the whole wall single units on the design's input, as
// PLAY leaves it; then the groups, in one layout command. For all units or
// broadcast only.
Plan DesignPlan(const WallCommand& design, const RunSettings& settings);

// A front end's typed command on a wall: its plan, or why not in the words
// of the wall's API (a refusal names the field and the value).
Plan PlanFor(const WallCommand& command, const RunSettings& settings);

// Puts a job's fields into the state: command mode, selected unit, the
// values its frame carries, the wall size. Called right before the entry.
void PrepareJob(const Job& job, SessionState& s, const RunSettings& settings);

} // namespace novu::wall
