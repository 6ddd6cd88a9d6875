// Reading order of a window's controls: bands from the top, columns from the
// left inside a band, each column read whole.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ui/model/ReadingOrder.h"

namespace novu {
namespace {

struct OrderCase {
    const char* name;
    std::vector<ReadingBox> boxes;
    std::vector<int> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.name;
}

const OrderCase OrderCases[] = {
    {"nothing", {}, {}},
    // "-", edit, "+" given right to left: read left to right.
    {"a value row", {{60, 10, 20, 20}, {25, 10, 30, 20}, {0, 10, 20, 20}}, {2, 1, 0}},
    // An edit a little taller than the buttons beside it is still their row.
    {"uneven tops in one row", {{40, 12, 20, 18}, {0, 10, 35, 24}}, {1, 0}},
    {"two rows",
     {{50, 40, 20, 20}, {0, 40, 20, 20}, {50, 10, 20, 20}, {0, 10, 20, 20}},
     {3, 2, 1, 0}},
    // Two frames side by side: the left column first, whatever its height.
    {"two columns", {{200, 0, 150, 300}, {0, 5, 150, 100}}, {1, 0}},
    // A tall frame on the right of a column of rows: the rows, then the frame.
    {"rows beside a tall frame",
     {{200, 0, 150, 300}, {60, 40, 40, 20}, {0, 40, 40, 20}, {60, 0, 40, 20}, {0, 0, 40, 20}},
     {4, 3, 2, 1, 0}},
    // A tall frame on the left and buttons stacked to its right.
    {"a frame and a stack beside it",
     {{110, 30, 50, 20}, {110, 0, 50, 20}, {0, 0, 100, 300}},
     {2, 1, 0}},
    // Columns above a row of buttons that runs under both.
    {"two columns over a button row",
     {{0, 320, 60, 20}, {200, 0, 150, 300}, {100, 320, 60, 20}, {0, 0, 150, 300}},
     {3, 1, 0, 2}},
    {"same place keeps the given order", {{5, 5, 10, 10}, {5, 5, 10, 10}}, {0, 1}},
};

class ReadingOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(ReadingOrderTest, RowsThenColumns) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(ReadingOrder(c.boxes), c.order);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ReadingOrderTest, testing::ValuesIn(OrderCases));

} // namespace
} // namespace novu
