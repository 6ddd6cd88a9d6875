// What the grid area shows, reduced to the values its paint reads: the
// console compares the picture of now with the one last painted and repaints
// only when they differ. The engine asks for a field push on every tick and
// every read, and nearly all of them leave the grid as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/SessionState.h"
#include "engine/SilentUnits.h"

namespace novu {

struct GridPicture {
    bool connected = false;
    Rect area;
    // While connected: the unit that carries the red frame (0 for none), each
    // unit's cell and input as left, top, right, bottom, State, each group's
    // rectangle as left, top, right, bottom, and the units marked silent.
    int currentUnit = 0;
    std::vector<int32_t> cells;
    std::vector<int32_t> groups;
    std::vector<int32_t> silent;
    bool operator==(const GridPicture&) const = default;
};

// Fills picture from the state (its buffers are reused, so a tick allocates
// nothing). silent may be null.
void TakePicture(const SessionState& s, const SilentUnits* silent, GridPicture& picture);

} // namespace novu
