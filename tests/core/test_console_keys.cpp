// Who sees a key first, and what the console makes of the keys that reach it:
// the hidden sequences, the keys it drops and its Ctrl shortcuts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/SessionState.h"
#include "ui/model/ConsoleKeys.h"

namespace novu {
namespace {

// In these tables a letter's code is its capital form. Shift travels in the modifier part, so a
// small and a capital letter share one code and differ by KeyMod::Shift.
constexpr ConsoleKey Plain(int code) {
    return {code, 0};
}
constexpr ConsoleKey Ctrl(int code) {
    return {code, KeyMod::Ctrl};
}

// ---- Route ----

enum class Busy { No, SlideShow, OpenLast };

struct RouteCase {
    const char* name;
    ConsoleKey key;
    KeyFocus focus;
    Busy busy;
    KeyRoute route;
};

// Lets a failure show the case name in place of the bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

// The cases read as three rules in order. A busy session comes first and turns off the edit-key
// rule: Ctrl+X in a value edit goes to the text field normally, but to the window during a show.
// Next come the edit keys, Ctrl with A, C, X or V and no Alt, while a text field has the focus.
// What is left follows the window: tool windows take it themselves, the main window gives it to
// the console.
const RouteCase RouteCases[] = {
    // A tool window, its controls and the window itself, is first in line.
    {"Ctrl+X in a tool window", Ctrl('X'), KeyFocus::Tool, Busy::No, KeyRoute::Window},
    {"letter in a tool window", Plain('W'), KeyFocus::Tool, Busy::No, KeyRoute::Window},
    {"Esc in a tool window", Plain(KeyCode::Escape), KeyFocus::Tool, Busy::No, KeyRoute::Window},
    // The main window's own filter comes before its controls.
    {"Ctrl+X in the main window", Ctrl('X'), KeyFocus::Main, Busy::No, KeyRoute::Console},
    {"letter in the main window", Plain('H'), KeyFocus::Main, Busy::No, KeyRoute::Console},
    // The four edit keys belong to the text field, in any window.
    {"Ctrl+A in the X edit", Ctrl('A'), KeyFocus::MainText, Busy::No, KeyRoute::TextField},
    {"Ctrl+C in the X edit", Ctrl('C'), KeyFocus::MainText, Busy::No, KeyRoute::TextField},
    {"Ctrl+X in the X edit", Ctrl('X'), KeyFocus::MainText, Busy::No, KeyRoute::TextField},
    {"Ctrl+V in the X edit", Ctrl('V'), KeyFocus::MainText, Busy::No, KeyRoute::TextField},
    {"Ctrl+Shift+X in the X edit",
     {'X', KeyMod::Ctrl | KeyMod::Shift},
     KeyFocus::MainText,
     Busy::No,
     KeyRoute::TextField},
    {"Ctrl+X in a value edit", Ctrl('X'), KeyFocus::ToolText, Busy::No, KeyRoute::TextField},
    {"Ctrl+V in a value edit", Ctrl('V'), KeyFocus::ToolText, Busy::No, KeyRoute::TextField},
    // Every other key in a text field keeps its way.
    {"Ctrl+D in the X edit", Ctrl('D'), KeyFocus::MainText, Busy::No, KeyRoute::Console},
    {"Ctrl+D in a value edit", Ctrl('D'), KeyFocus::ToolText, Busy::No, KeyRoute::Window},
    {"Ctrl+Alt+X in the X edit",
     {'X', KeyMod::Ctrl | KeyMod::Alt},
     KeyFocus::MainText,
     Busy::No,
     KeyRoute::Console},
    {"plain X in the X edit", Plain('X'), KeyFocus::MainText, Busy::No, KeyRoute::Console},
    // An edit key outside a text field is the console's shortcut.
    {"Ctrl+A on a tool button", Ctrl('A'), KeyFocus::Tool, Busy::No, KeyRoute::Window},
    {"Ctrl+C on a main button", Ctrl('C'), KeyFocus::Main, Busy::No, KeyRoute::Console},
    // While the main window is busy its filter takes everything first; the
    // tool windows keep their own keys.
    {"Ctrl+C in the X edit during a show", Ctrl('C'), KeyFocus::MainText, Busy::SlideShow,
     KeyRoute::Console},
    {"Ctrl+X in a value edit during a show", Ctrl('X'), KeyFocus::ToolText, Busy::SlideShow,
     KeyRoute::Window},
    {"Space in a tool window during a show", Plain(' '), KeyFocus::Tool, Busy::SlideShow,
     KeyRoute::Window},
    {"Ctrl+V in the X edit while restoring", Ctrl('V'), KeyFocus::MainText, Busy::OpenLast,
     KeyRoute::Console},
};

class ConsoleKeyRoute : public testing::TestWithParam<RouteCase> {};

TEST_P(ConsoleKeyRoute, FirstInLine) {
    const RouteCase& c = GetParam();
    SessionState s;
    // The two flags that make a session busy are set one at a time, so each is shown to matter by
    // itself.
    s.SlideShowRunning = c.busy == Busy::SlideShow ? 1 : 0;
    s.OpenLastPending = c.busy == Busy::OpenLast ? 1 : 0;
    EXPECT_EQ(ConsoleKeys::Route(c.key, c.focus, s), c.route);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKeyRoute, testing::ValuesIn(RouteCases));

// ---- Press ----

constexpr char H0 = ConsoleKeys::HistorySequence[0];
// The letters come from the class, so no case spells a sequence out. The cases do depend on how
// the letters differ: H1 as third letter has to break the long sequence, so it may not equal S2.
constexpr char H1 = ConsoleKeys::HistorySequence[1];
constexpr char S0 = ConsoleKeys::SheetSequence[0];
constexpr char S1 = ConsoleKeys::SheetSequence[1];
constexpr char S2 = ConsoleKeys::SheetSequence[2];
constexpr char S3 = ConsoleKeys::SheetSequence[3];
constexpr char S4 = ConsoleKeys::SheetSequence[4];

// A key taken without a command is dropped: nobody further on sees it and nothing is run.
constexpr ConsoleKeyResult Taken(ConsoleCommand command = ConsoleCommand::None) {
    return {true, command};
}
constexpr ConsoleKeyResult Passed{};

struct PressCase {
    const char* name;
    std::vector<ConsoleKey> keys;
    // What the last key gives, and the counter after it.
    ConsoleKeyResult last;
    int progress;
    bool connected = true;
    Busy busy = Busy::No;
    // Pressed in a tool window that did not take it.
    bool leftByTool = false;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

const PressCase PressCases[] = {
    // The hidden sequences.
    {"short sequence", {Plain(H0), Plain(H1)}, Taken(ConsoleCommand::UpdateHistory), 0},
    {"long sequence",
     {Plain(S0), Plain(S1), Plain(S2), Plain(S3), Plain(S4)},
     Taken(ConsoleCommand::LcdSheet),
     0},
    {"a letter of a sequence is taken", {Plain(S0), Plain(S1)}, Taken(), 2},
    {"capital letters count",
     {{H0, KeyMod::Shift}, {H1, KeyMod::Shift}},
     Taken(ConsoleCommand::UpdateHistory),
     0},
    {"Shift pressed between letters",
     {Plain(H0), Plain(KeyCode::Modifier), Plain(H1)},
     Taken(ConsoleCommand::UpdateHistory),
     0},
    // The counter is shared: the long sequence may start with the short one's first letter.
    {"short start, long end",
     {Plain(H0), Plain(S1), Plain(S2), Plain(S3), Plain(S4)},
     Taken(ConsoleCommand::LcdSheet),
     0},
    {"a wrong letter starts again", {Plain(H0), Plain('5'), Plain(H1)}, Passed, 0},
    {"a letter out of place starts again", {Plain(S0), Plain(S1), Plain(H1)}, Passed, 0},
    {"Ctrl makes a letter another key", {Plain(H0), Ctrl(H1)}, Passed, 0},
    {"Alt makes a letter another key", {Plain(S0), {S1, KeyMod::Alt}}, Passed, 0},
    {"a shortcut breaks a sequence", {Plain(S0), Ctrl('B'), Plain(S1)}, Passed, 0},
    // Keys the console drops.
    {"Enter", {Plain(KeyCode::Enter)}, Taken(), 0},
    {"Esc", {Plain(KeyCode::Escape)}, Taken(), 0},
    {"Ctrl+Esc", {Ctrl(KeyCode::Escape)}, Taken(), 0},
    {"F5", {Plain(KeyCode::F(5))}, Taken(), 0},
    {"F11", {Plain(KeyCode::F(11))}, Taken(), 0},
    {"F6 goes on", {Plain(KeyCode::F(6))}, Passed, 0},
    {"F12 alone goes on", {Plain(KeyCode::F(12))}, Passed, 0},
    {"Ctrl+B", {Ctrl('B')}, Taken(), 0},
    {"Ctrl+F", {Ctrl('F')}, Taken(), 0},
    {"Ctrl+1", {Ctrl('1')}, Taken(), 0},
    {"Ctrl+2", {Ctrl('2')}, Taken(), 0},
    {"Ctrl+3 goes on", {Ctrl('3')}, Passed, 0},
    {"a plain letter goes on", {Plain('Z')}, Passed, 0},
    {"Alt+F goes on to the menu", {{'F', KeyMod::Alt}}, Passed, 0},
    // The shortcuts.
    {"Ctrl+F12", {Ctrl(KeyCode::F(12))}, Taken(ConsoleCommand::DataView), 0},
    {"Ctrl+X", {Ctrl('X')}, Taken(ConsoleCommand::Exit), 0},
    {"Ctrl+Shift+X", {{'X', KeyMod::Ctrl | KeyMod::Shift}}, Taken(ConsoleCommand::Exit), 0},
    {"Ctrl+C", {Ctrl('C')}, Taken(ConsoleCommand::Connect), 0},
    {"Ctrl+D", {Ctrl('D')}, Taken(ConsoleCommand::Disconnect), 0},
    {"Ctrl+S", {Ctrl('S')}, Taken(ConsoleCommand::SlideShow), 0},
    {"Ctrl+T", {Ctrl('T')}, Taken(ConsoleCommand::Tracking), 0},
    {"Ctrl+U", {Ctrl('U')}, Taken(ConsoleCommand::Setup), 0},
    {"Ctrl+P", {Ctrl('P')}, Taken(ConsoleCommand::Picture), 0},
    {"Ctrl+V", {Ctrl('V')}, Taken(ConsoleCommand::Converter), 0},
    {"Ctrl+M", {Ctrl('M')}, Taken(ConsoleCommand::Timer), 0},
    {"Ctrl+A connected", {Ctrl('A')}, Taken(ConsoleCommand::TrackingAuto), 0},
    // Unlinked it still goes to the engine, which says why nothing went out.
    {"Ctrl+A not connected", {Ctrl('A')}, Taken(ConsoleCommand::TrackingAuto), 0, false},
    {"Ctrl+G", {Ctrl('G')}, Taken(ConsoleCommand::SendDesign), 0, false},
    // A tool window's keys never end the console.
    {"Ctrl+X left by a tool window", {Ctrl('X')}, Taken(), 0, true, Busy::No, true},
    {"Ctrl+S left by a tool window",
     {Ctrl('S')},
     Taken(ConsoleCommand::SlideShow),
     0,
     true,
     Busy::No,
     true},
    {"a sequence typed in a tool window",
     {Plain(S0), Plain(S1), Plain(S2), Plain(S3), Plain(S4)},
     Taken(ConsoleCommand::LcdSheet),
     0,
     true,
     Busy::No,
     true},
    {"Ctrl+Alt+X is no shortcut", {{'X', KeyMod::Ctrl | KeyMod::Alt}}, Passed, 0},
    // Busy: every key is dropped and no sequence moves.
    {"Ctrl+X during a show", {Ctrl('X')}, Taken(), 0, true, Busy::SlideShow},
    {"a letter during a show", {Plain(H0)}, Taken(), 0, true, Busy::SlideShow},
    {"Ctrl+D while restoring", {Ctrl('D')}, Taken(), 0, true, Busy::OpenLast},
};

class ConsoleKeyPress : public testing::TestWithParam<PressCase> {};

TEST_P(ConsoleKeyPress, LastKey) {
    const PressCase& c = GetParam();
    SessionState s;
    s.Connected = c.connected ? 1 : 0;
    s.SlideShowRunning = c.busy == Busy::SlideShow ? 1 : 0;
    s.OpenLastPending = c.busy == Busy::OpenLast ? 1 : 0;
    ConsoleKeys keys;
    ConsoleKeyResult result;
    for (const ConsoleKey& key : c.keys) {
        result = c.leftByTool ? keys.PressLeftByTool(key, s) : keys.Press(key, s);
    }
    EXPECT_EQ(result.swallowed, c.last.swallowed);
    EXPECT_EQ(int(result.command), int(c.last.command));
    EXPECT_EQ(keys.Progress(), c.progress);
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKeyPress, testing::ValuesIn(PressCases));

// Nothing finishes twice, and a finished sequence starts from nothing.
TEST(ConsoleKeyPress, EachSequenceEndsOnceAndStartsAfresh) {
    SessionState s;
    s.Connected = 1;
    ConsoleKeys keys;
    std::vector<ConsoleCommand> done;
    // Traced by the counter: H0 makes 1, H1 ends the sequence and returns to 0, the second H1
    // finds 0 and does nothing, then H0 and H1 end it again. If the counter stayed at 1 after the
    // end, the repeated H1 would give a third command.
    for (char letter : std::string{H0, H1, H1, H0, H1}) {
        const ConsoleKeyResult result = keys.Press(Plain(letter), s);
        if (result.command != ConsoleCommand::None) {
            done.push_back(result.command);
        }
    }
    EXPECT_EQ(done, (std::vector<ConsoleCommand>{ConsoleCommand::UpdateHistory,
                                                 ConsoleCommand::UpdateHistory}));
}

} // namespace
} // namespace novu
