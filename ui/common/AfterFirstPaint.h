// Work that can wait until a window is on screen: runs once, in the turn of
// the event loop after the one that painted the window first (and so after
// that paint has gone to the display).
#pragma once

#include <functional>

class QWidget;

namespace novu {

// The job goes with the window when the window goes first.
void AfterFirstPaint(QWidget& window, std::function<void()> job);

} // namespace novu
