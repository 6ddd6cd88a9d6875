// Where the console's tool windows go on the desktop. A tool window never
// covers the main window's controls: it opens beside the main window where
// there is room, else below or above it, else over the main window's least
// used part; it keeps clear of the windows already open where it can; once
// the operator has moved it, it reopens where it was left, in this run and
// the next (kept in the configuration store, section "Windows").
//
// All rectangles are window frames (title bar and borders included) in
// desktop pixels.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "ui/model/DataViewLogic.h"

namespace novu {

constexpr const char* WindowsSection = "Windows";
// Between a tool window and what it opens beside.
constexpr int BesideGap = 4;

// The main window as a tool window's place is chosen around it: its frame,
// and the parts of it that must stay in view (title bar with its close box,
// menu bar, the configuration box with its buttons, the status line). What
// is left is the grid, the least used part.
struct MainWindowParts {
    ScreenRect frame;
    std::vector<ScreenRect> controls;
    // How much a pixel of each control counts, where one must be covered
    // (the window's close box more than its caption); 1 for those past the
    // end of the list.
    std::vector<int> weights = {};
};

// The frame's top-left corner for a new window of width x height. In this
// order of preference it goes: beside the main window (right, nearest
// first, then left) clear of it; where neither side has room, below it,
// then above it; where there is no room there either, over the main window
// where it covers the least of it and none of its controls. Only a screen
// too small for any of that has the window cover as little of the controls
// as it can. Among places alike it keeps clear of the windows already open.
// screens: the usable areas, the main window's screen first; taken: the
// frames of the other windows that are open.
DockPoint PlaceTool(const MainWindowParts& main, int width, int height,
                    const std::vector<ScreenRect>& taken, const std::vector<ScreenRect>& screens);

// A tool window that changed size where it stands (frame: its place and new
// size): the place it moves to, or nothing when it may stay. It stays while
// it is on a screen and covers no more of the main window than a new window
// of its size would; so a window that grew over the controls moves off them,
// and one that narrowed again goes back clear of the main window.
std::optional<DockPoint> PlaceResized(const ScreenRect& frame, const MainWindowParts& main,
                                      const std::vector<ScreenRect>& taken,
                                      const std::vector<ScreenRect>& screens);

// How much of the main window a frame covers: of its controls (each pixel by
// its control's weight), and of it all.
struct Cover {
    long long controls = 0;
    long long main = 0;
    auto operator<=>(const Cover&) const = default;
};
Cover CoverOf(const ScreenRect& frame, const MainWindowParts& main);

// A remembered place for a window of width x height, moved onto the screens
// as they are now (a screen may be gone or smaller since). The main window
// may have moved since too: a place that would now cover its controls is
// given up for PlaceTool's.
DockPoint PlaceRemembered(DockPoint remembered, int width, int height, const MainWindowParts& main,
                          const std::vector<ScreenRect>& taken,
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
