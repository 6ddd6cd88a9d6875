// Units that stayed silent through every retry of a command addressed to
// them. The engine reports them through the console UI; the grid draws a mark
// on each and says in a hover tip which command it missed and when. A mark
// stays until the next command that reaches the unit gets an answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/Seams.h"
#include "core/SessionState.h"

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

  private:
    std::map<int, SilentMark> m_marks;
};

// A command byte as the operator knows it: "power on (0x40)".
std::string CommandName(uint8_t command);

// The status line's count: "1 unit did not answer", "3 units did not
// answer"; empty when every unit answered.
std::string SilentSummary(std::size_t count);

// "Unit 2 did not answer power on (0x40) at 14:03:22"
std::string SilentTip(int unit, const SilentMark& mark);

// Where the mark sits in a unit's cell: a square in its top right corner,
// scaled to the cell, never outside it. Empty for a cell without size.
Rect SilentBadge(const DisplayRecord& cell);

} // namespace novu
