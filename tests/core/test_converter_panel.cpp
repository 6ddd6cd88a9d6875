// The converter window's rules: channel and ID, output codes and rate lists,
// how a status answer selects the window's items, the answer wait and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SessionState.h"
#include "protocol/ConverterAnswers.h"
#include "protocol/FrameCodec.h"
#include "ui/model/ConverterPanel.h"

namespace novu {
namespace {

// Gives the position of the text in the resolution list, or -1 when it is missing. The comparison
// is exact, so the blank in front of each item must be given too: "640 x 480" without it would
// give -1.
int ResolutionIndex(std::string_view text) {
    const auto it = std::find(ResolutionItems.begin(), ResolutionItems.end(), text);
    return it == ResolutionItems.end() ? -1 : int(it - ResolutionItems.begin());
}

// The position counts within the list of that one resolution, so the same rate has different
// indexes: " 60Hz" is 0 for " 640 x 480", whose list starts there, and 1 for " 800 x 600", which
// offers " 50Hz" first.
int RateIndex(int resolution, std::string_view rate) {
    const auto rates = RateItemsFor(resolution);
    const auto it = std::find(rates.begin(), rates.end(), rate);
    return it == rates.end() ? -1 : int(it - rates.begin());
}

// ---- Output Resolution ----

struct OutputCase {
    std::string_view resolution;
    std::string_view rate;
    int code;
};

// GoogleTest finds this overload through the namespace of OutputCase and uses it to print the
// parameter of a failing case, for example " 800 x 600@ 85Hz".
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.resolution << "@" << c.rate;
}

// The codes run from 1 to 18 without a gap, by resolution and then by rate, one for each pair the
// window offers. The texts must match the list items character by character, or the lookup in the
// test stops at its first ASSERT.
const OutputCase OutputCases[] = {
    {" 640 x 480", " 60Hz", 1},    {" 640 x 480", " 85Hz", 2},     {" 800 x 600", " 50Hz", 3},
    {" 800 x 600", " 60Hz", 4},    {" 800 x 600", " 85Hz", 5},     {" 853 x 480", " 50Hz", 6},
    {" 853 x 480", " 60Hz", 7},    {" 1024 x 768", " 60Hz", 8},    {" 1024 x 768", " 85Hz", 9},
    {" 1280 x 1024", " 50Hz", 10}, {" 1280 x 1024", " 60Hz", 11},  {" 1600 x 900", " 50Hz", 12},
    {" 1600 x 900", " 60Hz", 13},  {" 1600 x 1200", " 50Hz", 14},  {" 1600 x 1200", " 60Hz", 15},
    {" 1706 x 960", " 60Hz", 16},  {" 1920 x 1080p", " 50Hz", 17}, {" 1920 x 1080p", " 60Hz", 18},
};

class OutputCode : public testing::TestWithParam<OutputCase> {};

// Goes from texts to indexes the way a selection in the window would, so a reordered list does not
// disturb the test as long as each pair keeps its code. The ASSERTs keep a -1 from a failed lookup
// out of OutputCodeFor and name the step that failed.
TEST_P(OutputCode, ResolutionAndRateGiveTheCode) {
    const OutputCase& c = GetParam();
    const int resolution = ResolutionIndex(c.resolution);
    ASSERT_GE(resolution, 0);
    const int rate = RateIndex(resolution, c.rate);
    ASSERT_GE(rate, 0) << "rate not offered";
    EXPECT_EQ(OutputCodeFor(resolution, rate), std::optional<uint8_t>(uint8_t(c.code)));
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputCode, testing::ValuesIn(OutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) {
                             // A test name may hold only letters and digits here and must be
                             // unique, which the resolution texts with their blanks could not
                             // give; the code can.
                             return "Code" + std::to_string(info.param.code);
                         });

TEST(OutputCode, NothingOutsideTheLists) {
    const int hd = ResolutionIndex(" 1706 x 960");
    EXPECT_EQ(OutputCodeFor(hd, 1), std::nullopt); // it has one rate only
    EXPECT_EQ(OutputCodeFor(0, -1), std::nullopt); // no rate selected
    EXPECT_EQ(OutputCodeFor(-1, 0), std::nullopt); // no resolution selected
    // The size is one past the last valid index, so this is the smallest resolution that lies
    // above the list.
    EXPECT_EQ(OutputCodeFor(int(ResolutionItems.size()), 0), std::nullopt);
}

// Compares whole vectors, so the order of the rates counts as well as their presence. That order
// matters because the rate index is what OutputCodeFor receives.
TEST(RateList, EachResolutionOffersItsRates) {
    using Rates = std::vector<std::string_view>;
    const std::pair<std::string_view, Rates> cases[] = {
        {" 640 x 480", {" 60Hz", " 85Hz"}},    {" 800 x 600", {" 50Hz", " 60Hz", " 85Hz"}},
        {" 853 x 480", {" 50Hz", " 60Hz"}},    {" 1024 x 768", {" 60Hz", " 85Hz"}},
        {" 1280 x 1024", {" 50Hz", " 60Hz"}},  {" 1600 x 900", {" 50Hz", " 60Hz"}},
        {" 1600 x 1200", {" 50Hz", " 60Hz"}},  {" 1706 x 960", {" 60Hz"}},
        {" 1920 x 1080p", {" 50Hz", " 60Hz"}},
    };
    // Together with the loop this keeps the table complete: a resolution added to the list without
    // a row here fails at once.
    ASSERT_EQ(std::size(cases), ResolutionItems.size());
    for (const auto& [resolution, rates] : cases) {
        SCOPED_TRACE(std::string(resolution));
        // A misspelt resolution in the table gives index -1 and with it an empty list, which
        // differs from every row, so a typing slip cannot pass unseen.
        EXPECT_EQ(RateItemsFor(ResolutionIndex(resolution)), rates);
    }
    EXPECT_TRUE(RateItemsFor(-1).empty());
    EXPECT_TRUE(RateItemsFor(int(ResolutionItems.size())).empty());
}

// ---- StatusSync ----

struct SyncCase {
    // The number a status answer reports, which is not the number in OutputCase. Reported 17 means
    // " 1706 x 960" at 60Hz, while output code 17 is " 1920 x 1080p" at 50Hz and " 1706 x 960" has
    // output code 16.
    int code;
    std::string_view resolution;
    std::string_view rate;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << "code " << c.code;
}

// These rows reach the same eighteen resolution and rate pairs as OutputCases, but the codes have
// gaps and follow no list order: 60 is the second rate of " 1920 x 1080p" and 61 the first. A
// lookup is needed, since no arithmetic leads from one numbering to the other.
const SyncCase SyncCases[] = {
    {0, " 640 x 480", " 60Hz"},   {1, " 640 x 480", " 85Hz"},     {3, " 800 x 600", " 60Hz"},
    {5, " 800 x 600", " 85Hz"},   {6, " 853 x 480", " 60Hz"},     {7, " 1024 x 768", " 60Hz"},
    {10, " 1024 x 768", " 85Hz"}, {13, " 1280 x 1024", " 60Hz"},  {15, " 1600 x 1200", " 60Hz"},
    {17, " 1706 x 960", " 60Hz"}, {38, " 853 x 480", " 50Hz"},    {39, " 1280 x 1024", " 50Hz"},
    {41, " 1600 x 900", " 50Hz"}, {42, " 1600 x 900", " 60Hz"},   {43, " 1600 x 1200", " 50Hz"},
    {44, " 800 x 600", " 50Hz"},  {60, " 1920 x 1080p", " 60Hz"}, {61, " 1920 x 1080p", " 50Hz"},
};

class StatusSyncOutput : public testing::TestWithParam<SyncCase> {};

// Checks the chosen indexes by the texts they lead to, so the test states what the user would see
// selected.
TEST_P(StatusSyncOutput, ReportedCodeSelectsResolutionAndRate) {
    const SyncCase& c = GetParam();
    const auto choice = ChoiceForResolutionCode(c.code);
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(ResolutionItems[std::size_t(choice->Resolution)], c.resolution);
    const auto rates = RateItemsFor(choice->Resolution);
    // The cast turns a negative rate into a huge number, so this one comparison refuses both -1
    // and an index past the end before the list is read.
    ASSERT_LT(std::size_t(choice->Rate), rates.size());
    EXPECT_EQ(rates[std::size_t(choice->Rate)], c.rate);
}

INSTANTIATE_TEST_SUITE_P(EveryReportedOutput, StatusSyncOutput, testing::ValuesIn(SyncCases),
                         [](const testing::TestParamInfo<SyncCase>& info) {
                             return "Code" + std::to_string(info.param.code);
                         });

TEST(StatusSyncOutput, CodesWithoutItemsSelectNothing) {
    // 2 is 800x600x56 and 34 has no text: the window offers neither.
    for (int code : {2, 4, 8, 18, 34, 35, 59, 62, 63, 64, 255}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ChoiceForResolutionCode(code), std::nullopt);
    }
}

using Rx = std::array<uint8_t, RxFrameSize>;

// Builds a complete status answer around four chosen bytes; everything else in the data except its
// first byte stays 0. The array starts cleared, so bytes behind the frame are 0 as well.
Rx Status(uint8_t input, uint8_t output, uint8_t aspect, uint8_t keyLock) {
    std::vector<uint8_t> data(23, 0);
    data[0] = 101;
    // Positions are written as they count in the whole frame, less the 3 bytes (STX, answer code,
    // length) that stand before the data. Frame byte 5 is therefore data[2], and frame byte 18 is
    // data[15].
    data[5 - 3] = input;
    data[7 - 3] = output;
    data[9 - 3] = aspect;
    data[18 - 3] = keyLock;
    Rx rx{};
    BuildAnswerFrame(AnswerStatus, data.data(), uint8_t(data.size()), rx.data());
    return rx;
}

TEST(StatusSync, ValidAnswerSelectsEveryControl) {
    const Rx rx = Status(7, 17, 2, 1);
    const StatusSyncPlan plan = PlanStatusSync(rx.data());
    EXPECT_TRUE(plan.Errors.empty());
    ASSERT_TRUE(plan.InputRadio.has_value());
    EXPECT_EQ(InputModes[std::size_t(*plan.InputRadio)].Text, "VIDEO");
    // Reported code 17 is " 1706 x 960" at 60Hz: resolution index 7, and rate index 0 because that
    // resolution has a single rate.
    EXPECT_EQ(plan.Output, (ResolutionChoice{7, 0}));
    // Aspect and key lock codes count from 1 and the window's items from 0, so code 2 selects item
    // 1 and, below, key lock code 1 selects item 0.
    EXPECT_EQ(plan.Aspect, std::optional<int>(1));
    EXPECT_EQ(plan.KeyLock, std::optional<int>(0));
}

// Each of the first seven rows puts one byte just outside its table and keeps the other three
// valid; the last row breaks all four. The error lists are compared as a whole, so they must
// follow the byte order 5, 7, 9, 18.
TEST(StatusSync, CodesOutsideTheTablesReportTheirByteInOrder) {
    struct Case {
        uint8_t input, output, aspect, keyLock;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {0, 17, 1, 2, {"Sheet Data 5 Error"}},
        {8, 17, 1, 2, {"Sheet Data 5 Error"}},
        {1, 2, 1, 2, {"Sheet Data 7 Error"}},
        {1, 17, 0, 2, {"Sheet Data 9 Error"}},
        {1, 17, 8, 2, {"Sheet Data 9 Error"}},
        {1, 17, 1, 0, {"Sheet Data 18 Error"}},
        {1, 17, 1, 3, {"Sheet Data 18 Error"}},
        {0,
         34,
         9,
         9,
         {"Sheet Data 5 Error", "Sheet Data 7 Error", "Sheet Data 9 Error", "Sheet Data 18 Error"}},
    };
    for (const Case& c : cases) {
        // Without the casts the uint8_t values would be printed as characters, mostly unreadable
        // ones.
        SCOPED_TRACE(testing::Message() << int(c.input) << " " << int(c.output) << " "
                                        << int(c.aspect) << " " << int(c.keyLock));
        const Rx rx = Status(c.input, c.output, c.aspect, c.keyLock);
        const StatusSyncPlan plan = PlanStatusSync(rx.data());
        EXPECT_EQ(plan.Errors, c.errors);
        // A failed step selects nothing; the others still do.
        EXPECT_EQ(plan.InputRadio.has_value(), c.input >= 1 && c.input <= 7);
        // Of the output codes used in this table (17, 2 and 34) only 17 has items, so the plain
        // comparison is enough here.
        EXPECT_EQ(plan.Output.has_value(), c.output == 17);
        EXPECT_EQ(plan.Aspect.has_value(), c.aspect >= 1 && c.aspect <= 7);
        EXPECT_EQ(plan.KeyLock.has_value(), c.keyLock == 1 || c.keyLock == 2);
    }
}

// ---- Channel, ID, input rule ----

TEST(ConverterChannel, CmndItemsMapToChannelBytes) {
    EXPECT_EQ(ChannelForCmndIndex(0), std::optional<uint8_t>(1));
    EXPECT_EQ(ChannelForCmndIndex(1), std::optional<uint8_t>(0));
    EXPECT_EQ(ChannelForCmndIndex(2), std::optional<uint8_t>(2));
    EXPECT_EQ(ChannelForCmndIndex(-1), std::nullopt);
    EXPECT_EQ(ChannelForCmndIndex(3), std::nullopt);
    for (int index = 0; index < int(CmndItems.size()); ++index) {
        // The way back must undo the way there for each item. The optional is unwrapped without a
        // check, so every entry of CmndItems needs a channel.
        EXPECT_EQ(CmndIndexForChannel(*ChannelForCmndIndex(index)), index);
    }
}

// The whole text must be one digit from 1 to 9. A leading blank is refused, unlike in the list
// texts, and so is a number too large for an int. An empty pair of braces stands for nullopt, like
// the rows that spell it out.
TEST(ConverterIdEdit, OnlyOneToNineIsTaken) {
    const std::pair<std::string_view, std::optional<uint8_t>> cases[] = {
        {"1", 1},
        {"9", 9},
        {"5", 5},
        {"0", std::nullopt},
        {"10", {}},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {" 5", std::nullopt},
        {"x", {}},
        {"99999999999", {}},
    };
    for (const auto& [text, id] : cases) {
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(ConverterIdFromText(text), id);
    }
}

// Walks through every input mode, so a new one is expected to have colour and tint off unless its
// text is added to the three named here. The rule is asked with the mode's code, not with its
// position.
TEST(PictureControlRule, ColorAndTintOnlyForVideoInputs) {
    for (const InputMode& mode : InputModes) {
        SCOPED_TRACE(std::string(mode.Text));
        const bool video = mode.Text == "DTV" || mode.Text == "S-VIDEO" || mode.Text == "VIDEO";
        EXPECT_EQ(ColorTintEnabled(mode.Code), video);
    }
}

// The expected text is written out in full, so a change of the stamp needs a change here too.
TEST(StatusPage, NovuVersionIsTheStampRunTogether) {
    EXPECT_EQ(NovuVersionText(), "110929");
}

// ---- Answer wait ----

TEST(AnswerWait, LooksAgainOnlyWhileAnAnswerCanStillCome) {
    struct Case {
        const char* name;
        WaitView view;
        WaitStep step;
    };
    // The view's values stand for: answer received, link open, resend timer armed, resends left.
    // An answer wins over everything else, even a closed link. Without one, looking again needs an
    // open link, an armed timer and at least 2 resends left; with 1 left the wait already ends.
    const Case cases[] = {
        {"answer", {true, true, true, 20}, WaitStep::Decode},
        {"answer after the link closed", {true, false, false, 0}, WaitStep::Decode},
        {"engine still resending", {false, true, true, 2}, WaitStep::LookAgain},
        {"before the last resend", {false, true, true, 1}, WaitStep::GiveUp},
        {"resends used up", {false, true, false, 0}, WaitStep::GiveUp},
        // Another frame ended the sequence with resends to spare.
        {"sequence ended on another frame", {false, true, false, 19}, WaitStep::GiveUp},
        // A disconnect stops the engine's timers and leaves RetryLeft as it was.
        {"link closed", {false, false, false, 15}, WaitStep::GiveUp},
        {"link closed, timer still armed", {false, false, true, 15}, WaitStep::GiveUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NextWaitStep(c.view), c.step);
    }
}

// ---- Keys ----

constexpr char Sequence[5] = {'K', 'W', 'E', 'R', 'Q'};

// One filter receives all these keys, so each verdict also depends on the keys before it. No 'K'
// is fed, hence 'E' and 'X' are swallowed by themselves and not as part of the sequence.
TEST(ConverterKeys, FixedKeys) {
    ConverterKeyFilter filter{std::span<const char>(Sequence)};
    EXPECT_EQ(filter.Feed(PanelKey::Enter), KeyVerdict::Swallow);
    EXPECT_EQ(filter.Feed(PanelKey::F12), KeyVerdict::Swallow);
    EXPECT_EQ(filter.Feed(PanelKey::Escape), KeyVerdict::PlaceBack);
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'E'), KeyVerdict::Swallow);
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'X'), KeyVerdict::Swallow);
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'A'), KeyVerdict::Pass);
    EXPECT_EQ(filter.Feed(PanelKey::Other), KeyVerdict::Pass);
}

TEST(ConverterKeys, HiddenSequenceIsSwallowedWhileInOrder) {
    ConverterKeyFilter filter{std::span<const char>(Sequence)};
    for (char letter : Sequence) {
        // 'E' would be swallowed anyway, so it proves little; 'R' and 'Q' being swallowed after it
        // shows that the progress went on.
        EXPECT_EQ(filter.Feed(PanelKey::Letter, letter), KeyVerdict::Swallow) << letter;
    }
    EXPECT_EQ(filter.Progress(), 0); // done, nothing else happens
    // Out of order: the progress is lost and the letter goes to the control.
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'K'), KeyVerdict::Swallow);
    // After 'K' the filter waits for 'W', so 'R' breaks the order. The next 'W' passes too,
    // because the progress is back at 0 and only 'K' can start again.
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'R'), KeyVerdict::Pass);
    EXPECT_EQ(filter.Progress(), 0);
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'W'), KeyVerdict::Pass);
    EXPECT_EQ(filter.Feed(PanelKey::Letter, 'K'), KeyVerdict::Swallow);
    // A key that is no letter also ends a sequence already begun: the 'K' before it is forgotten.
    EXPECT_EQ(filter.Feed(PanelKey::Other), KeyVerdict::Pass);
    EXPECT_EQ(filter.Progress(), 0);
}

} // namespace
} // namespace novu
