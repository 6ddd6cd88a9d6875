// What the data view decides without a widget: how the typed hexadecimal
// text becomes bytes, which values the two settings fields take, the
// settings lines it logs, and where the window docks beside the main window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/SessionState.h"

namespace novu {

// Slider ranges; the fields accept what the settings accept (DelayFieldMin
// and its neighbours), a little more than the delay slider can show.
constexpr int RetrySliderMin = 1;
constexpr int RetrySliderMax = 100;
constexpr int DelaySliderMin = 50;
constexpr int DelaySliderMax = 1000;
constexpr int DelaySliderTick = 10;

// The data view sits this far left of the main window's left edge.
constexpr int DockGap = 284;
// A moved data view whose right edge stops this close left of the main window snaps.
constexpr int DockSnapMin = 1;
constexpr int DockSnapMax = 19;
// Horizontal offsets (view left minus main left) at which it travels with the main window.
constexpr int DockFollowMin = -293;
constexpr int DockFollowMax = -284;

// Hexadecimal text to bytes: blanks and "\r\n" pairs are dropped, two
// characters make one byte (high nibble first), anything that is not a hex
// digit counts as 0, and an odd last character is a byte of its own.
std::vector<uint8_t> ParseSendText(const std::string& text);

// A numeric field's text as a number; nothing when it is empty, not a plain
// decimal number, or too large to mean anything.
std::optional<int> ParseFieldValue(const std::string& text);

bool DelayFieldAccepted(int value);
bool RetryFieldAccepted(int value);

// The setting after the field was edited: the typed value when it is in
// range, otherwise the setting stays as it was.
uint16_t ApplyDelayField(std::optional<int> value, uint16_t current);
uint8_t ApplyRetryField(std::optional<int> value, uint8_t current);

std::string DelaySettingText(int delayTime);
std::string RetrySettingText(int retryCount);

struct DockPoint {
    int x = 0, y = 0;
    bool operator==(const DockPoint&) const = default;
};

// Where the data view jumps after the operator moved it, or nothing when it
// stays. right is one past the view's last column, as window rectangles count.
std::optional<DockPoint> DockSnap(int viewTop, int viewRight, int mainLeft);

// Whether a view with this remembered horizontal offset moves with the main window.
bool FollowsMainWindow(int offsetX);

// A window's frame, or a screen's usable area, in desktop pixels.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels two rectangles share.
long long OverlapArea(const ScreenRect& a, const ScreenRect& b);

// Where a window meant for target goes so that it can be seen: target itself
// when a screen holds it whole; otherwise the nearest place inside the
// screen that shows the most of it (the first screen when none shows any).
// A window larger than the screen keeps its top-left corner on it.
DockPoint PlaceOnScreen(const ScreenRect& target, const std::vector<ScreenRect>& screens);

} // namespace novu
