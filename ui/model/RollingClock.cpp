/*
 * Turns the time of day into a painting plan for a five-column clock face. Start stores the size,
 * takes the first reading and arms the second timer; OnTimer then takes a new reading or moves the
 * wipe one step, and PaintPlan derives the face from that state without reading the clock itself.
 * The reading held between ticks also decides whether the wipe timer runs, so digits and wipe
 * belong to the same moment.
 */
#include "ui/model/RollingClock.h"

namespace novu {

namespace {

constexpr std::array<int, 4> DigitColumns{ColumnHourTens, ColumnHourUnits, ColumnMinuteTens,
                                          ColumnMinuteUnits};

char DigitChar(int digit) {
    return char('0' + digit);
}

} // namespace

std::array<int, 4> FaceDigits(const TimeOfDay& t) {
    return {t.hour / 10, t.hour % 10, t.minute / 10, t.minute % 10};
}

TimeOfDay NextMinute(const TimeOfDay& t) {
    TimeOfDay next{t.hour, t.minute + 1, 0};
    if (next.minute > 59) {
        next.minute = 0;
        next.hour = (next.hour + 1) % 24;
    }
    return next;
}

// Compares the present face with the next minute's, digit by digit. 12:34:59 gives one wipe, 4 to
// 5 in the last column; 09:59:59 gives four, since 0959 becomes 1000.
std::vector<DigitWipe> WipesAt(const TimeOfDay& t) {
    std::vector<DigitWipe> wipes;
    if (t.second != 59) {
        return wipes;
    }
    const auto now = FaceDigits(t);
    const auto next = FaceDigits(NextMinute(t));
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] != next[i]) {
            wipes.push_back({DigitColumns[i], now[i], next[i]});
        }
    }
    return wipes;
}

ColumnSpan ClockColumn(int column, int clientWidth) {
    const int width = clientWidth / ClockColumnCount;
    return {column * width, width};
}

int WipeBoundary(int clientHeight, int wipeOffset) {
    return clientHeight - wipeOffset;
}

RollingClock::RollingClock(IClock& clock, ITimerHost& timers) : m_clock(clock), m_timers(timers) {}

void RollingClock::Start(int clientWidth, int clientHeight) {
    m_width = clientWidth;
    m_height = clientHeight;
    m_now = m_clock.Now();
    m_offset = 0;
    m_wipeDone = false;
    m_timers.SetTimer(ClockSecondTimer, ClockSecondMs);
    ArmWipe();
}

void RollingClock::ArmWipe() {
    // The wipe shows only during second 59; stepping it through the other
    // seconds would wake the console 200 times a second for nothing.
    if (m_now.second == 59) {
        m_timers.SetTimer(ClockWipeTimer, ClockWipeMs);
    } else {
        m_timers.KillTimer(ClockWipeTimer);
        m_offset = 0;
    }
}

bool RollingClock::OnTimer(int id) {
    if (id == ClockSecondTimer) {
        m_now = m_clock.Now();
        m_wipeDone = false;
        m_timers.SetTimer(ClockSecondTimer, ClockSecondMs);
        ArmWipe();
        return true;
    }
    if (id != ClockWipeTimer) {
        return false;
    }
    ++m_offset;
    if (m_offset >= m_height) {
        // The offset returns to 0 below, which alone would put the boundary back at the bottom
        // edge and show the old digits; this flag keeps the new ones up.
        m_wipeDone = !WipesAt(m_now).empty();
        m_offset = 0;
        m_timers.KillTimer(ClockWipeTimer);
    } else {
        m_timers.SetTimer(ClockWipeTimer, ClockWipeMs);
    }
    // Nothing on the face moves outside second 59.
    return m_now.second == 59;
}

std::vector<ColumnPaint> RollingClock::PaintPlan() const {
    std::vector<ColumnPaint> plan;
    const auto digits = FaceDigits(m_now);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = DigitChar(digits[i]);
        plan.push_back({DigitColumns[i], ClockColumn(DigitColumns[i], m_width), c, c, m_height});
    }
    plan.push_back({ColumnColon, ClockColumn(ColumnColon, m_width), ':', ':', m_height});
    // With a height of 100 and an offset of 30 the boundary is 70, so the new digit fills the
    // lowest 30 rows; 0 gives it the whole column.
    const int boundary = m_wipeDone ? 0 : WipeBoundary(m_height, m_offset);
    for (const DigitWipe& w : WipesAt(m_now)) {
        for (ColumnPaint& p : plan) {
            if (p.column == w.column) {
                p.lower = DigitChar(w.to);
                p.boundary = boundary;
            }
        }
    }
    return plan;
}

} // namespace novu
