/*
 * Keeps at most one loop timer armed per ID and hands each expiry to a single handler; the
 * destructor cancels what is still armed.
 */
#include "transport/PollTimerHost.h"

#include <chrono>
#include <thread>

namespace novu {

PollTimerHost::~PollTimerHost() {
    for (const auto& [id, handle] : m_armed) {
        m_loop.CancelTimer(handle);
    }
}

void PollTimerHost::SetTimer(int id, int ms) {
    KillTimer(id);
    m_armed[id] = m_loop.StartTimer(ms, [this, id] {
        // Erased before the handler runs, so a handler that arms the same ID again keeps its new
        // entry.
        m_armed.erase(id);
        if (m_handler) {
            m_handler(id);
        }
    });
}

void PollTimerHost::KillTimer(int id) {
    auto it = m_armed.find(id);
    if (it != m_armed.end()) {
        m_loop.CancelTimer(it->second);
        m_armed.erase(it);
    }
}

void PollTimerHost::Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PollTimerHost::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

} // namespace novu
