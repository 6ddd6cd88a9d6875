#include "ui/model/ReadingOrder.h"

#include <algorithm>
#include <numeric>

namespace novu {

namespace {

// Splits items in two along one axis, at the widest line that crosses no
// box: the part above (or left) first. One part when no such line exists.
// Cutting at the widest gap first keeps a block of rows together when a
// tall frame stands beside it.
std::vector<std::vector<int>> Split(std::span<const ReadingBox> boxes, std::vector<int> items,
                                    bool across) {
    const auto start = [&](int i) {
        const ReadingBox& b = boxes[std::size_t(i)];
        return across ? b.top : b.left;
    };
    const auto end = [&](int i) {
        const ReadingBox& b = boxes[std::size_t(i)];
        return across ? b.top + b.height : b.left + b.width;
    };
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) { return start(a) < start(b); });
    std::size_t cut = 0;
    int widest = -1;
    int reach = end(items.front());
    for (std::size_t k = 1; k < items.size(); ++k) {
        const int gap = start(items[k]) - reach;
        if (gap >= 0 && gap > widest) {
            widest = gap;
            cut = k;
        }
        reach = std::max(reach, end(items[k]));
    }
    if (cut == 0) {
        return {std::move(items)};
    }
    return {std::vector<int>(items.begin(), items.begin() + std::ptrdiff_t(cut)),
            std::vector<int>(items.begin() + std::ptrdiff_t(cut), items.end())};
}

void Read(std::span<const ReadingBox> boxes, std::vector<int> items, std::vector<int>& order) {
    if (items.size() <= 1) {
        order.insert(order.end(), items.begin(), items.end());
        return;
    }
    for (bool across : {true, false}) {
        auto groups = Split(boxes, items, across);
        if (groups.size() > 1) {
            for (auto& group : groups) {
                Read(boxes, std::move(group), order);
            }
            return;
        }
    }
    std::stable_sort(items.begin(), items.end(), [&](int a, int b) {
        const ReadingBox& x = boxes[std::size_t(a)];
        const ReadingBox& y = boxes[std::size_t(b)];
        return x.top != y.top ? x.top < y.top : x.left < y.left;
    });
    order.insert(order.end(), items.begin(), items.end());
}

} // namespace

std::vector<int> ReadingOrder(std::span<const ReadingBox> boxes) {
    std::vector<int> items(boxes.size());
    std::iota(items.begin(), items.end(), 0);
    std::vector<int> order;
    order.reserve(boxes.size());
    Read(boxes, std::move(items), order);
    return order;
}

} // namespace novu
