#include "ui/model/WindowPlacement.h"

#include <algorithm>

namespace novu {

namespace {

bool Overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

bool Inside(const ScreenRect& inner, const ScreenRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

bool OnAScreen(const ScreenRect& r, const std::vector<ScreenRect>& screens) {
    return std::any_of(screens.begin(), screens.end(),
                       [&r](const ScreenRect& s) { return Inside(r, s); });
}

} // namespace

DockPoint PlaceBeside(const ScreenRect& mainFrame, int width, int height,
                      const std::vector<ScreenRect>& taken,
                      const std::vector<ScreenRect>& screens) {
    // Columns right of the main window first (nearest first), then left of
    // it; in each, from the main window's top down past the open windows.
    std::vector<int> right{mainFrame.x + mainFrame.width + BesideGap};
    std::vector<int> left{mainFrame.x - BesideGap - width};
    std::vector<int> rows{mainFrame.y};
    for (const ScreenRect& t : taken) {
        if (t.x >= mainFrame.x + mainFrame.width) {
            right.push_back(t.x + t.width + BesideGap);
        }
        if (t.x + t.width <= mainFrame.x) {
            left.push_back(t.x - BesideGap - width);
        }
        if (t.y + t.height + BesideGap > mainFrame.y) {
            rows.push_back(t.y + t.height + BesideGap);
        }
    }
    std::sort(right.begin(), right.end());
    std::sort(left.begin(), left.end(), std::greater<>());
    std::sort(rows.begin(), rows.end());
    std::vector<ScreenRect> candidates;
    for (const auto* column : {&right, &left}) {
        for (int x : *column) {
            for (int y : rows) {
                candidates.push_back(ScreenRect{x, y, width, height});
            }
        }
    }
    const auto clearOf = [&](const ScreenRect& r, bool others) {
        return !Overlaps(r, mainFrame) &&
               (!others || std::none_of(taken.begin(), taken.end(),
                                        [&r](const ScreenRect& t) { return Overlaps(r, t); }));
    };
    for (bool others : {true, false}) {
        for (const ScreenRect& c : candidates) {
            if (OnAScreen(c, screens) && clearOf(c, others)) {
                return DockPoint{c.x, c.y};
            }
        }
    }
    // No room beside it on any screen: right of it, as far as the screen lets.
    return PlaceOnScreen(candidates.front(), screens);
}

DockPoint PlaceRemembered(DockPoint remembered, int width, int height,
                          const std::vector<ScreenRect>& screens) {
    return PlaceOnScreen(ScreenRect{remembered.x, remembered.y, width, height}, screens);
}

std::optional<DockPoint> LoadWindowPlace(IKeyValueStore& store, const std::string& name) {
    const std::optional<int> x = store.GetInt(WindowsSection, name + "X");
    const std::optional<int> y = store.GetInt(WindowsSection, name + "Y");
    if (!x || !y) {
        return std::nullopt;
    }
    return DockPoint{*x, *y};
}

void SaveWindowPlace(IKeyValueStore& store, const std::string& name, DockPoint place) {
    store.SetInt(WindowsSection, name + "X", place.x);
    store.SetInt(WindowsSection, name + "Y", place.y);
}

DockPoint ClientOriginFor(DockPoint frame, const ScreenRect& referenceFrame,
                          DockPoint referenceClient) {
    return DockPoint{frame.x + referenceClient.x - referenceFrame.x,
                     frame.y + referenceClient.y - referenceFrame.y};
}

} // namespace novu
