// Tab walks a window's controls in the order a person reads them.
#pragma once

class QWidget;

namespace novu {

// Orders the tab chain of window's controls as they are read: row by row,
// each frame's controls together. Call once the controls are in place.
void SetReadingTabOrder(QWidget* window);

} // namespace novu
