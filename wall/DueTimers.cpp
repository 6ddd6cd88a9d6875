#include "wall/DueTimers.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace novu {

DueTimers::DueTimers(ITimerHost& inner, std::function<int64_t()> nowMs)
    : m_inner(inner), m_now(std::move(nowMs)) {
    m_inner.SetHandler([this](int id) {
        if (m_heldSince && m_due.count(id) != 0) {
            return; // came as the hold began: Release arms it again
        }
        m_due.erase(id);
        if (m_handler) {
            m_handler(id);
        }
        if (m_after) {
            m_after();
        }
    });
}

void DueTimers::SetTimer(int id, int ms) {
    ms = std::max(ms, 0);
    if (m_heldSince) {
        // The engine's time stands at the start of the hold.
        m_due[id] = *m_heldSince + ms;
        return;
    }
    m_due[id] = m_now() + ms;
    m_inner.SetTimer(id, ms);
}

void DueTimers::KillTimer(int id) {
    m_due.erase(id);
    m_inner.KillTimer(id);
}

void DueTimers::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

void DueTimers::Hold() {
    if (m_heldSince) {
        return;
    }
    m_heldSince = m_now();
    for (const auto& [id, due] : m_due) {
        m_inner.KillTimer(id);
    }
}

void DueTimers::Release() {
    if (!m_heldSince) {
        return;
    }
    const int64_t now = m_now();
    const int64_t held = std::max<int64_t>(0, now - *m_heldSince);
    m_heldSince.reset();
    // Armed again in the order they are due, which is the order a host
    // keeps for timers due at the same moment.
    std::vector<std::pair<int64_t, int>> order;
    for (auto& [id, due] : m_due) {
        due += held;
        order.emplace_back(due, id);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [due, id] : order) {
        m_inner.SetTimer(id, int(std::max<int64_t>(0, due - now)));
    }
}

} // namespace novu
