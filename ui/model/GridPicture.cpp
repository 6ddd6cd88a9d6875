#include "ui/model/GridPicture.h"

#include <algorithm>

#include "engine/GridLayout.h"

namespace novu {

void TakePicture(const SessionState& s, const SilentUnits* silent, GridPicture& picture) {
    picture.connected = s.Connected != 0;
    picture.area = s.GridRect;
    picture.currentUnit = 0;
    picture.cells.clear();
    picture.groups.clear();
    picture.silent.clear();
    // Disconnected, the grid shows the wall picture over the background only.
    if (!picture.connected) {
        return;
    }
    const int units = std::min(s.UnitCount(), DisplayCount);
    // The frame goes to the last unit when the wall shrank under it, as the paint does.
    const int current = std::min(int(s.CurrentPDPID), units);
    picture.currentUnit = s.IsUnit(current) ? current : 0;
    for (int id = 1; s.IsUnit(id); ++id) {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        picture.cells.insert(picture.cells.end(),
                             {d.CellLeft, d.CellTop, d.CellRight, d.CellBottom, d.State});
        if (silent != nullptr && silent->Find(id) != nullptr) {
            picture.silent.push_back(id);
        }
    }
    for (int k = 1; k < s.MDragCount && k <= MaxGroups; ++k) {
        const GroupRect& g = s.GroupRects[std::size_t(k)];
        picture.groups.insert(picture.groups.end(), {g.left, g.top, g.right, g.bottom});
    }
}

} // namespace novu
