// Showing a main window before its widgets are made, so that the window
// manager frames and maps it while they are (the console's main window does,
// see CNOVUDlg::Showing).
//
// Widgets made under a window that is already shown wait to be shown
// themselves. ShowBuiltChildren shows them as show() would have and lays
// them out, before the event loop runs: the window's first paint, which
// cannot come before the window manager has mapped it, has them all, and
// nothing is painted in between.
#pragma once

class QWidget;

namespace novu {

// For a window shown before its widgets were made: shows them as show()
// would have (but those hidden on purpose) and lays them out, before
// anything can be painted.
void ShowBuiltChildren(QWidget& window);

} // namespace novu
