/*
 * Sends what ConfirmedValue releases: Ask sends at once if it returns a value, while a value
 * released by UnitOutcome is parked in m_nextRow and m_nextValue until OnTimer finds the line
 * free. The show hook follows each change of a row's state, so the edit is written from the state
 * after a refused send too.
 */
#include "ui/common/ConfirmedRows.h"

#include <algorithm>

namespace novu {

namespace {
// How often a waiting step looks whether the line is free.
constexpr int LineLookMs = 50;
} // namespace

ConfirmedRows::ConfirmedRows(std::size_t count, Hooks hooks, ITimerHost& timers, int timerId)
    : m_values(count), m_hooks(std::move(hooks)), m_timers(timers), m_timerId(timerId) {}

void ConfirmedRows::Ask(std::size_t k, int value) {
    if (const std::optional<int> now = m_values[k].Ask(value); now && !m_hooks.send(k, *now)) {
        m_values[k].NotSent();
    }
    m_hooks.show(k);
}

void ConfirmedRows::Confirm(std::size_t k, int value) {
    m_values[k].Confirm(value);
    m_hooks.show(k);
}

void ConfirmedRows::ForgetAll() {
    // A parked step goes as well, or it would still be sent after the values it was based on were
    // forgotten.
    m_timers.KillTimer(m_timerId);
    m_nextRow.reset();
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        m_values[k].Forget();
        m_hooks.show(k);
    }
}

void ConfirmedRows::UnitOutcome(bool answered) {
    for (std::size_t k = 0; k < m_values.size(); ++k) {
        // The outcome names no row, so the rows with a frame out are the ones it is applied to.
        if (!m_values[k].Sending()) {
            continue;
        }
        if (const std::optional<int> next = m_values[k].Done(answered)) {
            // The engine is still inside the command that just ended.
            m_nextRow = k;
            m_nextValue = *next;
            m_timers.SetTimer(m_timerId, 0);
        }
        m_hooks.show(k);
    }
}

void ConfirmedRows::OnTimer() {
    m_timers.KillTimer(m_timerId);
    if (!m_nextRow) {
        return;
    }
    if (!m_hooks.lineFree()) {
        m_timers.SetTimer(m_timerId, LineLookMs);
        return;
    }
    const std::size_t k = *m_nextRow;
    // Cleared before the send, so that a step parked while send runs is not wiped afterwards.
    m_nextRow.reset();
    if (!m_hooks.send(k, m_nextValue)) {
        m_values[k].NotSent();
    }
    m_hooks.show(k);
}

bool ConfirmedRows::AllKnown() const {
    return std::all_of(m_values.begin(), m_values.end(),
                       [](const ConfirmedValue& v) { return v.Shown().has_value(); });
}

} // namespace novu
