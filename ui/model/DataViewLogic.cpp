#include "ui/model/DataViewLogic.h"

#include <algorithm>
#include <charconv>

#include "protocol/HexDigit.h"

namespace novu {

namespace {

// Anything that is no hexadecimal digit counts as 0.
uint8_t NibbleOf(char c) {
    return HexDigitValue(c).value_or(0);
}

std::string StripBlanksAndLineBreaks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            continue;
        }
        // Only the pair goes: a lone '\r' or '\n' is just another non-hex character.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

} // namespace

std::vector<uint8_t> ParseSendText(const std::string& text) {
    const std::string digits = StripBlanksAndLineBreaks(text);
    std::vector<uint8_t> bytes;
    bytes.reserve((digits.size() + 1) / 2);
    std::size_t i = 0;
    for (; i + 1 < digits.size(); i += 2) {
        bytes.push_back(uint8_t((NibbleOf(digits[i]) << 4) | NibbleOf(digits[i + 1])));
    }
    if (i < digits.size()) {
        bytes.push_back(NibbleOf(digits[i]));
    }
    return bytes;
}

std::optional<int> ParseFieldValue(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first == last || *first < '0' || *first > '9') {
        return std::nullopt;
    }
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

bool DelayFieldAccepted(int value) {
    return value >= DelayFieldMin && value <= DelayFieldMax;
}

bool RetryFieldAccepted(int value) {
    return value >= RetryFieldMin && value <= RetryFieldMax;
}

uint16_t ApplyDelayField(std::optional<int> value, uint16_t current) {
    return value && DelayFieldAccepted(*value) ? uint16_t(*value) : current;
}

uint8_t ApplyRetryField(std::optional<int> value, uint8_t current) {
    return value && RetryFieldAccepted(*value) ? uint8_t(*value) : current;
}

std::string DelaySettingText(int delayTime) {
    return "Delay Timer = " + std::to_string(delayTime);
}

std::string RetrySettingText(int retryCount) {
    return "Retry Count = " + std::to_string(retryCount);
}

std::optional<DockPoint> DockSnap(int viewTop, int viewRight, int mainLeft) {
    const int gap = mainLeft - viewRight;
    if (gap < DockSnapMin || gap > DockSnapMax) {
        return std::nullopt;
    }
    return DockPoint{mainLeft - DockGap, viewTop};
}

bool FollowsMainWindow(int offsetX) {
    return offsetX >= DockFollowMin && offsetX <= DockFollowMax;
}

long long OverlapArea(const ScreenRect& a, const ScreenRect& b) {
    const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

namespace {

int ClampStart(int start, int length, int areaStart, int areaLength) {
    // Past the far edge first, so that a window larger than the area keeps
    // its near edge (title bar, left border) on it.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

DockPoint PlaceOnScreen(const ScreenRect& target, const std::vector<ScreenRect>& screens) {
    const DockPoint wanted{target.x, target.y};
    if (screens.empty()) {
        return wanted;
    }
    const ScreenRect* best = &screens.front();
    long long bestArea = -1;
    for (const ScreenRect& screen : screens) {
        const long long area = OverlapArea(target, screen);
        if (area == static_cast<long long>(target.width) * target.height && area > 0) {
            return wanted;
        }
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    return DockPoint{ClampStart(target.x, target.width, best->x, best->width),
                     ClampStart(target.y, target.height, best->y, best->height)};
}

} // namespace novu
