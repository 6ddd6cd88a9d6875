// The screen configuration grid without a widget: cell geometry, the unit
// records the grid writes, drag groups, the size controls, the grid's timer 1
// and what the grid area shows, as a list of drawing operations.
//
// How the main window and the grid widget use it:
//
//   GridRect                 set once from the widget's size (the widget's
//                            own coordinates are the grid's coordinates).
//   LayoutGrid(s, x, y, in)  lays out x by y cells (also sets Xnum, Ynum).
//   GridReset(s, x, y, in)   PLAY, new design: forget groups and units, lay out.
//   PlayPrepare(s, x, y, in) grid reset plus the refresh flags PLAY sets;
//                            then call ProtocolFunc(PlayCommand).
//   SelectUnitAt(s, x, y)    right button; arm timer 85 when the result asks.
//   DragPress/Move/Release   left button; on a created group call
//                            ProtocolFunc(LayoutCommand).
//   OnSizeStep/OnSizeEdit    the X/Y "-"/"+" buttons and the two edits; show
//                            the catalog message and the edit text the
//                            result names, arm timer 1 when it asks.
//   OnGridTimer(s)           timer 1; do what the returned action says.
//   PaintList(s)             what one paint of the grid area draws.
//
// The input code ("in") is the checked input button: 0 "DVI", 1 "PC",
// 2 "VIDEO" (IConsoleUi::CheckedInput).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/DisplayCommands.h" // InputCommandFor
#include "engine/SessionState.h"

namespace novu {

// Commands the grid asks the engine for.
constexpr uint8_t LayoutCommand = 0x50; // layout of the new drag group
constexpr uint8_t PlayCommand = 0xF0;   // input and layout of the whole wall

constexpr int GridTimerMs = 1000;  // timer 1 after a size change
constexpr int CascadeTimerId = 85; // refresh cascade after a right click
constexpr int CascadeTimerMs = 100;
constexpr int MaxGroups = GroupTableSize - 1; // groups 1..254
constexpr int SizeButtonUnitLimit = 100;      // "+"/"-" keep the wall at 100 units

// Texts of the plain message box.
constexpr const char* ScreenImageError = "ScreenImage Func()";

// Grid colours.
constexpr Rgb ColourGridBackground{237, 234, 225};
constexpr Rgb ColourCurrentUnit{255, 0, 0};
constexpr Rgb ColourRubberBand{255, 255, 255};
constexpr Rgb ColourOutline{0, 0, 0};

// The drag coordinates, members of the main window in the original layout;
// the grid widget keeps them.
struct DragCoords {
    int32_t startX = 0, startY = 0, endX = 0, endY = 0;
};

// Cell fill of a State, none for a State other than 0, 1, 2.
std::optional<Rgb> FillFor(int state);

// Lays out x columns by y rows inside GridRect with every unit alone on the
// given input, and sets Xnum, Ynum and GroupFrame. Refused (false, nothing
// changes) unless x and y are each 1..MaxGridSize and x*y is at most 225, so
// that unit IDs stay inside Displays.
bool LayoutGrid(SessionState& s, int x, int y, int inputCode);

// MDragCount = 1, the group tables and all unit records cleared, then
// LayoutGrid. Refused like LayoutGrid (false, nothing cleared).
bool GridReset(SessionState& s, int x, int y, int inputCode);

// PLAY's grid work: GridReset, LayoutRefresh = 1, RefreshChain from the open
// dialogs. The caller then asks for PlayCommand. Refused like GridReset.
bool PlayPrepare(SessionState& s, int x, int y, int inputCode);

// What the X and Y edits let the operator type: digits only, a number of
// 1..maxGridSize. An empty field or 0 is on the way to a number (the edit
// then restores the size, with its range message, as any number outside the
// range does); anything else is refused at the keyboard.
enum class SizeTextCheck { Acceptable, Intermediate, Invalid };
SizeTextCheck CheckSizeText(const std::string& text, int maxGridSize);

// A cell holds the pixels its outline is drawn on: left..right-1 and
// top..bottom-1. The one-pixel gap after a cell belongs to no cell.
bool CellContains(const DisplayRecord& d, int x, int y);

// The first unit in ID order whose cell holds the point; 0 for none.
int FirstUnitAt(const SessionState& s, int x, int y);

struct SelectResult {
    bool handled = false;    // connected and no slide show: the click counted
    bool selected = false;   // a cell was hit and CurrentPDPID took its ID
    bool armCascade = false; // arm timer 85 with CascadeTimerMs
};

// Right button pressed at (x, y).
SelectResult SelectUnitAt(SessionState& s, int x, int y);

// Left button pressed. True when a drag began (capture the mouse).
bool DragPress(SessionState& s, DragCoords& drag, int x, int y);

// Mouse moved. True when the rubber band changed (start..end is the band).
bool DragMove(SessionState& s, DragCoords& drag, int x, int y, bool leftHeld);

struct DragReleaseResult {
    bool ended = false;   // the drag is over: release the mouse, erase the band
    bool created = false; // a group was created; ask for LayoutCommand
};

// Left button released.
DragReleaseResult DragRelease(SessionState& s, DragCoords& drag, int x, int y, int inputCode);

// Builds group MDragCount from a rectangle in grid coordinates (left <= right,
// top <= bottom). Refused (false, nothing changes) when a corner lies on no
// cell, when 254 groups exist already, or when the cells have no size.
bool CreateGroup(SessionState& s, const Rect& r, int inputCode);

enum class GridAxis { X, Y };

struct SizeResult {
    int message = 0;               // catalog index to show, 0 for none
    std::optional<int> showInEdit; // number to put into that axis' edit
    bool armGridTimer = false;     // arm timer 1 with GridTimerMs
    bool stopGridTimer = false;    // stop timer 1: the size is the one laid out
};

// "-" (delta -1) or "+" (delta +1) of one axis; x and y are the numbers in
// the two edits.
SizeResult OnSizeStep(SessionState& s, GridAxis axis, int delta, int x, int y);

// The X or Y edit changed; x and y are the numbers in the two edits. A size
// that is the one laid out (retyped, pasted over itself, typed away and
// back) arms nothing and stops a layout still pending: the wall and its
// groups stay as they are.
SizeResult OnSizeEdit(SessionState& s, GridAxis axis, int x, int y);

enum class GridTimerAction {
    UnlockControls,     // the restore after "Open Last Design" is complete
    SlideShowRemoveAll, // the slide show's "Remove All" (which plays)
    Play,               // PLAY
};

// Timer 1 fired (the caller has stopped it).
GridTimerAction OnGridTimer(SessionState& s);

// One drawing operation in grid coordinates. A rectangle is filled over
// left..right-1, top..bottom-1 and its outline drawn on its edge pixels.
enum class PenStyle { None, Solid, Dotted };

struct DrawOp {
    enum class Kind { Rect, WallPicture };
    Kind kind = Kind::Rect;
    Rect rect;
    std::optional<Rgb> fill;
    PenStyle pen = PenStyle::None;
    Rgb penColour;
    int penWidth = 1;
    bool operator==(const DrawOp&) const = default;
};

struct ScreenImageResult {
    std::vector<DrawOp> ops;
    std::optional<std::string> messageBox; // an unknown type
    // Type 2 only: the current unit shows "PC", so "Tracking Control" is
    // enabled; otherwise it is greyed and an open tracking dialog locked.
    bool trackingEnabled = false;
};

// 0 background, 1 the wall picture, 2 the current-unit frame (lowers
// CurrentPDPID to the unit count first), 3 cells and groups.
ScreenImageResult ScreenImage(SessionState& s, int type);

// One paint: type 0, then 3 and 2 when connected, otherwise 1.
ScreenImageResult PaintList(SessionState& s);

} // namespace novu
