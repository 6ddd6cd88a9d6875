#include "wall/DueTimers.h"

#include <algorithm>

namespace novu {

DueTimers::DueTimers(ITimerHost& inner, std::function<int64_t()> nowMs)
    : m_inner(inner), m_now(std::move(nowMs)) {
    m_inner.SetHandler([this](int id) {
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
    m_due[id] = m_now() + std::max(ms, 0);
    m_inner.SetTimer(id, ms);
}

void DueTimers::KillTimer(int id) {
    m_due.erase(id);
    m_inner.KillTimer(id);
}

void DueTimers::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

std::optional<int64_t> DueTimers::NextDue() const {
    std::optional<int64_t> next;
    for (const auto& [id, due] : m_due) {
        if (!next || due < *next) {
            next = due;
        }
    }
    return next;
}

} // namespace novu
