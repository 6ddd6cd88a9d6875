// The command table as a table: for every command a front end can ask for,
// how it is dealt out, the engine code it runs, how its answer is read, and
// the frame that reaches unit 2 (or converter 1, channel DVIC1).
#include <gtest/gtest.h>

#include "WallBench.h"
#include "engine/PictureRows.h"
#include "engine/TrackingAnswer.h"

using namespace novu;
using namespace novu::wall;
using namespace novu::wall::test;

namespace {

struct TableCase {
    const char* name;
    CommandRecipe recipe;
    Shape shape;
    uint8_t code;
    Reading reading;
    bool quiet;
    Bytes frame; // the first frame of the command to unit 2 (converter 1 DVIC1)
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

const ChoiceRow& Row(const char* verb, const char* word) {
    for (const ChoiceRow* r : ChoicesOf(verb)) {
        if (std::string(r->word) == word) {
            return *r;
        }
    }
    ADD_FAILURE() << verb << " " << word << " is no row";
    return ChoiceRows[0];
}

CommandRecipe Choice(const char* verb, const char* word) {
    return ChoiceCommand(Row(verb, word));
}

std::size_t PictureRow(const char* name) {
    return *FindName(name, PictureSettingNames);
}

class Table : public ::testing::TestWithParam<TableCase> {};

TEST_P(Table, MeansOnTheWall) {
    const TableCase& c = GetParam();
    EXPECT_EQ(c.recipe.shape, c.shape);
    EXPECT_EQ(c.recipe.code, c.code);
    EXPECT_EQ(c.recipe.reading, c.reading);
    EXPECT_EQ(c.recipe.quiet, c.quiet);
    WallBench b(3, 1, 1);
    b.wall.silent = {2, 101}; // one transmission each: the first frame is the one
    const bool converter = c.shape == Shape::Converter || c.shape == Shape::ConverterRead;
    const Plan plan = BuildPlan(c.recipe, converter ? Aim{} : Units({2}), b.settings);
    ASSERT_FALSE(plan.jobs.empty());
    b.Run(plan);
    ASSERT_FALSE(b.Frames().empty());
    EXPECT_EQ(b.Frames().front(), c.frame);
}

using B = Bytes;
constexpr Reading Ack = Reading::Ack;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Wall, Table,
    ::testing::Values(
        TableCase{"PowerOn", PowerCommand(true), Shape::Stepped, 0x40, Ack, false, B{2, 0x40, 2, 2, 1, 3}},
        TableCase{"PowerOff", PowerCommand(false), Shape::Stepped, 0x41, Ack, false, B{2, 0x41, 2, 2, 1, 3}},
        TableCase{"InputDvi", InputCommand(Input::Dvi), Shape::Input, 0, Ack, false, B{2, 0xDD, 4, 2, 1, 0x11, 1, 3}},
        TableCase{"InputPc", InputCommand(Input::Pc), Shape::Input, 0, Ack, false, B{2, 0xDE, 4, 2, 1, 0x11, 1, 3}},
        TableCase{"InputVideo", InputCommand(Input::Video), Shape::Input, 0, Ack, false, B{2, 0xE2, 4, 2, 1, 0x11, 1, 3}},
        TableCase{"Status", StatusCommand(), Shape::PerUnit, 0x87, Reading::Status, false, B{2, 0x87, 2, 2, 1, 3}},
        TableCase{"Info", InfoCommand(), Shape::Stepped, 0x42, Ack, false, B{2, 0x42, 2, 2, 1, 3}},
        TableCase{"PictureRead", PictureReadCommand(), Shape::PerUnit, 0x88, Reading::Picture, false, B{2, 0x88, 2, 2, 1, 3}},
        TableCase{"Brightness", PictureSetCommand(PictureRow("brightness"), 42), Shape::Stepped, 0x8A, Ack, true, B{2, 0x8A, 3, 2, 1, 42, 3}},
        TableCase{"Gamma", PictureSetCommand(PictureRow("gamma"), 2), Shape::Stepped, 0x89, Ack, true, B{2, 0x89, 3, 2, 1, 2, 3}},
        TableCase{"Dimming", PictureSetCommand(PictureRow("dimming"), 5), Shape::Stepped, 0xDC, Ack, true, B{2, 0xDC, 3, 2, 1, 5, 3}},
        TableCase{"WbGainB", PictureSetCommand(PictureRow("wb-gain-b"), 200), Shape::PerUnit, 0xAE, Ack, true, B{2, 0xAE, 3, 2, 1, 200, 3}},
        TableCase{"RgbGainR", PictureSetCommand(PictureRow("rgb-gain-r"), 291), Shape::PerUnit, 0xB5, Ack, true, B{2, 0xB5, 4, 2, 1, 0x01, 0x23, 3}},
        TableCase{"TrackingRead", TrackingReadCommand(), Shape::PerUnit, 0x4B, Reading::Tracking, false, B{2, 0x4B, 2, 2, 1, 3}},
        TableCase{"TrackingAuto", TrackingAutoCommand(), Shape::Stepped, 0x4A, Ack, false, B{2, 0x4A, 2, 2, 1, 3}},
        TableCase{"TrackingFrequency", TrackingSetCommand(0, -50), Shape::PerUnit, 0x4C, Ack, true, B{2, 0x4C, 3, 2, 1, 0x4D, 3}},
        TableCase{"FanCheck", Choice("fan", "check"), Shape::Stepped, 0x55, Ack, false, B{2, 0xE8, 3, 2, 1, 1, 3}},
        TableCase{"FanUncheck", Choice("fan", "uncheck"), Shape::Stepped, 0x55, Ack, false, B{2, 0xE8, 3, 2, 1, 0, 3}},
        TableCase{"PatternRed", Choice("pattern", "red"), Shape::Stepped, 0x57, Ack, false, B{2, 0x57, 2, 2, 1, 3}},
        TableCase{"ColourStudio", Choice("colortemp", "studio"), Shape::Stepped, 0xB4, Ack, false, B{2, 0xB4, 2, 2, 1, 3}},
        TableCase{"OverscanOn", Choice("overscan", "on"), Shape::Stepped, 0xE4, Ack, false, B{2, 0xE4, 2, 2, 1, 3}},
        TableCase{"ConverterStatus", ConverterReadCommand(Reading::ConverterStatus), Shape::ConverterRead, 0x87, Reading::ConverterStatus, false, B{2, 0x87, 2, 101, 1, 3}},
        TableCase{"ConverterPip", ConverterReadCommand(Reading::ConverterPip), Shape::ConverterRead, 0x5F, Reading::ConverterPip, false, B{2, 0x5F, 2, 101, 1, 3}},
        TableCase{"ConverterPattern", ConverterReadCommand(Reading::ConverterPattern), Shape::ConverterRead, 0x60, Reading::ConverterPattern, false, B{2, 0x60, 2, 101, 1, 3}},
        TableCase{"ConverterPicture", ConverterReadCommand(Reading::ConverterPicture), Shape::ConverterRead, 0x88, Reading::ConverterPicture, false, B{2, 0x88, 2, 101, 1, 3}},
        TableCase{"ConverterTracking", ConverterReadCommand(Reading::ConverterTracking), Shape::ConverterRead, 0x4B, Reading::ConverterTracking, false, B{2, 0x4B, 2, 101, 1, 3}},
        TableCase{"ConverterOsdUp", wall::ConverterCommand(OsdKeys[0].code, "osd up"), Shape::Converter, 0x6E, Ack, false, B{2, 0x6E, 2, 101, 1, 3}},
        TableCase{"ConverterOutput", ConverterOutputCommand(16), Shape::Converter, 0xA2, Ack, false, B{2, 0xA2, 3, 101, 1, 16, 3}},
        TableCase{"ConverterTint", ConverterSettingCommand(ConverterSettings[10], 45, "picture set "), Shape::Converter, 0x93, Ack, true, B{2, 0x93, 3, 101, 1, 45, 3}},
        TableCase{"ConverterPipH", ConverterSettingCommand(ConverterSettings[0], 30, ""), Shape::Converter, 0x5D, Ack, false, B{2, 0x5D, 3, 101, 1, 30, 3}},
        TableCase{"Raw", RawCommand({2, 0x42, 2, 2, 1, 3}), Shape::Raw, 0, Reading::Raw, false, B{2, 0x42, 2, 2, 1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace

namespace {

struct ChoiceCase {
    const char* verb;
    const char* word;
    uint8_t code;
    uint8_t fanCheckSelect; // what the row sets; 0 when it sets nothing
};

// Every row of the fixed-choice table, by its words.
TEST(ChoiceTable, EveryRowByItsWords) {
    const ChoiceCase cases[] = {
        {"power", "on", 0x40, 0},         {"power", "off", 0x41, 0},
        {"pattern", "red", 0x57, 0},      {"pattern", "green", 0x58, 0},
        {"pattern", "blue", 0x59, 0},     {"pattern", "white", 0x5A, 0},
        {"pattern", "screen", 0x5B, 0},   {"colortemp", "normal", 0xB3, 0},
        {"colortemp", "studio", 0xB4, 0}, {"fan", "auto", 0x54, 0},
        {"fan", "full", 0x56, 0},         {"fan", "check", 0x55, 1},
        {"fan", "uncheck", 0x55, 2},      {"offset", "on", 0x74, 0},
        {"offset", "off", 0x73, 0},       {"autopower", "on", 0x62, 0},
        {"autopower", "off", 0x63, 0},    {"overscan", "on", 0xE4, 0},
        {"overscan", "off", 0xE5, 0},     {"overtemp", "on", 0x64, 0},
        {"overtemp", "off", 0x65, 0},
    };
    ASSERT_EQ(std::size(cases), ChoiceRows.size());
    for (const ChoiceCase& c : cases) {
        const CommandRecipe recipe = Choice(c.verb, c.word);
        EXPECT_EQ(recipe.code, c.code) << c.verb << " " << c.word;
        EXPECT_EQ(recipe.shape, Shape::Stepped) << c.verb << " " << c.word;
        EXPECT_EQ(recipe.name, std::string(c.verb) + " " + c.word);
        SessionState s;
        if (recipe.set) {
            recipe.set(s);
        }
        EXPECT_EQ(s.FanCheckSelect, c.fanCheckSelect) << c.verb << " " << c.word;
    }
}

// The User Mode rows and gamma follow the command mode, broadcast included;
// the service rows have no broadcast form.
TEST(PictureRule, GammaFollowsTheModeAServiceRowDoesNot) {
    WallBench b(2, 1);
    const Plan gamma =
        BuildPlan(PictureSetCommand(PictureRow("gamma"), 3), Broadcast(), b.settings);
    ASSERT_EQ(gamma.jobs.size(), 1u);
    EXPECT_TRUE(gamma.broadcast);
    EXPECT_EQ(gamma.jobs[0].mode, ModeBroadcast);
    b.Run(gamma);
    EXPECT_EQ(b.Frames(), (std::vector<Bytes>{{2, 0x89, 2, 0, 3, 3}}));

    const Plan wb =
        BuildPlan(PictureSetCommand(PictureRow("wb-gain-r"), 3), Broadcast(), b.settings);
    EXPECT_EQ(wb.refusal.kind, PlanRefusal::Kind::NoBroadcast);
    EXPECT_TRUE(wb.jobs.empty());
    const Plan wbAll =
        BuildPlan(PictureSetCommand(PictureRow("wb-gain-r"), 3), AllUnits(), b.settings);
    ASSERT_EQ(wbAll.jobs.size(), 2u); // one per unit, each on its own
    EXPECT_EQ(wbAll.jobs[1].mode, ModeOneUnit);
    EXPECT_EQ(wbAll.jobs[1].unit, 2);
}

struct TypedCase {
    const char* name;
    WallCommand command;
    const char* recipe;  // the recipe's name, or "" when refused
    const char* refusal; // part of the refusal
};

WallCommand Typed(WallCommand::Kind kind, std::string setting = {}, int value = 0) {
    WallCommand c;
    c.kind = kind;
    c.setting = std::move(setting);
    c.value = value;
    return c;
}

TEST(CommandFor, TypedCommandsAndTheirRefusals) {
    WallCommand input = Typed(WallCommand::Kind::Input);
    input.input = Input::Video;
    WallCommand autoTracking = Typed(WallCommand::Kind::Tracking);
    autoTracking.automatic = true;
    const TypedCase cases[] = {
        {"Input", input, "input video", ""},
        {"PictureByOtherSpelling", Typed(WallCommand::Kind::Picture, "WB_Gain_R", 10),
         "picture set wb-gain-r 10", ""},
        {"PictureRead", Typed(WallCommand::Kind::Picture), "picture", ""},
        {"PictureUnknown", Typed(WallCommand::Kind::Picture, "hue", 1), "",
         "no picture setting 'hue'"},
        {"PictureOutside", Typed(WallCommand::Kind::Picture, "brightness", 101), "",
         "brightness takes 0..100, not 101"},
        {"TrackingAuto", autoTracking, "tracking auto", ""},
        {"TrackingSet", Typed(WallCommand::Kind::Tracking, "phase", 63), "tracking set phase 63",
         ""},
        {"TrackingOutside", Typed(WallCommand::Kind::Tracking, "phase", 64), "",
         "phase takes 0..63, not 64"},
    };
    for (const TypedCase& c : cases) {
        const RecipeOrRefusal r = CommandFor(c.command);
        if (std::string(c.recipe).empty()) {
            EXPECT_FALSE(r.recipe) << c.name;
            EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << c.name << ": " << r.refusal;
        } else {
            ASSERT_TRUE(r.recipe) << c.name << ": " << r.refusal;
            EXPECT_EQ(r.recipe->name, c.recipe) << c.name;
        }
    }
}

TEST(PlanFor, RefusesInTheApisWords) {
    RunSettings wall;
    wall.columns = 2;
    wall.rows = 2;
    WallCommand status = Typed(WallCommand::Kind::Status);
    status.targets.kind = Targets::Kind::Broadcast;
    EXPECT_EQ(
        PlanFor(status, wall).error,
        "'status' has no broadcast form: it goes to one unit at a time; give units or \"all\"");
    status.targets = {Targets::Kind::Units, {2, 5}};
    EXPECT_EQ(PlanFor(status, wall).error, "unit 5 is not on the wall");
    status.targets = {Targets::Kind::Units, {}};
    EXPECT_EQ(PlanFor(status, wall).error, "no unit given");
    WallCommand design = Typed(WallCommand::Kind::Design);
    design.groups = {{2, 3, Input::Pc}}; // 2 is top right, 3 bottom left
    EXPECT_NE(PlanFor(design, wall).error.find("group 2..3 pc is not a rectangle"),
              std::string::npos);
    design.targets = {Targets::Kind::Units, {1}};
    EXPECT_EQ(PlanFor(design, wall).error, "a design is for the whole wall (all or broadcast)");
    // No word of the command line's options in any of them.
    for (const WallCommand& c : {status, design}) {
        EXPECT_EQ(PlanFor(c, wall).error.find("--"), std::string::npos);
    }
}

} // namespace
