/*
 * Sorts box indices by top edge, then cuts that list into rows and sorts each row by left edge.
 * The boxes themselves are not moved; equal boxes keep their input order because both sorts are
 * stable.
 */
#include "core/ReadingOrder.h"

#include <algorithm>
#include <numeric>

namespace novu {

std::vector<int> ReadingOrder(std::span<const ReadingBox> boxes) {
    std::vector<int> byTop(boxes.size());
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) {
        const ReadingBox& x = boxes[std::size_t(a)];
        const ReadingBox& y = boxes[std::size_t(b)];
        return x.top != y.top ? x.top < y.top : x.left < y.left;
    });
    std::vector<int> order;
    order.reserve(boxes.size());
    std::size_t start = 0;
    while (start < byTop.size()) {
        // A row is the first box left and every box that starts above its
        // bottom; measured from that one box only, so that rows do not chain.
        const ReadingBox& first = boxes[std::size_t(byTop[start])];
        // A box without height still spans one pixel here: with top 10 and height 0 the bottom is
        // 11, so other boxes starting at 10 join its row.
        const int bottom = first.top + std::max(first.height, 1);
        std::size_t end = start + 1;
        // The scan may stop at the first box below the row only because byTop is sorted by top.
        while (end < byTop.size() && boxes[std::size_t(byTop[end])].top < bottom) {
            ++end;
        }
        std::stable_sort(byTop.begin() + std::ptrdiff_t(start), byTop.begin() + std::ptrdiff_t(end),
                         [&](int a, int b) {
                             const ReadingBox& x = boxes[std::size_t(a)];
                             const ReadingBox& y = boxes[std::size_t(b)];
                             return x.left != y.left ? x.left < y.left : x.top < y.top;
                         });
        order.insert(order.end(), byTop.begin() + std::ptrdiff_t(start),
                     byTop.begin() + std::ptrdiff_t(end));
        start = end;
    }
    return order;
}

} // namespace novu
