// A Qt key press in the terms of the console's key rules, and which widgets
// count as text fields for them.
#pragma once

#include "ui/model/ConsoleKeys.h"

class QKeyEvent;
class QWidget;

namespace novu {

ConsoleKey ConsoleKeyOf(const QKeyEvent& key);
// A widget the operator types text into, read-only views of text included:
// the edit keys select and copy there as in every text field.
bool IsTextField(const QWidget* widget);

} // namespace novu
