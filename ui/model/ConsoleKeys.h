// Where a key press goes in the console: to the window that has it first, to
// the text field being typed in, to the console's shortcuts or to one of the
// two hidden sequences. The keys are our own codes, so that the order of the
// rules can be checked without a window.
#pragma once

#include <cstdint>

#include "engine/SessionState.h"

namespace novu {

// Letters are 'A'..'Z' and digits '0'..'9'; the other keys the console has
// rules for have codes of their own here.
namespace KeyCode {
constexpr int Unnamed = 0; // a key without a rule of the console
constexpr int Enter = 1;   // Return and the keypad's Enter
constexpr int Escape = 2;
constexpr int Modifier = 3; // Shift, Ctrl, Alt or Meta pressed on its own
constexpr int F1 = 0x100;   // F1 + n - 1 is Fn
constexpr int F(int n) {
    return F1 + n - 1;
}
} // namespace KeyCode

namespace KeyMod {
constexpr int Ctrl = 1;
constexpr int Alt = 2;
constexpr int Shift = 4;
} // namespace KeyMod

struct ConsoleKey {
    int code = KeyCode::Unnamed;
    int modifiers = 0;
};

// What has the focus when the key comes.
enum class KeyFocus {
    Main,     // the main window or one of its controls
    MainText, // a text field of the main window (the X and Y edits, the mode list's text)
    Tool,     // a tool window itself, or one of its controls
    ToolText, // a text field in a tool window
};

// Who sees the key first.
enum class KeyRoute {
    Console,   // the console's rules, then the focused control what they leave
    Window,    // the tool window's own handling, then the console what it leaves
    TextField, // the text field alone: select, copy, cut, paste
};

// What a key asks the console to do.
enum class ConsoleCommand {
    None,
    DataView,      // Ctrl+F12
    Exit,          // Ctrl+X
    Connect,       // Ctrl+C
    Disconnect,    // Ctrl+D
    SlideShow,     // Ctrl+S
    Tracking,      // Ctrl+T
    Setup,         // Ctrl+U
    Picture,       // Ctrl+P
    TrackingAuto,  // Ctrl+A: the request below goes out (the engine refuses it unlinked or busy)
    SendDesign,    // Ctrl+G
    Converter,     // Ctrl+V
    Timer,         // Ctrl+M
    UpdateHistory, // end of the short hidden sequence
    LcdSheet,      // end of the long hidden sequence
};

struct ConsoleKeyResult {
    bool swallowed = false; // false: the key goes on to the focused control
    ConsoleCommand command = ConsoleCommand::None;
    bool operator==(const ConsoleKeyResult&) const = default;
};

// Automatic tracking for every unit, sent as it stands by Ctrl+A.
constexpr uint8_t TrackingAutoRequest[5] = {0x02, 0x4A, 0x01, 0x00, 0x03};

class ConsoleKeys {
  public:
    // The letters of the hidden sequences; their first letters differ, so
    // both can start from an idle counter.
    static constexpr char HistorySequence[2] = {'H', 'Y'};
    static constexpr char SheetSequence[5] = {'K', 'W', 'E', 'R', 'Q'};

    // Who sees the key first.
    static KeyRoute Route(ConsoleKey key, KeyFocus focus, const SessionState& s);
    // The console's own rules, in their fixed order, for a key that reached
    // the console: moves the hidden-sequence counter.
    ConsoleKeyResult Press(ConsoleKey key, const SessionState& s);
    // The same for a key a tool window had first and left: it may open,
    // connect or send like any other, but it never ends the console (a
    // tool window's Ctrl+X closes that window where the window says so, and
    // is nothing otherwise).
    ConsoleKeyResult PressLeftByTool(ConsoleKey key, const SessionState& s);
    // Letters of a hidden sequence typed so far (0 to 4).
    int Progress() const { return m_counter; }

  private:
    int m_counter = 0;
};

// Ctrl+A, Ctrl+C, Ctrl+X or Ctrl+V: what every text field does with them.
bool IsTextEditKey(ConsoleKey key);

} // namespace novu
