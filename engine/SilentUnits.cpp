/*
 * Remembers, by unit number, the latest command a unit missed and the time it last answered, and
 * turns both into the tip and status texts and into the rectangles for a cell's ID and mark. Mark
 * and Answered fill two separate maps; UnitTip reads them back and lets a mark win over an answer
 * time. The two area functions work from the cell's rectangle alone and keep no state.
 */
#include "engine/SilentUnits.h"

#include <algorithm>
#include <cstdio>

#include "engine/DisplayCommands.h"
#include "protocol/HexDigit.h"

namespace novu {

// Leaves m_answers alone: once the mark is cleared without an answer, UnitTip shows the older
// answer time again.
void SilentUnits::Mark(int unit, uint8_t command, TimeOfDay when) {
    m_marks[unit] = SilentMark{command, when};
}

void SilentUnits::Clear(int unit) {
    m_marks.erase(unit);
}

void SilentUnits::Answered(int unit, TimeOfDay when) {
    m_marks.erase(unit);
    m_answers[unit] = when;
}

const TimeOfDay* SilentUnits::LastAnswer(int unit) const {
    const auto it = m_answers.find(unit);
    return it == m_answers.end() ? nullptr : &it->second;
}

// The pointer leads into the map, so it ends with the entry: Clear, ClearAll or Answered for the
// unit leaves it dangling.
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

namespace {

std::string Clock(const TimeOfDay& t) {
    char when[16];
    // The remainders hold each field to two digits, or three characters with a minus sign, so the
    // text always fits the 16 bytes.
    std::snprintf(when, sizeof when, "%02d:%02d:%02d", t.hour % 100, t.minute % 100,
                  t.second % 100);
    return when;
}

} // namespace

std::string SilentTip(int unit, const SilentMark& mark) {
    return "Unit " + std::to_string(unit) + " did not answer " + CommandName(mark.command) +
           " at " + Clock(mark.when);
}

std::string UnitTip(int unit, uint8_t state, const SilentUnits& units) {
    static constexpr const char* Inputs[] = {"DVI", "PC", "VIDEO"};
    std::string tip = "Unit " + std::to_string(unit);
    // A state beyond the three names leaves the input out of the tip instead of reading past the
    // table.
    if (state < 3) {
        tip += ", input " + std::string(Inputs[state]);
    }
    if (const SilentMark* mark = units.Find(unit)) {
        return tip + ", did not answer " + CommandName(mark->command) + " at " + Clock(mark->when);
    }
    if (const TimeOfDay* when = units.LastAnswer(unit)) {
        return tip + ", answered at " + Clock(*when);
    }
    return tip + ", no answer yet";
}

Rect UnitIdArea(const DisplayRecord& cell) {
    const int width = cell.CellRight - cell.CellLeft;
    const int height = cell.CellBottom - cell.CellTop;
    constexpr int MinHeight = 7;
    // Inside the outline and the current-unit frame, which is drawn 2 px in.
    constexpr int Inset = 3;
    // Smallest cell with room for an ID: 14 px wide and 13 px high. At 13 the raised minimum of 7
    // fills exactly what the two insets leave.
    if (width < 2 * Inset + 8 || height < 2 * Inset + MinHeight) {
        return {};
    }
    const int side = std::clamp(height / 3, MinHeight, 12);
    const int bottom = cell.CellBottom - Inset;
    return Rect{cell.CellLeft + Inset, bottom - side, cell.CellRight - Inset, bottom};
}

Rect SilentBadge(const DisplayRecord& cell) {
    const int width = cell.CellRight - cell.CellLeft;
    const int height = cell.CellBottom - cell.CellTop;
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Clear of the outline and of the current-unit frame, which is drawn 2 px in.
    const int inset = std::min({4, width / 4, height / 4});
    // A 60 x 40 cell gets an inset of 4 and a side of 40 / 3 = 13; a 2 x 2 cell gets no inset and
    // a side of 1.
    const int side = std::clamp(std::min(width, height) / 3, 1, 16);
    const int right = cell.CellRight - inset;
    const int top = cell.CellTop + inset;
    Rect badge{right - side, top, right, top + side};
    badge.left = std::max(badge.left, cell.CellLeft);
    badge.bottom = std::min(badge.bottom, cell.CellBottom);
    return badge;
}

} // namespace novu
