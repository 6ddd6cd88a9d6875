/*
 * Forwards one window's timers to a host picked once, at construction: what the current maker
 * returns, or a QtTimerHost when no maker is set or it returns null.
 */
#include "ui/common/WindowTimers.h"

#include <utility>

#include "platform/qt/QtTimerHost.h"

namespace novu {

namespace {

WindowTimers::Maker& CurrentMaker() {
    static WindowTimers::Maker maker;
    return maker;
}

} // namespace

WindowTimers::WindowTimers() {
    const Maker& maker = CurrentMaker();
    m_host = maker ? maker() : nullptr;
    if (!m_host) {
        m_host = std::make_unique<QtTimerHost>();
    }
}

WindowTimers::~WindowTimers() {
    // No expiry reaches a window on its way out, whatever host it had.
    m_host->SetHandler(nullptr);
}

void WindowTimers::SetMaker(Maker maker) {
    CurrentMaker() = std::move(maker);
}

void WindowTimers::SetTimer(int id, int ms) {
    // An ID stays in the set after it fires or is killed, so KillRange may also pass on IDs that
    // are no longer armed.
    m_armedIds.insert(id);
    m_host->SetTimer(id, ms);
}

void WindowTimers::SetHandler(std::function<void(int)> handler) {
    m_host->SetHandler(std::move(handler));
}

void WindowTimers::KillRange(int first, int last) {
    for (auto it = m_armedIds.lower_bound(first); it != m_armedIds.end() && *it <= last; ++it) {
        m_host->KillTimer(*it);
    }
}

} // namespace novu
