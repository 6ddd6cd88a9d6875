// Units that stayed silent through every retry of a command addressed to
// them. The engine reports them through the console UI; the grid draws a mark
// on each and says in a hover tip which command it missed and when. A mark
// stays until the next command that reaches the unit gets an answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "engine/Seams.h"
#include "engine/SessionState.h"

namespace novu {

constexpr Rgb ColourSilentMark{210, 40, 30};
constexpr Rgb ColourSilentMarkText{255, 255, 255};

struct SilentMark {
    uint8_t command = 0;
    TimeOfDay when;
};

class SilentUnits {
  public:
    // A later miss replaces the earlier one: the tip tells the latest.
    void Mark(int unit, uint8_t command, TimeOfDay when);
    void Clear(int unit);
    void ClearAll() { m_marks.clear(); }
    // Nothing when the unit is not marked.
    const SilentMark* Find(int unit) const;
    std::size_t Count() const { return m_marks.size(); }
    // The unit answered: its mark goes, and the time stays for its tip.
    void Answered(int unit, TimeOfDay when);
    // When the unit last answered; nothing when it has not yet.
    const TimeOfDay* LastAnswer(int unit) const;

  private:
    std::map<int, SilentMark> m_marks;
    std::map<int, TimeOfDay> m_answers;
};

// A command byte as the operator knows it: "power on (0x40)".
std::string CommandName(uint8_t command);

// The status line's count: "1 unit did not answer", "3 units did not
// answer"; empty when every unit answered.
std::string SilentSummary(std::size_t count);

// "Unit 2 did not answer power on (0x40) at 14:03:22"
std::string SilentTip(int unit, const SilentMark& mark);

// A cell's tip: its ID, its input and what it last did, "Unit 12, input PC,
// answered at 14:03:22", "Unit 12, input DVI, did not answer power on (0x40)
// at 14:03:22", "Unit 12, input VIDEO, no answer yet".
std::string UnitTip(int unit, uint8_t state, const SilentUnits& units);

// Where a cell's ID is written: its bottom left corner, clear of the outline,
// at least 7 px high so that it stays readable on a 15 x 15 wall; empty for a
// cell too small for it.
Rect UnitIdArea(const DisplayRecord& cell);

// Where the mark sits in a unit's cell: a square in its top right corner,
// scaled to the cell, never outside it. Empty for a cell without size.
Rect SilentBadge(const DisplayRecord& cell);

} // namespace novu
