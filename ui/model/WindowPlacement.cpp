#include "ui/model/WindowPlacement.h"

#include <algorithm>

namespace novu {

namespace {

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

Cover CoverOf(const ScreenRect& frame, const MainWindowParts& main) {
    Cover cover;
    for (std::size_t i = 0; i < main.controls.size(); ++i) {
        const long long weight = i < main.weights.size() ? main.weights[i] : 1;
        cover.controls += weight * OverlapArea(frame, main.controls[i]);
    }
    cover.main = OverlapArea(frame, main.frame);
    return cover;
}

namespace {

struct Candidate {
    ScreenRect frame;
    Cover cover;
    long long others = 0; // area over the windows already open
};

// The places worth trying, in the order of preference: beside (right, then
// left), below, above, then every place flush with an edge of the screen,
// the main window or one of its controls. The least covering place is
// always one of the last kind, since what it covers only changes at edges.
std::vector<ScreenRect> CandidatesFor(const MainWindowParts& main, int width, int height,
                                      const std::vector<ScreenRect>& taken,
                                      const std::vector<ScreenRect>& screens) {
    const ScreenRect& m = main.frame;
    std::vector<ScreenRect> out;
    // Beside: columns right of the main window first (nearest first), then
    // left of it; in each, from the main window's top down past the open
    // windows.
    std::vector<int> right{m.x + m.width + BesideGap};
    std::vector<int> left{m.x - BesideGap - width};
    std::vector<int> rows{m.y};
    for (const ScreenRect& t : taken) {
        if (t.x >= m.x + m.width) {
            right.push_back(t.x + t.width + BesideGap);
        }
        if (t.x + t.width <= m.x) {
            left.push_back(t.x - BesideGap - width);
        }
        if (t.y + t.height + BesideGap > m.y) {
            rows.push_back(t.y + t.height + BesideGap);
        }
    }
    std::sort(right.begin(), right.end());
    std::sort(left.begin(), left.end(), std::greater<>());
    std::sort(rows.begin(), rows.end());
    for (const auto* column : {&right, &left}) {
        for (int x : *column) {
            for (int y : rows) {
                out.push_back(ScreenRect{x, y, width, height});
            }
        }
    }
    // Below, then above: left edges aligned, else right edges, else as far
    // along as the screen lets.
    for (int y : {m.y + m.height + BesideGap, m.y - BesideGap - height}) {
        for (int x : {m.x, m.x + m.width - width}) {
            const ScreenRect r{x, y, width, height};
            out.push_back(r);
            const DockPoint on = PlaceOnScreen(r, screens);
            out.push_back(ScreenRect{on.x, y, width, height});
        }
    }
    // Flush with the edges.
    std::vector<int> xs;
    std::vector<int> ys;
    const auto edgesOf = [&](const ScreenRect& r, int gap) {
        for (int x : {r.x, r.x + r.width}) {
            xs.push_back(x + gap);
            xs.push_back(x - gap - width);
        }
        for (int y : {r.y, r.y + r.height}) {
            ys.push_back(y + gap);
            ys.push_back(y - gap - height);
        }
    };
    for (const ScreenRect& s : screens) {
        edgesOf(s, 0);
    }
    edgesOf(m, 0);
    for (const ScreenRect& c : main.controls) {
        edgesOf(c, BesideGap);
        edgesOf(c, 0);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end(), std::greater<>());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Lowest first: of two corners alike, the one by the grid's foot rather
    // than the one by the menu bar.
    for (int y : ys) {
        for (int x : xs) {
            out.push_back(ScreenRect{x, y, width, height});
        }
    }
    return out;
}

long long OthersArea(const ScreenRect& r, const std::vector<ScreenRect>& taken) {
    long long area = 0;
    for (const ScreenRect& t : taken) {
        area += OverlapArea(r, t);
    }
    return area;
}

// Lower is better: the controls first, then the main window, then whether
// another window is covered at all; of places alike the earlier one.
bool Better(const Candidate& a, const Candidate& b) {
    if (a.cover != b.cover) {
        return a.cover < b.cover;
    }
    return (a.others > 0) < (b.others > 0);
}

} // namespace

DockPoint PlaceTool(const MainWindowParts& main, int width, int height,
                    const std::vector<ScreenRect>& taken, const std::vector<ScreenRect>& screens) {
    std::optional<Candidate> best;
    for (const ScreenRect& r : CandidatesFor(main, width, height, taken, screens)) {
        if (!OnAScreen(r, screens)) {
            continue;
        }
        const Candidate c{r, CoverOf(r, main), OthersArea(r, taken)};
        if (!best || Better(c, *best)) {
            best = c;
        }
    }
    if (best) {
        return DockPoint{best->frame.x, best->frame.y};
    }
    // Larger than every screen: right of the main window, as far as the
    // screen lets.
    return PlaceOnScreen(
        ScreenRect{main.frame.x + main.frame.width + BesideGap, main.frame.y, width, height},
        screens);
}

std::optional<DockPoint> PlaceResized(const ScreenRect& frame, const MainWindowParts& main,
                                      const std::vector<ScreenRect>& taken,
                                      const std::vector<ScreenRect>& screens) {
    const DockPoint fresh = PlaceTool(main, frame.width, frame.height, taken, screens);
    const Cover freshCover = CoverOf(ScreenRect{fresh.x, fresh.y, frame.width, frame.height}, main);
    if (OnAScreen(frame, screens) && !(freshCover < CoverOf(frame, main))) {
        return std::nullopt;
    }
    return fresh;
}

DockPoint PlaceRemembered(DockPoint remembered, int width, int height, const MainWindowParts& main,
                          const std::vector<ScreenRect>& taken,
                          const std::vector<ScreenRect>& screens) {
    const DockPoint on =
        PlaceOnScreen(ScreenRect{remembered.x, remembered.y, width, height}, screens);
    if (CoverOf(ScreenRect{on.x, on.y, width, height}, main).controls == 0) {
        return on;
    }
    return PlaceTool(main, width, height, taken, screens);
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
