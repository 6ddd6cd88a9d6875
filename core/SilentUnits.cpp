#include "core/SilentUnits.h"

#include <algorithm>
#include <cstdio>

namespace novu {

namespace {

const char* KnownCommand(uint8_t command) {
    switch (command) {
    case 0x40:
        return "power on";
    case 0x41:
        return "power off";
    case 0x42:
        return "information";
    case 0x4A:
        return "automatic tracking";
    case 0x4B:
        return "read tracking";
    case 0x4C:
        return "tracking frequency";
    case 0x4D:
        return "tracking phase";
    case 0x4E:
        return "tracking line start";
    case 0x4F:
        return "tracking pixel start";
    case 0x50:
        return "layout";
    case 0x57:
        return "test pattern red";
    case 0x58:
        return "test pattern green";
    case 0x59:
        return "test pattern blue";
    case 0x5A:
        return "test pattern white";
    case 0x5B:
        return "test pattern screen";
    case 0x62:
        return "auto power on";
    case 0x63:
        return "auto power off";
    case 0x64:
        return "over-temperature down on";
    case 0x65:
        return "over-temperature down off";
    case 0x6A:
        return "BIC command";
    case 0x73:
        return "global offset off";
    case 0x74:
        return "global offset on";
    case 0x75:
        return "read IP S/N";
    case 0x76:
        return "write IP S/N";
    case 0x7B:
        return "reset elapsed time";
    case 0x80:
        return "auto calibration";
    case 0x81:
        return "firmware default";
    case 0x82:
        return "save factory data";
    case 0x83:
        return "load factory data";
    case 0x86:
        return "load user data";
    case 0x87:
        return "status request";
    case 0x88:
        return "picture data request";
    case 0x89:
        return "gamma";
    case 0x8A:
        return "brightness";
    case 0x8B:
        return "contrast";
    case 0x8C:
        return "sharpness";
    case 0xAC:
    case 0xAD:
    case 0xAE:
        return "white balance gain";
    case 0xB0:
    case 0xB1:
    case 0xB2:
        return "white balance offset";
    case 0xB3:
        return "colour temperature normal";
    case 0xB4:
        return "colour temperature studio";
    case 0xB5:
    case 0xB6:
    case 0xB7:
        return "RGB gain";
    case 0xB8:
    case 0xB9:
    case 0xBA:
        return "RGB offset";
    case 0xBE:
        return "video brightness";
    case 0xBF:
        return "video contrast";
    case 0xC0:
        return "video colour";
    case 0xD8:
        return "fan mode";
    case 0xDC:
        return "dimming";
    case 0xDD:
        return "input DVI";
    case 0xDE:
        return "input PC";
    case 0xE2:
        return "input VIDEO";
    case 0xE4:
        return "DTV overscan on";
    case 0xE5:
        return "DTV overscan off";
    case 0xE8:
        return "fan check";
    default:
        return nullptr;
    }
}

} // namespace

void SilentUnits::Mark(int unit, uint8_t command, TimeOfDay when) {
    m_marks[unit] = SilentMark{command, when};
}

void SilentUnits::Clear(int unit) {
    m_marks.erase(unit);
}

const SilentMark* SilentUnits::Find(int unit) const {
    const auto it = m_marks.find(unit);
    return it == m_marks.end() ? nullptr : &it->second;
}

std::string CommandName(uint8_t command) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", command);
    const char* name = KnownCommand(command);
    return name ? std::string(name) + " (" + code + ")" : std::string("command ") + code;
}

std::string SilentSummary(std::size_t count) {
    if (count == 0) {
        return {};
    }
    return std::to_string(count) + (count == 1 ? " unit" : " units") + " did not answer";
}

std::string SilentTip(int unit, const SilentMark& mark) {
    char when[16];
    std::snprintf(when, sizeof when, "%02d:%02d:%02d", mark.when.hour, mark.when.minute,
                  mark.when.second);
    return "Unit " + std::to_string(unit) + " did not answer " + CommandName(mark.command) +
           " at " + when;
}

Rect SilentBadge(const DisplayRecord& cell) {
    const int width = cell.CellRight - cell.CellLeft;
    const int height = cell.CellBottom - cell.CellTop;
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Clear of the outline and of the current-unit frame, which is drawn 2 px in.
    const int inset = std::min({4, width / 4, height / 4});
    const int side = std::clamp(std::min(width, height) / 3, 1, 16);
    const int right = cell.CellRight - inset;
    const int top = cell.CellTop + inset;
    Rect badge{right - side, top, right, top + side};
    badge.left = std::max(badge.left, cell.CellLeft);
    badge.bottom = std::min(badge.bottom, cell.CellBottom);
    return badge;
}

} // namespace novu
