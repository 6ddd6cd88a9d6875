/*
 * Keeps one single-shot QTimer per ID and passes each expiry, with its ID, to a single handler.
 * Stopped timers stay in the map, so a later SetTimer() reuses them without a second connection.
 * An expiry that finds no handler is dropped.
 */
#include "ui/common/QtTimerHost.h"

#include <QThread>

namespace novu {

QtTimerHost::QtTimerHost(QObject* parent) : QObject(parent) {}

QtTimerHost::~QtTimerHost() {
    // No expiry may reach a handler whose owner is going away.
    m_handler = nullptr;
    m_timers.clear();
}

void QtTimerHost::SetTimer(int id, int ms) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer.get(), &QTimer::timeout, this, [this, id] {
            if (m_handler) {
                m_handler(id);
            }
        });
    }
    // Starting a running timer restarts it, so the ID has one pending expiry at most.
    timer->start(ms < 0 ? 0 : ms);
}

void QtTimerHost::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second->stop();
    }
}

void QtTimerHost::Pause(int ms) {
    if (ms > 0) {
        // Blocks the calling thread, so timers served by its event loop wait too.
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

void QtTimerHost::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

void QtTimerHost::KillRange(int first, int last) {
    // Both ends count: of the IDs 3, 5 and 9, the range 3 to 5 stops 3 and 5.
    for (auto it = m_timers.lower_bound(first); it != m_timers.end() && it->first <= last; ++it) {
        it->second->stop();
    }
}

bool QtTimerHost::IsActive(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

} // namespace novu
