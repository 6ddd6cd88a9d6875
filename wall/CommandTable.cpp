/*
 * Builds the recipes for the commands a wall, its displays and its converters take: a code, a
 * shape, a name for people, the kind of reading expected back and, where a value goes along, a
 * function that writes it into the session state. Nothing is sent here, and the state changes only
 * when a recipe's set is run. CommandFor is the way in for a WallCommand and checks picture and
 * tracking settings before building; the other builders take their arguments as given. Names and
 * rows are matched by position in their tables, so the order of those tables matters.
 */
#include "wall/CommandTable.h"

#include "engine/ConverterCommands.h"
#include "engine/DisplayCommands.h"
#include "engine/PictureRows.h"
#include "engine/TrackingAnswer.h"
#include "protocol/ConverterAnswers.h"
#include "wall/Frames.h"

namespace novu::wall {

namespace {

// Check and uncheck share one command code, so the number left in FanCheckSelect, 1 here and 2
// below, is what tells them apart.
void FanChecked(SessionState& s) {
    s.FanCheckSelect = 1;
}

void FanUnchecked(SessionState& s) {
    s.FanCheckSelect = 2;
}

// Fills what every recipe needs; the builders add set, input, raw, quiet or pcInput afterwards.
// Without a reading the answer is taken as a plain Ack.
CommandRecipe Recipe(uint8_t code, Shape shape, std::string name, Reading reading = Reading::Ack) {
    CommandRecipe c;
    c.code = code;
    c.shape = shape;
    c.name = std::move(name);
    c.reading = reading;
    return c;
}

std::string RangeText(ValueRange r) {
    return std::to_string(r.min) + ".." + std::to_string(r.max);
}

} // namespace

// clang-format off
const std::array<ChoiceRow, 21> ChoiceRows{{
    {"power", "on", Lcd::PowerOn, nullptr},
    {"power", "off", Lcd::PowerOff, nullptr},
    {"pattern", "red", Lcd::PatternRed, nullptr},
    {"pattern", "green", Lcd::PatternGreen, nullptr},
    {"pattern", "blue", Lcd::PatternBlue, nullptr},
    {"pattern", "white", Lcd::PatternWhite, nullptr},
    {"pattern", "screen", Lcd::PatternScreen, nullptr},
    {"colortemp", "normal", Lcd::ColourTempNormal, nullptr},
    {"colortemp", "studio", Lcd::ColourTempStudio, nullptr},
    {"fan", "auto", Lcd::FanAuto, nullptr},
    {"fan", "full", Lcd::FanFull, nullptr},
    // Both are the fan check command; the row sent says which.
    {"fan", "check", Lcd::FanCheck, FanChecked},
    {"fan", "uncheck", Lcd::FanCheck, FanUnchecked},
    {"offset", "on", Lcd::GlobalOffsetOn, nullptr},
    {"offset", "off", Lcd::GlobalOffsetOff, nullptr},
    {"autopower", "on", Lcd::AutoPowerOn, nullptr},
    {"autopower", "off", Lcd::AutoPowerOff, nullptr},
    {"overscan", "on", Lcd::OverscanOn, nullptr},
    {"overscan", "off", Lcd::OverscanOff, nullptr},
    {"overtemp", "on", Lcd::OverTempDownOn, nullptr},
    {"overtemp", "off", Lcd::OverTempDownOff, nullptr},
}};

// Each name points at a row by its position in another table, so reordering one of those tables
// would tie a name to the wrong command. A new entry also needs a case in SetConverterValue, or
// its value never reaches the state.
const std::array<ConverterSetting, 11> ConverterSettings{{
    {{"pip h", "pipH"}, &ConverterPipRows[0]},
    {{"pip v", "pipV"}, &ConverterPipRows[1]},
    {{"frequency", "frequency"}, &ConverterTrackingRows[0]},
    {{"phase", "phase"}, &ConverterTrackingRows[1]},
    {{"line-start", "lineStart"}, &ConverterTrackingRows[2]},
    {{"pixel-start", "pixelStart"}, &ConverterTrackingRows[3]},
    {{"brightness", "brightness"}, &ConverterPictureRows[0]},
    {{"contrast", "contrast"}, &ConverterPictureRows[1]},
    {{"sharpness", "sharpness"}, &ConverterPictureRows[2]},
    {{"color", "color"}, &ConverterPictureRows[3]},
    {{"tint", "tint"}, &ConverterPictureRows[4]},
}};

const std::array<OsdKey, 6> OsdKeys{{
    {"up", Dvi::OsdMenuUp}, {"down", Dvi::OsdMenuDown}, {"left", Dvi::OsdMenuLeft},
    {"right", Dvi::OsdMenuRight}, {"set", Dvi::OsdMenuSet}, {"info", Dvi::Information},
}};
// clang-format on

std::vector<const ChoiceRow*> ChoicesOf(std::string_view verb) {
    // The pointers lead into ChoiceRows and stay valid as long as that table does. The rows come
    // in table order, and an unknown verb gives an empty list.
    std::vector<const ChoiceRow*> rows;
    for (const ChoiceRow& r : ChoiceRows) {
        if (verb == r.verb) {
            rows.push_back(&r);
        }
    }
    return rows;
}

// The name is the verb and the word, such as "fan check". A row without a set function leaves the
// recipe's set as it was.
CommandRecipe ChoiceCommand(const ChoiceRow& row) {
    CommandRecipe c = Recipe(row.code, Shape::Stepped, std::string(row.verb) + " " + row.word);
    if (row.set != nullptr) {
        c.set = row.set;
    }
    return c;
}

// Relies on the first two rows of ChoiceRows being power on and power off, in that order. A row
// put in front of them would make this build another command.
CommandRecipe PowerCommand(bool on) {
    return ChoiceCommand(ChoiceRows[on ? 0 : 1]);
}

// No single code is chosen here: the recipe holds 0 as its code and carries the input itself.
CommandRecipe InputCommand(Input input) {
    CommandRecipe c = Recipe(0, Shape::Input, std::string("input ") + InputWord(input));
    c.input = input;
    return c;
}

CommandRecipe StatusCommand() {
    return Recipe(Lcd::StatusRequest, Shape::PerUnit, "status", Reading::Status);
}

CommandRecipe InfoCommand() {
    return Recipe(Lcd::Information, Shape::Stepped, "info");
}

CommandRecipe PictureReadCommand() {
    return Recipe(Lcd::PictureRequest, Shape::PerUnit, "picture", Reading::Picture);
}

// Decides the shape in PictureSetCommand: these five codes go out Stepped, the other picture rows
// PerUnit.
bool PictureRowFollowsMode(uint8_t code) {
    return code == Lcd::Brightness || code == Lcd::Contrast || code == Lcd::Sharpness ||
           code == Lcd::Dimming || code == Lcd::Gamma;
}

// The row indexes both PictureRows and PictureSettingNames and is not checked here; SettingCommand
// gets it from the name search.
CommandRecipe PictureSetCommand(std::size_t row, int value) {
    const PictureRow& r = PictureRows[row];
    CommandRecipe c = Recipe(
        r.code, PictureRowFollowsMode(r.code) ? Shape::Stepped : Shape::PerUnit,
        "picture set " + std::string(PictureSettingNames[row].word) + " " + std::to_string(value));
    c.quiet = true;
    auto field = r.field;
    // Narrowed without a check, so the range has to be tested first: -1 would be stored as 65535.
    // The lambda holds copies of the member pointer and the value and does not depend on the
    // arguments afterwards.
    const uint16_t v = uint16_t(value);
    c.set = [field, v](SessionState& s) { s.*field = v; };
    return c;
}

CommandRecipe TrackingReadCommand() {
    CommandRecipe c = Recipe(TrackingReadCode, Shape::PerUnit, "tracking", Reading::Tracking);
    // Of the recipes built here, only the tracking read asks for this.
    c.pcInput = true;
    return c;
}

CommandRecipe TrackingAutoCommand() {
    return Recipe(TrackingAutoCode, Shape::Stepped, "tracking auto");
}

// Works like PictureSetCommand, with the same need for a checked row, but it is PerUnit for every
// row and keeps the value as a signed 32-bit number, so a negative one survives.
CommandRecipe TrackingSetCommand(std::size_t row, int value) {
    const TrackingRow& r = TrackingRows[row];
    CommandRecipe c = Recipe(r.code, Shape::PerUnit,
                             "tracking set " + std::string(TrackingSettingNames[row].word) + " " +
                                 std::to_string(value));
    c.quiet = true;
    auto field = r.field;
    const int32_t v = value;
    c.set = [field, v](SessionState& s) { s.*field = v; };
    return c;
}

CommandRecipe RawCommand(std::vector<uint8_t> bytes) {
    // The name is made from the bytes before they are moved into the recipe; the other way round
    // it would show none.
    CommandRecipe c = Recipe(0, Shape::Raw, "raw " + HexText(bytes), Reading::Raw);
    c.raw = std::move(bytes);
    return c;
}

// Puts a value into the state field that belongs to a converter code. The PIP positions are cut to
// 8 bits and the picture values to 16, so the caller has to keep them in range: 300 as a PIP
// position would become 44. A code without a case changes nothing and gives no sign of it.
void SetConverterValue(SessionState& s, uint8_t code, int value) {
    switch (code) {
    case Dvi::PipHPosition:
        s.PipHPosition = uint8_t(value);
        break;
    case Dvi::PipVPosition:
        s.PipVPosition = uint8_t(value);
        break;
    case Dvi::TrackingManualFrequency:
        s.ConverterTrackFrequency = value;
        break;
    case Dvi::TrackingManualPhase:
        s.ConverterTrackPhase = value;
        break;
    case Dvi::TrackingManualLineStart:
        s.ConverterTrackLineStart = value;
        break;
    case Dvi::TrackingManualPixelStart:
        s.ConverterTrackPixelStart = value;
        break;
    case Dvi::Brightness:
        s.ConverterBrightness = uint16_t(value);
        break;
    case Dvi::Contrast:
        s.ConverterContrast = uint16_t(value);
        break;
    case Dvi::Sharpness:
        s.ConverterSharpness = uint16_t(value);
        break;
    case Dvi::Color:
        s.ConverterColor = uint16_t(value);
        break;
    case Dvi::Tint:
        s.ConverterTint = uint16_t(value);
        break;
    default:
        break;
    }
}

CommandRecipe ConverterCommand(uint8_t code, const std::string& words, int value) {
    CommandRecipe c = Recipe(code, Shape::Converter, "converter " + words);
    // A negative value means the command carries none, and no set function is attached; 0 is a
    // real value. The value is cut to one byte, so 256 would be stored as 0.
    if (value >= 0) {
        const uint8_t v = uint8_t(value);
        c.set = [v](SessionState& s) { s.ConverterValue = v; };
    }
    return c;
}

CommandRecipe ConverterReadCommand(Reading reading) {
    struct Read {
        Reading reading;
        uint8_t code;
        const char* words;
    };
    static constexpr Read reads[] = {
        {Reading::ConverterStatus, AnswerStatus, "status"},
        {Reading::ConverterPattern, AnswerPattern, "pattern"},
        {Reading::ConverterPip, AnswerPipData, "pip"},
        {Reading::ConverterPicture, AnswerTotalPicture, "picture"},
        {Reading::ConverterTracking, AnswerTracking, "tracking"},
    };
    for (const Read& r : reads) {
        if (r.reading == reading) {
            // ConverterCommand gives the plain Converter shape and an Ack reading, so both are
            // replaced here for a read.
            CommandRecipe c = ConverterCommand(r.code, r.words);
            c.shape = Shape::ConverterRead;
            c.reading = reading;
            return c;
        }
    }
    // A reading that is not in the table gets the status command, with the Converter shape and Ack
    // reading left as they are.
    return ConverterCommand(AnswerStatus, "status");
}

CommandRecipe ConverterInputCommand(const InputMode& mode) {
    // No value is passed on, because the set function below writes the mode's code itself, to
    // ConverterInput as well as to ConverterValue. It holds a copy of the mode, so the caller's
    // may go away.
    CommandRecipe c = ConverterCommand(mode.Command, "input " + std::string(mode.Text));
    // As the dialog's Input Mode "Set" keeps it.
    c.set = [mode](SessionState& s) {
        s.ConverterValue = mode.Code;
        s.ConverterInput = mode.Code;
    };
    return c;
}

CommandRecipe ConverterOutputCommand(int index) {
    // The index counts from 1 and has to lie within the table: index 3 takes its name from entry 2
    // of the array, while 3 itself is the value sent. An index of 0 would read outside the array.
    const OutputResolution& r = OutputResolutions[std::size_t(index - 1)];
    // The output code travels as it is, not offset like the other lists.
    return ConverterCommand(Dvi::OutputResolutionSelect,
                            "output " + std::to_string(r.Width) + "x" + std::to_string(r.Height) +
                                "@" + std::to_string(r.Hz),
                            index);
}

CommandRecipe ConverterSettingCommand(const ConverterSetting& setting, int value,
                                      const std::string& lead) {
    const ConverterRow& row = *setting.row;
    // The value is left out of this call on purpose: it belongs in the setting's own field,
    // through SetConverterValue, and not in ConverterValue. The lead goes before the setting's
    // name, so "set " with brightness and 40 reads "converter set brightness 40". The row's range
    // is not checked here.
    CommandRecipe c =
        ConverterCommand(row.Command, lead + setting.name.word + " " + std::to_string(value));
    const uint8_t code = row.Command;
    c.quiet = row.Quiet;
    c.set = [code, value](SessionState& s) { SetConverterValue(s, code, value); };
    return c;
}

namespace {

// The setting a command names, checked against its row's range, then built.
template <typename Names, typename Rows>
RecipeOrRefusal SettingCommand(const WallCommand& command, const char* what, const Names& names,
                               const Rows& rows, CommandRecipe (*build)(std::size_t, int)) {
    // The names and rows run in parallel: the index found for the name picks the range and is then
    // handed to build.
    RecipeOrRefusal out;
    const auto row = FindName(command.setting, names);
    if (!row) {
        out.refusal = std::string("no ") + what + " setting '" + command.setting +
                      "'; the settings are " + NameChoices(names);
        return out;
    }
    const ValueRange range = rows[*row].range;
    // Has to come before build, which may narrow the value. If the range were 0..100, a brightness
    // of 120 would be refused with "brightness takes 0..100, not 120".
    if (!range.Contains(command.value)) {
        out.refusal = std::string(names[*row].word) + " takes " + RangeText(range) + ", not " +
                      std::to_string(command.value);
        return out;
    }
    out.recipe = build(*row, command.value);
    return out;
}

} // namespace

// Gives either a recipe or the text of a refusal. Only picture and tracking settings can be
// refused for their name or value; power, input and status are built straight away.
RecipeOrRefusal CommandFor(const WallCommand& command) {
    RecipeOrRefusal out;
    switch (command.kind) {
    case WallCommand::Kind::Power:
        out.recipe = PowerCommand(command.on);
        break;
    case WallCommand::Kind::Input:
        out.recipe = InputCommand(command.input);
        break;
    case WallCommand::Kind::Status:
        out.recipe = StatusCommand();
        break;
    case WallCommand::Kind::Picture:
        // An empty setting means a read, so the value is not looked at.
        if (command.setting.empty()) {
            out.recipe = PictureReadCommand();
            break;
        }
        out =
            SettingCommand(command, "picture", PictureSettingNames, PictureRows, PictureSetCommand);
        break;
    case WallCommand::Kind::Tracking:
        // Automatic is tested first and wins over a setting given along with it.
        if (command.automatic) {
            out.recipe = TrackingAutoCommand();
            break;
        }
        if (command.setting.empty()) {
            out.recipe = TrackingReadCommand();
            break;
        }
        out = SettingCommand(command, "tracking", TrackingSettingNames, TrackingRows,
                             TrackingSetCommand);
        break;
    case WallCommand::Kind::Design:
        // A design does not fit in one recipe, so it is refused here and has to be handled before
        // this call.
        out.refusal = "a design is planned whole";
        break;
    }
    return out;
}

} // namespace novu::wall
