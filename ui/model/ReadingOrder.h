// The order in which a person reads the controls of a window: bands from
// the top, and inside a band the columns from the left, each read whole
// before the next; a column is again bands from its top, and so on down to
// the single control. Boxes that overlap so that no line parts them are
// read by their top, then their left.
#pragma once

#include <span>
#include <vector>

namespace novu {

struct ReadingBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// Indices into boxes, in reading order.
std::vector<int> ReadingOrder(std::span<const ReadingBox> boxes);

} // namespace novu
