/*
 * Each numeric ID gets its own QTimer on first use; later calls restart or stop that same timer,
 * and its timeout goes to the one shared handler with the ID.
 */
#include "ui/common/WindowTimerHost.h"

#include <QThread>
#include <QTimer>

namespace novu {

WindowTimerHost::WindowTimerHost() = default;

WindowTimerHost::~WindowTimerHost() = default;

void WindowTimerHost::SetTimer(int id, int ms) {
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] {
            // The handler is looked up at the timeout, so one set after arming still gets it; with
            // none the timeout is dropped.
            if (m_handler) {
                m_handler(id);
            }
        });
    }
    timer->start(ms);
}

void WindowTimerHost::KillTimer(int id) {
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second->stop();
    }
}

void WindowTimerHost::Pause(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

void WindowTimerHost::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

} // namespace novu
