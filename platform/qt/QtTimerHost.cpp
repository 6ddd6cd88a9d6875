#include "platform/qt/QtTimerHost.h"

#include <QThread>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/TimerSchedule.h"

namespace novu {

QtTimerHost::QtTimerHost(QObject* parent) : QObject(parent) {
    m_clock.start();
}

QtTimerHost::~QtTimerHost() {
    // No expiry may reach a handler whose owner is going away.
    m_handler = nullptr;
    m_timers.clear();
}

void QtTimerHost::SetTimer(int id, int ms) {
    Slot& slot = m_timers[id];
    if (!slot.timer) {
        slot.timer = std::make_unique<QTimer>();
        slot.timer->setSingleShot(true);
        slot.timer->setTimerType(Qt::PreciseTimer);
        // Named after its ID, so that a count of timer events can say which ticks.
        slot.timer->setObjectName(QStringLiteral("timer %1").arg(id));
        connect(slot.timer.get(), &QTimer::timeout, this, [this, id] { Expire(id); });
    }
    std::optional<ExpiryInProgress> own;
    if (id == m_firing) {
        own = ExpiryInProgress{m_firingDueNs, m_firingPausedNs};
    }
    const TimerArm arm = ScheduleTimer(m_clock.nsecsElapsed(), ms, own);
    slot.dueNs = arm.dueNs;
    slot.timer->start(std::chrono::milliseconds(arm.delayMs));
}

void QtTimerHost::Expire(int id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end() || !m_handler) {
        return;
    }
    // The timer was armed with whole milliseconds rounded down: make up the
    // fraction so that the handler runs at the due time, not before it.
    if (const int64_t left = RemainingBeforeDue(m_clock.nsecsElapsed(), it->second.dueNs)) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
    // A handler may run a nested event loop (a modal message) in which other
    // timers expire: each expiry keeps its own record.
    const int outerFiring = m_firing;
    const qint64 outerDue = m_firingDueNs;
    const qint64 outerPaused = m_firingPausedNs;
    m_firing = id;
    m_firingDueNs = it->second.dueNs;
    m_firingPausedNs = 0;
    m_handler(id);
    m_firing = outerFiring;
    m_firingDueNs = outerDue;
    m_firingPausedNs = outerPaused;
}

void QtTimerHost::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second.timer->stop();
    }
}

void QtTimerHost::Pause(int ms) {
    if (ms > 0) {
        // A pause is part of the tick's period on purpose (the 20 ms after a
        // serial write): its nominal length moves a re-arm on, its overrun not.
        if (m_firing != -1) {
            m_firingPausedNs += qint64(ms) * 1000000;
        }
        QThread::msleep(static_cast<unsigned long>(ms));
    }
}

void QtTimerHost::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
}

void QtTimerHost::KillRange(int first, int last) {
    for (auto it = m_timers.lower_bound(first); it != m_timers.end() && it->first <= last; ++it) {
        it->second.timer->stop();
    }
}

bool QtTimerHost::IsActive(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.timer->isActive();
}

} // namespace novu
