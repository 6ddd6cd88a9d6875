/*
 * Translates Qt key presses into the key codes and modifier bits of the console's key rules, and
 * tells which widgets count as text fields.
 */
#include "ui/main/ConsoleKeyEvents.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace novu {

namespace {

// Letters and digits become their character codes, so Key_C gives 'C' with or without Shift.
// Function keys count from 1: Key_F5 gives F(5). Keypad digits give the same codes as the main
// row.
int CodeOf(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return 'A' + (key - Qt::Key_A);
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return '0' + (key - Qt::Key_0);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return KeyCode::F(1 + key - Qt::Key_F1);
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyCode::Enter;
    case Qt::Key_Escape:
        return KeyCode::Escape;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
        return KeyCode::Modifier;
    default:
        return KeyCode::Unnamed;
    }
}

} // namespace

ConsoleKey ConsoleKeyOf(const QKeyEvent& key) {
    const Qt::KeyboardModifiers mods = key.modifiers();
    int modifiers = 0;
    // The & binds tighter than the ?:, so each line tests one bit and adds its KeyMod value or 0.
    // Other modifiers, such as Meta, are dropped.
    modifiers |= mods & Qt::ControlModifier ? KeyMod::Ctrl : 0;
    modifiers |= mods & Qt::AltModifier ? KeyMod::Alt : 0;
    modifiers |= mods & Qt::ShiftModifier ? KeyMod::Shift : 0;
    return {CodeOf(key.key()), modifiers};
}

bool IsTextField(const QWidget* widget) {
    // qobject_cast gives null for a null widget, so no focus widget at all counts as no text
    // field. Subclasses match too.
    if (qobject_cast<const QLineEdit*>(widget) != nullptr ||
        qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
        qobject_cast<const QTextEdit*>(widget) != nullptr ||
        qobject_cast<const QPlainTextEdit*>(widget) != nullptr) {
        return true;
    }
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo != nullptr && combo->isEditable();
}

} // namespace novu
