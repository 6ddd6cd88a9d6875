// What a service window's value row shows of the selected unit, step by
// step: only values the unit took, the operator's latest target while it is
// on its way, and "?" when nothing is known.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/ConfirmedValue.h"

using namespace novu;

namespace {

struct Step {
    std::function<std::optional<int>(ConfirmedValue&)> act;
    std::optional<int> sent; // what goes to the wall now
    std::string shown;       // the edit afterwards
};

std::function<std::optional<int>(ConfirmedValue&)> Ask(int target) {
    return [target](ConfirmedValue& v) { return v.Ask(target); };
}
std::function<std::optional<int>(ConfirmedValue&)> Done(bool answered) {
    return [answered](ConfirmedValue& v) { return v.Done(answered); };
}
std::function<std::optional<int>(ConfirmedValue&)> Confirm(int value) {
    return [value](ConfirmedValue& v) {
        v.Confirm(value);
        return std::nullopt;
    };
}
std::function<std::optional<int>(ConfirmedValue&)> Forget() {
    return [](ConfirmedValue& v) {
        v.Forget();
        return std::nullopt;
    };
}
std::function<std::optional<int>(ConfirmedValue&)> NotSent() {
    return [](ConfirmedValue& v) {
        v.NotSent();
        return std::nullopt;
    };
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Confirmed : public ::testing::TestWithParam<Case> {};

TEST_P(Confirmed, ShowsOnlyWhatTheUnitTookOrIsAskedFor) {
    ConfirmedValue v;
    int n = 0;
    for (const Step& s : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        EXPECT_EQ(s.act(v), s.sent);
        EXPECT_EQ(v.Text(), s.shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Confirmed,
    ::testing::Values(Case{"NothingReadShowsAQuestionMark", {{Forget(), {}, "?"}}},
                      Case{"AnsweredStepIsConfirmed",
                           {{Confirm(60), {}, "60"}, {Ask(61), 61, "61"}, {Done(true), {}, "61"}}},
                      Case{"SilentStepGoesBack",
                           {{Confirm(60), {}, "60"}, {Ask(61), 61, "61"}, {Done(false), {}, "60"}}},
                      Case{"SilentStepWithNothingReadGoesBackToTheQuestionMark",
                           {{Ask(1), 1, "1"}, {Done(false), {}, "?"}}},
                      // Two quick "+" on 60: the second waits for the first frame and then
                      // goes out; the wall and the edit end at 62.
                      Case{"TwoQuickStepsEndAtTheLatest",
                           {{Confirm(60), {}, "60"},
                            {Ask(61), 61, "61"},
                            {Ask(62), {}, "62"},
                            {Done(true), 62, "62"},
                            {Done(true), {}, "62"}}},
                      // Only the latest target waits.
                      Case{"ThreeQuickStepsSendTheFirstAndTheLast",
                           {{Confirm(10), {}, "10"},
                            {Ask(11), 11, "11"},
                            {Ask(12), {}, "12"},
                            {Ask(13), {}, "13"},
                            {Done(true), 13, "13"},
                            {Done(true), {}, "13"}}},
                      // A silent unit takes neither: the waiting target is dropped.
                      Case{"SilentFirstOfTwoDropsTheSecond",
                           {{Confirm(60), {}, "60"},
                            {Ask(61), 61, "61"},
                            {Ask(62), {}, "62"},
                            {Done(false), {}, "60"}}},
                      Case{"SilentSecondOfTwoGoesBackToTheFirst",
                           {{Confirm(60), {}, "60"},
                            {Ask(61), 61, "61"},
                            {Ask(62), {}, "62"},
                            {Done(true), 62, "62"},
                            {Done(false), {}, "61"}}},
                      // "+" then "-" while the first is out: back where the unit now is.
                      Case{"BackToWhatWasSentIsNotSentAgain",
                           {{Confirm(60), {}, "60"},
                            {Ask(61), 61, "61"},
                            {Ask(61), {}, "61"},
                            {Done(true), {}, "61"}}},
                      Case{"RefusedByTheEngineShowsTheUnitsValue",
                           {{Confirm(60), {}, "60"}, {Ask(61), 61, "61"}, {NotSent(), {}, "60"}}},
                      Case{"AFailedReadForgetsEverything",
                           {{Confirm(60), {}, "60"},
                            {Ask(61), 61, "61"},
                            {Forget(), {}, "?"},
                            {Done(true), {}, "?"}}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
