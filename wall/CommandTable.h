// What each command means on the wall: how it is dealt out to the units
// (its shape), the engine code it runs, how its answers are read, and the
// fields of the state it sets before the frame goes. Front ends choose a
// command by its words or its type; what it then does is decided here only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ConverterRows.h"
#include "engine/SessionState.h"
#include "engine/ValueRow.h"
#include "wall/Vocabulary.h"
#include "wall/WallControl.h"

namespace novu::wall {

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
    None,          // nothing for the wall (a front end's own mode, such as watching the line)
};

struct CommandRecipe {
    std::string name; // the command words, normalised: "picture set brightness 42"
    Shape shape = Shape::Stepped;
    Reading reading = Reading::Ack;
    uint8_t code = 0;         // ProtocolFunc or ProtocolFuncToDVI code
    bool quiet = false;       // sent as the console's value rows send: no busy state
    bool pcInput = false;     // tracking read: the unit is taken to be on the PC input
    Input input = Input::Dvi; // Shape::Input
    // The values the frame carries, put into the state before the command.
    std::function<void(SessionState&)> set;
    std::vector<uint8_t> raw;
};

// The display commands with fixed choices: "power on", "fan check", ...
struct ChoiceRow {
    const char* verb;
    const char* word;
    uint8_t code;
    void (*set)(SessionState&); // null when the code says it all
};
extern const std::array<ChoiceRow, 21> ChoiceRows;
// The rows of verb, in table order; empty for a verb without choices.
std::vector<const ChoiceRow*> ChoicesOf(std::string_view verb);
CommandRecipe ChoiceCommand(const ChoiceRow& row);

CommandRecipe PowerCommand(bool on);
CommandRecipe InputCommand(Input input);
CommandRecipe StatusCommand();
CommandRecipe InfoCommand();
CommandRecipe PictureReadCommand();
// The User Mode rows and gamma follow the console's command mode (one unit,
// all in turn, broadcast); the service rows always go to one unit at a time.
bool PictureRowFollowsMode(uint8_t code);
// row indexes PictureRows; value must lie in the row's range.
CommandRecipe PictureSetCommand(std::size_t row, int value);
CommandRecipe TrackingReadCommand();
CommandRecipe TrackingAutoCommand();
CommandRecipe TrackingSetCommand(std::size_t row, int value);
CommandRecipe RawCommand(std::vector<uint8_t> bytes);

// ---- the DVI converter

// The converter's value rows by the names front ends give them.
struct ConverterSetting {
    SettingName name;
    const ConverterRow* row;
};
extern const std::array<ConverterSetting, 11> ConverterSettings;
// The converter's value rows are the core's; this puts a row's value into its field.
void SetConverterValue(SessionState& s, uint8_t code, int value);

// The keys of the converter's on-screen menu.
struct OsdKey {
    const char* word;
    uint8_t code;
};
extern const std::array<OsdKey, 6> OsdKeys;

// A converter command of code; a value byte >= 0 travels in its frame.
CommandRecipe ConverterCommand(uint8_t code, const std::string& words, int value = -1);
CommandRecipe ConverterReadCommand(Reading reading);
CommandRecipe ConverterInputCommand(const InputMode& mode);
// index is 1..OutputResolutionCodeCount; the code travels as it is.
CommandRecipe ConverterOutputCommand(int index);
// lead goes before the setting's word in the name: "picture set ".
CommandRecipe ConverterSettingCommand(const ConverterSetting& setting, int value,
                                      const std::string& lead);

// A front end's typed command as the table runs it: the recipe, or why not
// (a setting the wall does not have, a value outside its range). A design
// has no single recipe of its own: it is planned whole (see Plan.h).
struct RecipeOrRefusal {
    std::optional<CommandRecipe> recipe;
    std::string refusal;
};
RecipeOrRefusal CommandFor(const WallCommand& command);

} // namespace novu::wall
