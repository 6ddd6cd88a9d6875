#include "ui/model/ConfirmedValue.h"

#include "engine/CommandReport.h"

namespace novu {

void ConfirmedValue::Confirm(int value) {
    m_confirmed = value;
}

void ConfirmedValue::Forget() {
    m_confirmed.reset();
    m_sending.reset();
    m_waiting.reset();
}

std::optional<int> ConfirmedValue::Ask(int target) {
    if (m_sending) {
        m_waiting = target;
        return std::nullopt;
    }
    m_sending = target;
    return target;
}

void ConfirmedValue::NotSent() {
    m_sending.reset();
    m_waiting.reset();
}

std::optional<int> ConfirmedValue::Done(bool answered) {
    if (!m_sending) {
        return std::nullopt;
    }
    if (!answered) {
        m_sending.reset();
        m_waiting.reset();
        return std::nullopt;
    }
    m_confirmed = *m_sending;
    m_sending.reset();
    if (m_waiting) {
        const int next = *m_waiting;
        m_waiting.reset();
        if (next != *m_confirmed) {
            m_sending = next;
            return next;
        }
    }
    return std::nullopt;
}

std::optional<int> ConfirmedValue::Shown() const {
    if (m_waiting) {
        return m_waiting;
    }
    if (m_sending) {
        return m_sending;
    }
    return m_confirmed;
}

std::string ConfirmedValue::Text() const {
    const std::optional<int> shown = Shown();
    return shown ? std::to_string(*shown) : std::string(NotKnownText);
}

} // namespace novu
