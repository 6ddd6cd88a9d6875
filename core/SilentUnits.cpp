/*
 * Keeps the latest missed command per unit in a map and turns such marks into the texts and the
 * badge rectangle that present them. Marks change through Mark, Clear and ClearAll; the free
 * functions work on their arguments alone.
 */
#include "core/SilentUnits.h"

#include <algorithm>
#include <cstdio>

#include "core/DisplayCommands.h"
#include "core/HexDigit.h"

namespace novu {

void SilentUnits::Mark(int unit, uint8_t command, TimeOfDay when) {
    m_marks[unit] = SilentMark{command, when};
}

void SilentUnits::Clear(int unit) {
    m_marks.erase(unit);
}

// The pointer leads into the map: it stays valid while other units are marked or cleared, but not
// once this unit is cleared.
const SilentMark* SilentUnits::Find(int unit) const {
    const auto it = m_marks.find(unit);
    return it == m_marks.end() ? nullptr : &it->second;
}

std::string CommandName(uint8_t command) {
    const std::string code = HexCode(command);
    const char* name = WireCommandName(command);
    return name ? std::string(name) + " (" + code + ")" : "command " + code;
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
    // A 60 x 40 cell gives inset 4 and side 13. The lower bound matters for tiny cells: at 2
    // pixels the division yields 0, and the badge would vanish.
    const int side = std::clamp(std::min(width, height) / 3, 1, 16);
    const int right = cell.CellRight - inset;
    const int top = cell.CellTop + inset;
    Rect badge{right - side, top, right, top + side};
    badge.left = std::max(badge.left, cell.CellLeft);
    badge.bottom = std::min(badge.bottom, cell.CellBottom);
    return badge;
}

} // namespace novu
