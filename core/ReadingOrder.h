// The order in which a person reads the controls of a window: row by row
// from the top, each row from the left. A box that reaches down past others
// (a column's frame) is one row with the boxes beside it, so a column is read
// whole before the one to its right.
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
