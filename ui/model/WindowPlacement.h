// Where the console's tool windows go on the desktop. A tool window whose
// place the console does not fix opens beside the main window, on the
// screen, clear of the main window (its grid stays in view) and of the
// windows already open where there is room; once the operator has moved it,
// it reopens where it was left, in this run and the next (kept in the
// configuration store, section "Windows").
//
// All rectangles are window frames (title bar and borders included) in
// desktop pixels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "ui/model/DataViewLogic.h"

namespace novu {

constexpr const char* WindowsSection = "Windows";
// Between a tool window and what it opens beside.
constexpr int BesideGap = 4;

// The frame's top-left corner for a new window of width x height beside
// mainFrame. screens: the usable areas, the main window's screen first;
// taken: the frames of the other windows that are open.
DockPoint PlaceBeside(const ScreenRect& mainFrame, int width, int height,
                      const std::vector<ScreenRect>& taken, const std::vector<ScreenRect>& screens);

// A remembered place for a window of width x height, moved onto the screens
// as they are now (a screen may be gone or smaller since).
DockPoint PlaceRemembered(DockPoint remembered, int width, int height,
                          const std::vector<ScreenRect>& screens);

// The place of the named window kept in the store, if there is one.
std::optional<DockPoint> LoadWindowPlace(IKeyValueStore& store, const std::string& name);
void SaveWindowPlace(IKeyValueStore& store, const std::string& name, DockPoint place);

// Where a window's client area goes so that its frame starts at frame, for a
// window whose frame is not known yet: it gets the same frame as the
// reference window (the window manager decorates both alike).
DockPoint ClientOriginFor(DockPoint frame, const ScreenRect& referenceFrame,
                          DockPoint referenceClient);

} // namespace novu
