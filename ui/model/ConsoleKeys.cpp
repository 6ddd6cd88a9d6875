#include "ui/model/ConsoleKeys.h"

namespace novu {

namespace {

// Ctrl or Alt makes a key another key; Shift does not (a capital letter is
// still the letter, Ctrl+Shift+X still the exit).
int CtrlAlt(ConsoleKey key) {
    return key.modifiers & (KeyMod::Ctrl | KeyMod::Alt);
}

bool Busy(const SessionState& s) {
    return s.SlideShowRunning == 1 || s.OpenLastPending == 1;
}

// Taken by the console and dropped, whatever modifier comes with them.
bool IsSwallowedPlainKey(int code) {
    switch (code) {
    case KeyCode::Enter:
    case KeyCode::Escape:
    case KeyCode::F(2):
    case KeyCode::F(3):
    case KeyCode::F(4):
    case KeyCode::F(5):
    case KeyCode::F(7):
    case KeyCode::F(8):
    case KeyCode::F(11):
        return true;
    default:
        return false;
    }
}

ConsoleKeyResult Swallow(ConsoleCommand command = ConsoleCommand::None) {
    return {true, command};
}

} // namespace

bool IsTextEditKey(ConsoleKey key) {
    if (CtrlAlt(key) != KeyMod::Ctrl) {
        return false;
    }
    return key.code == 'A' || key.code == 'C' || key.code == 'X' || key.code == 'V';
}

KeyRoute ConsoleKeys::Route(ConsoleKey key, KeyFocus focus, const SessionState& s) {
    const bool tool = focus == KeyFocus::Tool || focus == KeyFocus::ToolText;
    // While a show plays or the last design is being restored the main
    // window takes no key at all; a tool window (the slide show's Stop among
    // them) still handles its own.
    if (Busy(s)) {
        return tool ? KeyRoute::Window : KeyRoute::Console;
    }
    // Selecting, copying, cutting or pasting text must never reach the wall
    // or end the program.
    if ((focus == KeyFocus::MainText || focus == KeyFocus::ToolText) && IsTextEditKey(key)) {
        return KeyRoute::TextField;
    }
    return tool ? KeyRoute::Window : KeyRoute::Console;
}

ConsoleKeyResult ConsoleKeys::Press(ConsoleKey key, const SessionState& s) {
    if (Busy(s)) {
        return Swallow();
    }
    // A modifier on its own is half of a key still to come: it neither
    // counts nor breaks a sequence.
    if (key.code == KeyCode::Modifier) {
        return {};
    }

    // The hidden sequences are plain letters and share one counter.
    if (CtrlAlt(key) == 0) {
        const auto is = [&](char letter) { return key.code == letter; };
        int next = -1;
        ConsoleCommand done = ConsoleCommand::None;
        switch (m_counter) {
        case 0:
            if (is(HistorySequence[0]) || is(SheetSequence[0])) {
                next = 1;
            }
            break;
        case 1:
            if (is(HistorySequence[1])) {
                next = 0;
                done = ConsoleCommand::UpdateHistory;
            } else if (is(SheetSequence[1])) {
                next = 2;
            }
            break;
        case 2:
        case 3:
            if (is(SheetSequence[m_counter])) {
                next = m_counter + 1;
            }
            break;
        case 4:
            if (is(SheetSequence[4])) {
                next = 0;
                done = ConsoleCommand::LcdSheet;
            }
            break;
        default:
            break;
        }
        if (next >= 0) {
            m_counter = next;
            return Swallow(done);
        }
    }
    m_counter = 0;

    if (IsSwallowedPlainKey(key.code)) {
        return Swallow();
    }
    if (CtrlAlt(key) != KeyMod::Ctrl) {
        return {};
    }
    switch (key.code) {
    case KeyCode::F(12):
        return Swallow(ConsoleCommand::DataView);
    case 'X':
        return Swallow(ConsoleCommand::Exit);
    case 'C':
        return Swallow(ConsoleCommand::Connect);
    case 'D':
        return Swallow(ConsoleCommand::Disconnect);
    case 'S':
        return Swallow(ConsoleCommand::SlideShow);
    case 'T':
        return Swallow(ConsoleCommand::Tracking);
    case 'U':
        return Swallow(ConsoleCommand::Setup);
    case 'P':
        return Swallow(ConsoleCommand::Picture);
    case 'A':
        return Swallow(ConsoleCommand::TrackingAuto);
    case 'G':
        return Swallow(ConsoleCommand::SendDesign);
    case 'V':
        return Swallow(ConsoleCommand::Converter);
    case 'M':
        return Swallow(ConsoleCommand::Timer);
    case 'B':
    case 'F':
    case '1':
    case '2':
        return Swallow();
    default:
        return {};
    }
}

ConsoleKeyResult ConsoleKeys::PressLeftByTool(ConsoleKey key, const SessionState& s) {
    ConsoleKeyResult result = Press(key, s);
    if (result.command == ConsoleCommand::Exit) {
        result.command = ConsoleCommand::None;
    }
    return result;
}

} // namespace novu
