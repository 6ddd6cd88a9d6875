// Showing a main window so that the window manager can frame it while its
// widgets are still being polished.
//
// Before Qt maps a window it polishes and lays out every child (for the
// console, the fonts of the input buttons are loaded there), and the window
// manager cannot start framing the window until the map goes out. With the
// window's own children hidden for the moment, the map goes out at once; the
// children are shown and laid out again before the call returns, so that
// their polish overlaps the window manager's work, and the window's first
// paint, which cannot come before the window manager has mapped it, has them
// all. Nothing is painted in between: the event loop does not run.
//
// A window can go further and be shown before its widgets are made at all
// (the console's main window does, see CNOVUDlg::Showing); ShowBuiltChildren
// then shows them as show() would have.
#pragma once

class QWidget;

namespace novu {

// Shows window as show() does.
void ShowFrameFirst(QWidget& window);

// For a window shown before its widgets were made: shows them as show()
// would have (but those hidden on purpose) and lays them out, before
// anything can be painted.
void ShowBuiltChildren(QWidget& window);

} // namespace novu
