// The operator's account of a command, kept apart from the engine: which
// units it counts as answered or silent, how far it has got, which unit a
// cancel credits, and that a command replaced before its end is still told.
#include <gtest/gtest.h>

#include <functional>

#include "engine/CommandTally.h"
#include "engine/ConverterCommands.h"
#include "engine/DisplayCommands.h"
#include "engine/EngineTimers.h"

using namespace novu;

namespace {

// What the status line would have shown, in order.
struct Lines : ICommandWatcher {
    // All three callbacks write into one list, so a case compares the order of progress, results
    // and refusals together, and an extra line fails it as surely as a missing one.
    void CommandProgressed(const CommandProgress& p) override { said.push_back(ProgressText(p)); }
    void CommandEnded(const CommandResult& r) override { said.push_back(ResultText(r)); }
    void CommandRefused(RefusalReason reason) override { said.push_back(RefusalText(reason)); }
    std::vector<std::string> said;
};

// A wall of three units, ON to all of them.
struct Account {
    Account() {
        s.Xnum = 3;
        s.Ynum = 1;
        s.CmndMode = ModeAllUnits;
        s.CurrentPDPID = 1;
        s.StepDelay = 100;
        tally.SetWatcher(&lines);
    }
    void BeginOn() {
        // Begin alone tells the start line. The refresh case passes true for the first of the two
        // flags, and that command then tells nothing of its own.
        tally.Begin(CommandOrigin::Display, Lcd::PowerOn, TimerId::Stepped, false, false);
    }
    // The order of these members matters. The tally is built on s and reports to lines, so both
    // stand before it and outlive it. The cases change s after Begin and expect the next Progress
    // to show it, so this must be the same object the tally reads.
    SessionState s;
    Lines lines;
    CommandTally tally{s};
};

struct AccountCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(Account&)> run;
    std::vector<std::string> said;
};

// GoogleTest finds this by the argument's type and prints the name in a failure instead of the
// bytes of the struct. It has to stay in the same namespace as the struct.
void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << c.name;
}

class TallyAccounts : public ::testing::TestWithParam<AccountCase> {};

TEST_P(TallyAccounts, TellTheOperatorWhatHappened) {
    Account a;
    GetParam().run(a);
    EXPECT_EQ(a.lines.said, GetParam().said);
}

// The line a plain BeginOn tells. Unit calls add no line, so most ON cases expect just this one
// and the result.
const std::string OnStart = "ON: unit 1 of 3, under 1 s left";

INSTANTIATE_TEST_SUITE_P(
    Cases, TallyAccounts,
    ::testing::Values(AccountCase{"ALateAnswerTakesTheUnitOffTheSilentList",
                                  [](Account& a) {
                                      a.BeginOn();
                                      a.tally.Unit(1, true);
                                      a.tally.Unit(2, false);
                                      // The later true replaces the false reported for unit 2,
                                      // which gives 3 of 3 and no silent list.
                                      a.tally.Unit(2, true);
                                      a.tally.Unit(3, true);
                                      a.tally.End(CommandEnd::Done);
                                  },
                                  {OnStart, "ON: 3 of 3 answered"}},
                      AccountCase{"AUnitCountsOnceWhateverIsReportedAgain",
                                  [](Account& a) {
                                      a.BeginOn();
                                      a.tally.Unit(1, true);
                                      // An answer is not taken back: unit 1 stays answered after
                                      // this false. Unit 2, reported silent twice, is listed once,
                                      // so the result is 2 of 3 with only 2 silent.
                                      a.tally.Unit(1, false);
                                      a.tally.Unit(2, false);
                                      a.tally.Unit(2, false);
                                      a.tally.Unit(3, true);
                                      a.tally.End(CommandEnd::Done);
                                  },
                                  {OnStart, "ON: 2 of 3 answered; 2 silent"}},
                      AccountCase{"TheRefreshAfterACommandCountsNoUnitOfIt",
                                  [](Account& a) {
                                      a.BeginOn();
                                      a.tally.Unit(1, true);
                                      a.tally.Unit(2, true);
                                      a.tally.Unit(3, false);
                                      // The refresh begins before ON has been ended. Its answer
                                      // from unit 3 must not clear that unit from ON's silent
                                      // list, and neither its Begin nor its End may add a line.
                                      a.tally.Begin(CommandOrigin::Display, Lcd::StatusRequest,
                                                    TimerId::Request, true, false);
                                      a.tally.Unit(3, true);
                                      a.tally.End(CommandEnd::Done);
                                  },
                                  {OnStart, "ON: 2 of 3 answered; 3 silent"}},
                      AccountCase{"AFrameListCountsItsEntries",
                                  [](Account& a) {
                                      a.s.StepId = 1;
                                      a.tally.Begin(CommandOrigin::Display, Lcd::FrameList,
                                                    TimerId::FrameListSeq, false, false);
                                      // The total becomes the 10 entries of the list instead of
                                      // the wall's 3 units. No line is told before this, since the
                                      // first one expected already says "of 10".
                                      a.tally.SetCount(10);
                                      a.tally.Progress();
                                      a.s.StepId = 10;
                                      a.tally.Progress();
                                      // Nothing has changed since the call before, so the same
                                      // text is not told twice.
                                      a.tally.Progress();
                                      // No unit was reported either way, so the result is 0 of 10
                                      // without a silent list.
                                      a.tally.End(CommandEnd::Done);
                                  },
                                  {"BIC frame list: unit 1 of 10, 1 s left",
                                   "BIC frame list: unit 10 of 10, under 1 s left",
                                   "BIC frame list: 0 of 10 answered"}},
                      AccountCase{"ASilentUnitsResendsCountInTheTimeLeft",
                                  [](Account& a) {
                                      a.s.RtyNum = 20;
                                      a.s.StepId = 2;
                                      a.s.RetryLeft = 20; // unit 2 sent once
                                      a.BeginOn();
                                      // Runs with 19, 10 and 1, and stops at -8, giving the three
                                      // lines of 3 s, 2 s and under 1 s. The counter must be
                                      // signed for the loop to end.
                                      for (int left = 19; left >= 0; left -= 9) {
                                          a.s.RetryLeft = uint8_t(left); // no answer: sent again
                                          a.tally.Progress();
                                      }
                                      a.s.StepId = 3;
                                      // A full counter means the new unit has not been sent again,
                                      // so the time left carries nothing over from unit 2.
                                      a.s.RetryLeft = 20;
                                      a.tally.Progress();
                                  },
                                  {"ON: unit 2 of 3, under 1 s left", "ON: unit 2 of 3, 3 s left",
                                   "ON: unit 2 of 3, 2 s left", "ON: unit 2 of 3, under 1 s left",
                                   "ON: unit 3 of 3, under 1 s left"}},
                      AccountCase{"AConverterReadOverAResendEndsTheResendFirst",
                                  [](Account& a) {
                                      a.tally.Begin(CommandOrigin::Converter,
                                                    Dvi::TrackingManualGet, TimerId::ConverterCh0,
                                                    false, false);
                                      // Beginning over a converter command that has no answer ends
                                      // it as "no answer" before the new one starts. Converter
                                      // commands tell no start line, so only the two results
                                      // appear.
                                      a.tally.Begin(CommandOrigin::Converter, Dvi::Information,
                                                    TimerId::ConverterCh0, false, false);
                                      a.tally.Unit(1, true);
                                      a.tally.End(CommandEnd::Done);
                                  },
                                  {"converter tracking manual get: no answer",
                                   "converter information: answered"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancel credits an answer that came before the sequence's next tick to
// the unit the sequence addressed last, which each sequence keeps its own way.
struct AddressedCase {
    const char* name;
    // The timer that drives the sequence. It alone selects how the unit is found, as the command
    // is Lcd::PowerOn in each case.
    int sequence;
    int stepId;
    int unit;
};

void PrintTo(const AddressedCase& c, std::ostream* os) {
    *os << c.name;
}

class TallyAddressedUnit : public ::testing::TestWithParam<AddressedCase> {};

TEST_P(TallyAddressedUnit, IsTheOneItsSequenceSentTo) {
    const AddressedCase& c = GetParam();
    Account a;
    // A wall of 25 units makes each number used below a real unit. The numbers all differ, so a
    // wrong source shows in the result.
    a.s.Xnum = 5;
    a.s.Ynum = 5;
    a.s.StepId = uint8_t(c.stepId);
    a.s.TxFrame[3] = 21;
    a.s.GroupIdList[0] = 7;
    // Steps count from 1 and the list from 0: layout step 2 reads this entry and gives 9. Step 3
    // is past the two entries filled in, and gives 0, no unit.
    a.s.GroupIdList[1] = 9;
    a.s.FrameList[0][3] = 11;
    // Byte 3 of a frame holds its unit, so frame list step 2 gives 13. A stepped sequence reads
    // the same byte of TxFrame and gives 21, whatever its step.
    a.s.FrameList[1][3] = 13;
    a.tally.Begin(CommandOrigin::Display, Lcd::PowerOn, c.sequence, false, false);
    EXPECT_EQ(a.tally.AddressedUnit(), c.unit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TallyAddressedUnit,
    ::testing::Values(AddressedCase{"InputIsTheStep", TimerId::Input, 4, 4},
                      AddressedCase{"SlideLayoutIsTheStep", TimerId::SlideLayout, 3, 3},
                      AddressedCase{"LayoutIsTheGroupsUnit", TimerId::Layout, 2, 9},
                      AddressedCase{"LayoutPastItsListIsNone", TimerId::Layout, 3, 0},
                      AddressedCase{"FrameListIsTheEntrysUnit", TimerId::FrameListSeq, 2, 13},
                      AddressedCase{"OthersAreTheFramesUnit", TimerId::Stepped, 4, 21}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
