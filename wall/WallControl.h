// What a front end (the JSON API, the MQTT bridge) asks of one wall, and
// what it hears back. One implementation per wall drives its link and
// engine; front ends never touch an engine themselves. Every call
// and every callback runs on the service's one event-loop thread, so that a
// wall's engine only ever sees that thread; a front end whose library runs a
// thread of its own posts to the loop first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wall/Vocabulary.h"

namespace novu::wall {

// The wall's link as front ends report it.
enum class WallLink {
    Connected, // the link is open and usable
    Lost,      // it was open and is gone (peer closed, reset, hung up); being reopened
    NoPeer,    // it could not be opened (refused, no such address or device)
};

// "connected", "lost", "no peer": the words every front end uses.
const char* WallLinkText(WallLink link);

// Which units a command goes to.
struct Targets {
    enum class Kind {
        Units,     // the listed unit IDs, one after the other
        All,       // every unit of the wall in turn, as " ALL LCD" does
        Broadcast, // one frame to all at once; nothing answers
    };
    Kind kind = Kind::All;
    std::vector<int> units; // for Kind::Units, in the order given
};

// One group of a design: a rectangle of units that shows one picture.
struct DesignGroup {
    int firstUnit = 0; // top left
    int lastUnit = 0;  // bottom right
    Input input = Input::Dvi;
};

// A group the wall shows: the design group and the units inside it that
// answered their layout (wall/DesignWatch).
struct ShownGroup {
    DesignGroup group;
    std::vector<int> answered;
};

// A command a front end may ask for. Values are checked by the wall before
// anything goes out; a bad one ends in a refused result naming it.
struct WallCommand {
    enum class Kind {
        Power,    // on: true switches on, false off
        Input,    // input
        Status,   // read each target's status
        Design,   // groups (the rest of the wall single units on input)
        Picture,  // read the picture values; with setting, set that one to value
        Tracking, // read the tracking values; with setting, set one; with automatic, auto
    };
    Kind kind = Kind::Status;
    Targets targets;
    bool on = false;
    Input input = Input::Dvi;
    std::vector<DesignGroup> groups;
    std::string setting; // Picture, Tracking: "brightness", "wb-gain-r", ...; empty reads them all
    int value = 0;       // the setting's value
    bool automatic = false; // Tracking: automatic tracking
    // The front end's own tag (an HTTP request ID, MQTT correlation data),
    // handed back in the command's events and result untouched.
    std::string tag;
};

// A decoded answer of one unit (status, picture, tracking): the JSON object
// of the wall's answer codec, so every front end shows the same names and
// values.
struct UnitAnswer {
    int unit = 0;
    std::string json;
};

// What a finished command did.
struct CommandResult {
    bool accepted = false; // false: refused before any frame went out
    std::string
        refusal; // why, when refused ("a command is running", "unit 300 is not on the wall")
    std::vector<int> answered;
    std::vector<int> silent;         // stayed silent through every retry
    std::vector<int> notReached;     // never addressed (the command was cut short)
    std::string text;                // one line for people: "ON: 11 of 12 answered; 7 silent"
    std::string tag;                 // the command's tag
    std::vector<UnitAnswer> answers; // status and picture reads: each answered unit's values
};

// The last thing the wall said about one unit.
struct UnitView {
    int id = 0;
    std::optional<bool> power; // from the last status or power answer
    std::optional<Input> input;
    std::optional<int> temperatureCelsius;
    bool silent = false;     // the last command sent to it got no answer
    int64_t lastHeardMs = 0; // service clock (ms since the epoch) of its last answer; 0 never
};

struct WallEvent {
    enum class Kind {
        Link,           // link changed: see link
        CommandStarted, // tag, text
        CommandEnded,   // result
        UnitAnswered,   // unit
        UnitSilent,     // unit
        Traffic,        // text: one line of bytes sent or received ("out 0x02 0x40 ...")
        Design,         // the groups the wall shows changed: see design
        Schedule,       // the power timer's times changed: text, the timer's state
    };
    Kind kind = Kind::Link;
    WallLink link = WallLink::NoPeer;
    int unit = 0;
    std::string tag;
    std::string text;
    CommandResult result;
    std::vector<ShownGroup> design;
};

class IWallControl {
  public:
    virtual ~IWallControl() = default;
    virtual const std::string& Name() const = 0;
    virtual int Columns() const = 0;
    virtual int Rows() const = 0;
    virtual WallLink Link() const = 0;
    virtual std::vector<UnitView> Units() const = 0;
    // Whether something holds the line now, and how many commands and
    // frames wait for it.
    virtual bool Busy() const = 0;
    virtual int Waiting() const = 0;
    // Queues the command; done runs once, when it ended or was refused.
    virtual void Submit(const WallCommand& command,
                        std::function<void(const CommandResult&)> done) = 0;
    // Every event of this wall until the returned ID is passed to Unsubscribe.
    virtual int Subscribe(std::function<void(const WallEvent&)> listener) = 0;
    virtual void Unsubscribe(int id) = 0;
};

// The walls of the service, in the wall file's order.
class IWallDirectory {
  public:
    virtual ~IWallDirectory() = default;
    virtual std::vector<IWallControl*> Walls() = 0;
    // Null when no wall has that name.
    virtual IWallControl* Find(const std::string& name) = 0;
};

} // namespace novu::wall
