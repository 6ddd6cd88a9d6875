// Moving windows by their frames. Before a window manager has framed a new
// window Qt does not know its frame, and a move then places the client
// area where the frame was meant to go (the frame ends up a title bar
// higher). A window not framed yet is therefore placed by its client area,
// with the frame of a reference window that the same manager decorates.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <vector>

#include "ui/model/WindowPlacement.h"

namespace novu {

inline ScreenRect FrameOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return ScreenRect{frame.x(), frame.y(), frame.width(), frame.height()};
}

// The usable area of every screen, the one home is on first.
inline std::vector<ScreenRect> ScreensFor(const QWidget* home) {
    std::vector<ScreenRect> screens;
    const QScreen* first = home != nullptr ? home->screen() : QGuiApplication::primaryScreen();
    const auto add = [&screens](const QScreen* s) {
        const QRect area = s->availableGeometry();
        screens.push_back(ScreenRect{area.x(), area.y(), area.width(), area.height()});
    };
    if (first != nullptr) {
        add(first);
    }
    for (const QScreen* s : QGuiApplication::screens()) {
        if (s != first) {
            add(s);
        }
    }
    return screens;
}

inline bool IsFramed(const QWidget* window) {
    return window->isVisible() && window->frameGeometry() != window->geometry();
}

// The frame size window will have: its own once framed, else its size with
// the reference window's borders.
inline QSize FrameSizeOf(const QWidget* window, const QWidget* reference) {
    if (IsFramed(window) || reference == nullptr) {
        return window->frameGeometry().size();
    }
    return window->size() + (reference->frameGeometry().size() - reference->geometry().size());
}

inline void MoveFrameTo(QWidget* window, DockPoint frame, const QWidget* reference) {
    if (IsFramed(window) || reference == nullptr) {
        window->move(frame.x, frame.y);
        return;
    }
    const QPoint client = reference->geometry().topLeft();
    const DockPoint origin = ClientOriginFor(frame, FrameOf(reference), {client.x(), client.y()});
    window->setGeometry(QRect(QPoint(origin.x, origin.y), window->size()));
}

// A window that has grown (a second layout) moved back onto the screen where
// it now reaches past the edge.
inline void KeepOnScreen(QWidget* window) {
    if (!IsFramed(window)) {
        return;
    }
    const DockPoint place = PlaceOnScreen(FrameOf(window), ScreensFor(window));
    if (place.x != window->frameGeometry().x() || place.y != window->frameGeometry().y()) {
        window->move(place.x, place.y);
    }
}

} // namespace novu
