// The groups a wall shows, as the line tells them: every input-and-layout
// frame that leaves (the service's own designs, the console's or a script's
// through the frame port) and the units' answers to them. A unit's layout
// counts once the unit has answered its frame; a broadcast group frame,
// which nobody answers, counts as sent.
//
// A layout frame names its unit's group by the group's size and the unit's
// place in it, so one answered unit is enough to place its whole group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "wall/WallControl.h"

namespace novu::wall {

class DesignWatch {
  public:
    // columns x rows: the wall's grid, which places the groups.
    DesignWatch(int columns, int rows) : m_columns(columns), m_rows(rows) {}

    // Bytes that left for the wall and bytes that came back, in whatever
    // pieces. Each says whether the wall's groups changed.
    bool Sent(const uint8_t* bytes, std::size_t count);
    bool Received(const uint8_t* bytes, std::size_t count);
    // Nothing known any longer (the link went); true when something was.
    bool Forget();

    // The groups of more than one unit, by their top-left unit: those that
    // some unit's last layout places it in and no unit inside has left.
    std::vector<ShownGroup> Groups() const;
    // The input a unit's last layout gave it, when one is known.
    const Input* InputOf(int unit) const;

  private:
    struct Layout {
        Input input = Input::Dvi;
        int first = 0, last = 0; // the group's top-left and bottom-right unit
        bool answered = false;
        bool operator==(const Layout&) const = default;
    };
    // The layout a frame gives unit (its byte and position), if it fits the wall.
    bool Place(int unit, uint8_t size, int position, Input input, Layout& into) const;
    bool Set(int unit, const Layout& layout);

    int m_columns;
    int m_rows;
    std::map<int, Layout> m_units;   // what each unit shows
    std::map<int, Layout> m_pending; // sent to a unit, not answered yet
    std::vector<uint8_t> m_rx;       // received bytes not yet a whole frame
};

} // namespace novu::wall
