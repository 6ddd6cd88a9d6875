/*
 * Turns clicks, drags and size edits on the wall grid into cell geometry, per-unit layout frames
 * and a list of drawing operations. The functions share one SessionState, and their results tell
 * the caller which timer, message or command comes next. LayoutGrid has to fill Displays before a
 * hit test, a drag or a paint can find cells. An edited size waits for the grid timer, whose Play
 * action leads to PlayPrepare and a fresh layout without groups. A drag runs from DragPress
 * through DragMove to DragRelease, where CreateGroup overwrites the single-unit frames of the
 * units it covers.
 */
#include "engine/GridLayout.h"

#include <algorithm>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"

namespace novu {

namespace {

// The edges themselves do not count, so a drag can neither begin nor end on the border pixels of
// the grid.
bool StrictlyInside(const Rect& r, int x, int y) {
    return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

// Shared edges count as inside: a group's rectangle is made from the edges of its corner cells,
// and a strict comparison would drop those very cells.
bool WhollyInside(const DisplayRecord& d, const Rect& r) {
    return d.CellLeft >= r.left && d.CellTop >= r.top && d.CellRight <= r.right &&
           d.CellBottom <= r.bottom;
}

Rect CellRect(const DisplayRecord& d) {
    return Rect{d.CellLeft, d.CellTop, d.CellRight, d.CellBottom};
}

// The last unit in ID order whose cell holds the point; 0 for none.
int LastUnitAt(const SessionState& s, int x, int y) {
    int found = 0;
    for (int id = 1; s.IsUnit(id); ++id) {
        if (CellContains(s.Displays[std::size_t(id)], x, y)) {
            found = id;
        }
    }
    return found;
}

bool MouseAllowed(const SessionState& s) {
    return s.Connected == 1 && s.SlideShowRunning == 0;
}

// Stricter than the right click: a drag rewrites the frames in Displays, so it has to wait until
// no command is in progress, while selecting a unit may go on.
bool DragAllowed(const SessionState& s) {
    return MouseAllowed(s) && s.ProtocolBusy == 0;
}

bool SizeAcceptable(const SessionState& s, int x, int y) {
    return x >= 1 && x <= s.MaxGridSize && y >= 1 && y <= s.MaxGridSize && x * y <= MaxUnits;
}

int RangeMessage(GridAxis axis) {
    return axis == GridAxis::X ? MsgGridXRange : MsgGridYRange;
}

DrawOp Outlined(const Rect& r, std::optional<Rgb> fill, PenStyle pen, Rgb colour, int width) {
    DrawOp op;
    op.rect = r;
    op.fill = fill;
    op.pen = pen;
    op.penColour = colour;
    op.penWidth = width;
    return op;
}

} // namespace

std::optional<Rgb> FillFor(int state) {
    switch (state) {
    case InputDvi1:
        return ColourDvi1;
    case InputDvi2:
        return ColourDvi2;
    case InputVideo:
        return ColourVideo;
    // Without a fill the cell is drawn as an outline only, and whatever was painted before shows
    // through.
    default:
        return std::nullopt;
    }
}

bool LayoutGrid(SessionState& s, int x, int y, int inputCode) {
    // A size past 15 x 15 would number units beyond the Displays table, and
    // 0 would divide by zero below.
    if (!SizeAcceptable(s, x, y)) {
        return false;
    }
    // Xnum and Ynum follow the size controls at once, while LayoutXnum and LayoutYnum change only
    // here. OnSizeEdit compares against the second pair to tell whether a size is already laid
    // out.
    s.Xnum = uint16_t(x);
    s.Ynum = uint16_t(y);
    s.LayoutXnum = uint16_t(x);
    s.LayoutYnum = uint16_t(y);

    const uint8_t command = InputCommandFor(inputCode);
    // The arithmetic is 16-bit unsigned on purpose: it is what places the
    // cells where the wall's own layout expects them.
    const uint16_t w = uint16_t(s.GridRect.right - s.GridRect.left);
    const uint16_t h = uint16_t(s.GridRect.bottom - s.GridRect.top);
    // The x - 1 one-pixel gaps between columns are taken off before dividing. A width of 400 with
    // 3 columns leaves 398, so each cell is 132 wide.
    const uint16_t fw = uint16_t(w - x + 1);
    const uint16_t cw = uint16_t(fw / x);
    const uint16_t fh = uint16_t(h - y + 1);
    const uint16_t ch = uint16_t(fh / y);
    // Half of what the division left over goes before the first cell. In the 400-pixel example 398
    // - 396 = 2 gives a margin of 1, and the cells start at 1, 134 and 267.
    const int mx = (fw - x * cw) / 2;
    const int my = (fh - y * ch) / 2;

    int id = 1;
    for (int r = 0; r < y; ++r) {
        for (int q = 0; q < x; ++q, ++id) {
            DisplayRecord& d = s.Displays[std::size_t(id)];
            d.CellLeft = s.GridRect.left + mx + q * (cw + 1);
            d.CellRight = d.CellLeft + cw;
            d.CellTop = s.GridRect.top + my + r * (ch + 1);
            d.CellBottom = d.CellTop + ch;
            d.State = uint8_t(inputCode);
            // Each unit starts as a group of its own: size byte 0x11 for one column by one row,
            // and position 1. CreateGroup writes the same byte order with the real size and
            // position.
            d.LayoutFrame = {Stx, command, 0x04, uint8_t(id), 0x01, 0x11, 0x01, Etx};
        }
    }
    s.GroupFrame = {Stx, command, 0x04, 0x00, 0x11, 0x00, 0x01, Etx};
    return true;
}

bool GridReset(SessionState& s, int x, int y, int inputCode) {
    // Checked before anything is cleared: a refused size must not leave a
    // blank table behind for PLAY to send to the wall.
    if (!SizeAcceptable(s, x, y)) {
        return false;
    }
    s.MDragCount = 1;
    s.GroupRects.fill(GroupRect{});
    s.GroupIds.fill(GroupIdRecord{});
    s.Displays.fill(DisplayRecord{});
    return LayoutGrid(s, x, y, inputCode);
}

// The refresh flags are set only after the reset succeeded, so a refused size leaves no refresh
// requested for a layout that was not made.
bool PlayPrepare(SessionState& s, int x, int y, int inputCode) {
    if (!GridReset(s, x, y, inputCode)) {
        return false;
    }
    s.LayoutRefresh = 1;
    s.RefreshChain = RefreshChainFor(s);
    return true;
}

SizeTextCheck CheckSizeText(const std::string& text, int maxGridSize) {
    if (text.empty()) {
        return SizeTextCheck::Intermediate;
    }
    // The length is checked before the conversion, so std::stoi sees only a few digits and cannot
    // throw for an overflow. With a maximum of 15, "007" is refused for its length and "16" for
    // its value.
    const std::size_t maxDigits = std::to_string(maxGridSize).size();
    if (text.size() > maxDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return SizeTextCheck::Invalid;
    }
    const int value = std::stoi(text);
    if (value > maxGridSize) {
        return SizeTextCheck::Invalid;
    }
    return value == 0 ? SizeTextCheck::Intermediate : SizeTextCheck::Acceptable;
}

bool CellContains(const DisplayRecord& d, int x, int y) {
    return x >= d.CellLeft && x < d.CellRight && y >= d.CellTop && y < d.CellBottom;
}

int FirstUnitAt(const SessionState& s, int x, int y) {
    for (int id = 1; s.IsUnit(id); ++id) {
        if (CellContains(s.Displays[std::size_t(id)], x, y)) {
            return id;
        }
    }
    return 0;
}

SelectResult SelectUnitAt(SessionState& s, int x, int y) {
    SelectResult result;
    if (!MouseAllowed(s)) {
        return result;
    }
    result.handled = true;
    // The unit is chosen before the refresh chain is worked out, and a click in a gap keeps the
    // previous CurrentPDPID.
    if (const int id = FirstUnitAt(s, x, y); id != 0) {
        s.CurrentPDPID = uint8_t(id);
        result.selected = true;
    }
    // Even a click that hits no cell refreshes the open dialogs: the operator
    // asked for the current unit's values again.
    s.RefreshChain = RefreshChainFor(s);
    result.armCascade = s.RefreshChain != 1;
    return result;
}

bool DragPress(SessionState& s, DragCoords& drag, int x, int y) {
    if (!DragAllowed(s)) {
        return false;
    }
    if (!StrictlyInside(s.GridRect, x, y)) {
        s.GridDragging = 0;
        return false;
    }
    // Start and end begin at the same point, so a release without a move still gives a valid
    // rectangle, which covers the one cell under the press.
    drag = DragCoords{x, y, x, y};
    s.GridDragging = 1;
    return true;
}

bool DragMove(SessionState& s, DragCoords& drag, int x, int y, bool leftHeld) {
    if (!DragAllowed(s)) {
        return false;
    }
    if (s.GridDragging == 0) {
        // With no drag under way the coordinates are cleared, so an old band cannot be drawn
        // again.
        drag = DragCoords{};
        return false;
    }
    // Outside the grid the band stays at its last inner point and the drag goes on; it follows the
    // mouse again once the pointer is back inside.
    if (!leftHeld || !StrictlyInside(s.GridRect, x, y)) {
        return false;
    }
    drag.endX = x;
    drag.endY = y;
    return true;
}

DragReleaseResult DragRelease(SessionState& s, DragCoords& drag, int x, int y, int inputCode) {
    DragReleaseResult result;
    if (!DragAllowed(s) || s.GridDragging == 0) {
        return result;
    }
    result.ended = true;
    if (!StrictlyInside(s.GridRect, x, y)) {
        return result;
    }
    // The corners come from the press and the last accepted move; the release point is only tested
    // for being inside. Sorting them lets the operator drag in any direction, as CreateGroup needs
    // left <= right and top <= bottom.
    const Rect r{std::min(drag.startX, drag.endX), std::min(drag.startY, drag.endY),
                 std::max(drag.startX, drag.endX), std::max(drag.startY, drag.endY)};
    drag = DragCoords{r.left, r.top, r.right, r.bottom};
    s.GridDragging = 0;
    // A drag that cannot make a group sends nothing: an empty layout would
    // still run the whole layout sequence and refresh cascade for no change.
    if (!CreateGroup(s, r, inputCode)) {
        return result;
    }
    s.LayoutRefresh = 1;
    result.created = true;
    return result;
}

bool CreateGroup(SessionState& s, const Rect& r, int inputCode) {
    // MDragCount is the number the new group gets; past 254 it would index
    // beyond the group tables (and the 8-bit counter would wrap to 0).
    const int k = s.MDragCount;
    if (k < 1 || k > MaxGroups) {
        return false;
    }
    // Both corners are resolved before anything is written, so a band that starts or ends in a gap
    // or margin changes nothing.
    const int first = LastUnitAt(s, r.left, r.top);
    const int last = LastUnitAt(s, r.right, r.bottom);
    if (first == 0 || last == 0) {
        return false;
    }
    // LayoutGrid gives all cells one size, so unit 1 serves as the measure for the whole grid. The
    // zero test guards the two divisions below.
    const DisplayRecord& unit1 = s.Displays[1];
    const int cw = unit1.CellRight - unit1.CellLeft;
    const int ch = unit1.CellBottom - unit1.CellTop;
    if (cw <= 0 || ch <= 0) {
        return false;
    }

    const DisplayRecord& a = s.Displays[std::size_t(first)];
    const DisplayRecord& b = s.Displays[std::size_t(last)];
    // The band snaps outward to whole cells, so touching a corner cell anywhere takes in all of
    // it.
    const Rect g{a.CellLeft, a.CellTop, b.CellRight, b.CellBottom};
    const uint8_t code = uint8_t(inputCode);
    const uint8_t command = InputCommandFor(inputCode);
    const int columns = (g.right - g.left) / cw;
    const int rows = (g.bottom - g.top) / ch;
    // Columns go into the high four bits and rows into the low four: 3 by 2 gives 0x32. The gaps
    // inside the group add a few pixels to its width, which the integer division drops: two cells
    // of 132 span 265, and 265 / 132 is 2.
    const uint8_t size = uint8_t((columns << 4) + (rows & 0x0F));

    s.GroupIdList.fill(0);
    int n = 0;
    for (int id = 1; s.IsUnit(id); ++id) {
        DisplayRecord& d = s.Displays[std::size_t(id)];
        if (!WhollyInside(d, g)) {
            continue;
        }
        // Positions count from 1 in ID order, row by row. On a 3 by 3 wall a group from unit 2 to
        // unit 6 takes units 2, 3, 5 and 6 as positions 1 to 4.
        ++n;
        d.State = code;
        s.GroupIdList[std::size_t(n - 1)] = uint8_t(id);
        d.LayoutFrame = {Stx, command, 0x04, uint8_t(id), 0x01, size, uint8_t(n), Etx};
    }

    s.GroupRects[std::size_t(k)] = GroupRect{g.left, g.top, g.right, g.bottom, code};
    s.GroupIds[std::size_t(k)] = GroupIdRecord{uint8_t(first), uint8_t(last), code};
    // The frame carries 0 where a unit's own frame has its ID. The group's first unit and the
    // wall's width follow the size, so this must be built after both are known.
    s.GroupFrame = {Stx, command, 0x04, 0x00, size, uint8_t(first), uint8_t(s.Xnum), Etx};
    // Advanced last, so MDragCount stays the number of the next group and the existing ones are 1
    // to MDragCount - 1.
    s.MDragCount = uint8_t(k + 1);
    return true;
}

SizeResult OnSizeStep(SessionState& s, GridAxis axis, int delta, int x, int y) {
    SizeResult result;
    if (s.Connected == 0) {
        return result;
    }
    const int next = (axis == GridAxis::X ? x : y) + delta;
    if (next < 1 || next > s.MaxGridSize) {
        result.message = RangeMessage(axis);
        return result;
    }
    const int other = axis == GridAxis::X ? y : x;
    // At 10 by 10, one more column would make 110 units and is refused with its own message. The
    // size is stored only after both tests pass.
    if (other * next > SizeButtonUnitLimit) {
        result.message = MsgLcdMaxRange;
        return result;
    }
    if (axis == GridAxis::X) {
        s.Xnum = uint16_t(next);
    } else {
        s.Ynum = uint16_t(next);
    }
    // Showing the number in the edit is an edit change, which arms timer 1.
    result.showInEdit = next;
    return result;
}

SizeResult OnSizeEdit(SessionState& s, GridAxis axis, int x, int y) {
    SizeResult result;
    if (s.Connected == 0) {
        return result;
    }
    if (x >= 1 && x <= s.MaxGridSize && y >= 1 && y <= s.MaxGridSize) {
        s.Xnum = uint16_t(x);
        s.Ynum = uint16_t(y);
        // The restore after "Open Last Design" waits for timer 1 whatever
        // the size.
        if (s.OpenLastPending == 0 && x == s.LayoutXnum && y == s.LayoutYnum) {
            result.stopGridTimer = true;
            return result;
        }
        result.armGridTimer = true;
        return result;
    }
    // The stored size was not touched by the bad input, so it is the last good number to put back
    // into the edit.
    result.showInEdit = axis == GridAxis::X ? s.Xnum : s.Ynum;
    result.message = RangeMessage(axis);
    return result;
}

GridTimerAction OnGridTimer(SessionState& s) {
    // Tested first and cleared at once: the tick that ends a restore must not go on to play, as
    // that would clear the restored groups. The next tick acts normally.
    if (s.OpenLastPending != 0) {
        s.OpenLastPending = 0;
        return GridTimerAction::UnlockControls;
    }
    if (s.SlideShowOpen != 0) {
        return GridTimerAction::SlideShowRemoveAll;
    }
    return GridTimerAction::Play;
}

ScreenImageResult ScreenImage(SessionState& s, int type) {
    ScreenImageResult result;
    switch (type) {
    case 0: {
        // The background reaches one pixel beyond the cells' area on every side.
        const Rect& g = s.GridRect;
        result.ops.push_back(Outlined(Rect{g.left - 1, g.top - 1, g.right + 1, g.bottom + 1},
                                      ColourGridBackground, PenStyle::Solid, ColourGridBackground,
                                      1));
        break;
    }
    case 1: {
        DrawOp op;
        op.kind = DrawOp::Kind::WallPicture;
        op.rect = s.GridRect;
        result.ops.push_back(op);
        break;
    }
    case 2: {
        const int units = std::min(s.UnitCount(), DisplayCount);
        // A wall made smaller can leave the selection past its last unit: with 4 units, a selected
        // 9 becomes 4. Painting therefore changes the session, which is why it is not const.
        if (s.CurrentPDPID > units) {
            s.CurrentPDPID = uint8_t(units);
        }
        if (s.IsUnit(s.CurrentPDPID)) {
            const DisplayRecord& d = s.Displays[s.CurrentPDPID];
            result.ops.push_back(
                Outlined(Rect{d.CellLeft + 2, d.CellTop + 2, d.CellRight - 1, d.CellBottom - 1},
                         std::nullopt, PenStyle::Solid, ColourCurrentUnit, 2));
            result.trackingEnabled = d.State == InputDvi2;
        }
        break;
    }
    case 3: {
        for (int id = 1; s.IsUnit(id); ++id) {
            const DisplayRecord& d = s.Displays[std::size_t(id)];
            result.ops.push_back(
                Outlined(CellRect(d), FillFor(d.State), PenStyle::Solid, ColourOutline, 1));
        }
        // MDragCount is the next free number, so the loop stops before it. Groups come after all
        // the cells, because a cell's fill would cover their outlines.
        for (int k = 1; k < s.MDragCount && k <= MaxGroups; ++k) {
            const GroupRect& gr = s.GroupRects[std::size_t(k)];
            const Rect g{gr.left, gr.top, gr.right, gr.bottom};
            for (int id = 1; s.IsUnit(id); ++id) {
                const DisplayRecord& d = s.Displays[std::size_t(id)];
                if (WhollyInside(d, g)) {
                    result.ops.push_back(
                        Outlined(CellRect(d), std::nullopt, PenStyle::Dotted, ColourOutline, 1));
                }
            }
            result.ops.push_back(Outlined(g, std::nullopt, PenStyle::Solid, ColourOutline, 1));
        }
        break;
    }
    default:
        result.messageBox = ScreenImageError;
        break;
    }
    return result;
}

ScreenImageResult PaintList(SessionState& s) {
    ScreenImageResult result = ScreenImage(s, 0);
    auto append = [&result](ScreenImageResult part) {
        result.ops.insert(result.ops.end(), part.ops.begin(), part.ops.end());
        // The last part appended decides this flag. Type 2 is the one that sets it, so it has to
        // stay last.
        result.trackingEnabled = part.trackingEnabled;
    };
    if (s.Connected != 0) {
        append(ScreenImage(s, 3));
        // The current-unit frame follows the cells, or their fills would paint over it.
        append(ScreenImage(s, 2));
    } else {
        append(ScreenImage(s, 1));
    }
    return result;
}

} // namespace novu
