/*
 * Keeps the Power On and Power Off lists, writes them to the key-value store and reads them back,
 * and sends the power commands when their minutes come. PowerTimer works on its own copy of the
 * lists, taken in Start, so later edits count only after another Start. Start and each expiry of
 * its timer read the clock once, let Check mark and send what is due, then let Arm choose the next
 * sleep. Times are compared as absolute minutes, so midnight needs no special case, and
 * m_reference separates minutes already looked at from new ones.
 */
#include "engine/PowerSchedule.h"

#include <algorithm>
#include <cstdio>

#include "engine/MessageCatalog.h"

namespace novu {

namespace {

// The % operator takes the sign of the dividend: -1 % 1440 is -1, which becomes 1439 here, so the
// time of day is right for negative minutes too.
long long FloorMod(long long value, long long divisor) {
    const long long r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// The latest minute at or before now whose time of day is minuteOfDay.
long long LatestOccurrence(int minuteOfDay, long long now) {
    // Subtracting the remainder gives midnight of now's day. For now = 3480 (day 2, 10:00), 09:00
    // gives 3420 and stays; 22:00 gives 4200, which is still ahead, so yesterday's 2760 is
    // returned.
    const long long occurrence = now - FloorMod(now, MinutesPerDay) + minuteOfDay;
    return occurrence > now ? occurrence - MinutesPerDay : occurrence;
}

std::string StoredTime(const PowerEntry& entry) {
    // The zero padding matters: ParseStoredTime accepts exactly five characters.
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", entry.hour, entry.minute);
    return text;
}

std::string EntryKey(PowerRow row, int n) {
    return (row == PowerRow::On ? "PowerOn" : "PowerOff") + std::to_string(n);
}

void SaveRow(IKeyValueStore& store, PowerRow row, const PowerSchedule& schedule) {
    for (int n = 1; n <= MaxPowerEntries; ++n) {
        // All ten slots are written each time. After a list shrinks from three entries to two,
        // slot 3 is blanked; otherwise the removed time would come back on the next load.
        const bool used = n <= schedule.Count();
        store.SetText(SectionTimer, EntryKey(row, n),
                      used ? StoredTime(schedule.Entries()[std::size_t(n - 1)]) : std::string());
    }
}

void LoadRow(IKeyValueStore& store, PowerRow row, PowerSchedule& schedule) {
    // Entries left from before would count towards the limit of ten and make Add refuse stored
    // times as repeats. Gaps close up: times in slots 1 and 3 become the first two entries.
    schedule.RemoveAll();
    for (int n = 1; n <= MaxPowerEntries; ++n) {
        const auto text = store.GetText(SectionTimer, EntryKey(row, n));
        if (!text) {
            continue;
        }
        if (const auto entry = ParseStoredTime(*text)) {
            schedule.Add(entry->hour, entry->minute); // refuses repeats
        }
    }
}

} // namespace

std::string PowerEntryText(int hour, int minute) {
    char text[24];
    std::snprintf(text, sizeof text, "  %02d : %02d", hour, minute);
    return text;
}

PowerAddResult PowerSchedule::Add(int hour, int minute) {
    // The limit is tested first, so a repeated time on a full list reports message 29, not 28.
    // Hour and minute are not range-checked here; AddSelected and ParseStoredTime do that before a
    // time gets this far.
    if (Count() >= MaxPowerEntries) {
        return {MsgTimerListFull, false};
    }
    const bool exists = std::any_of(m_entries.begin(), m_entries.end(), [&](const PowerEntry& e) {
        return e.hour == hour && e.minute == minute;
    });
    if (exists) {
        return {MsgSameTimeExists, false};
    }
    m_entries.push_back({hour, minute, PowerEntryText(hour, minute)});
    return {0, true};
}

int PowerSchedule::Remove(int row) {
    if (row < 0 || row >= Count()) {
        return -1;
    }
    m_entries.erase(m_entries.begin() + row);
    // Removing row 2 selects row 1; removing row 0 selects nothing, even when entries remain.
    return row - 1;
}

std::vector<std::string> PowerSchedule::Lines() const {
    std::vector<std::string> lines;
    for (const PowerEntry& e : m_entries) {
        lines.push_back(e.text);
    }
    return lines;
}

PowerAddResult AddSelected(PowerSchedule& schedule, bool connected, int hourItem, int minuteItem) {
    if (!connected || hourItem < 1 || hourItem > 24 || minuteItem < 1 || minuteItem > 60) {
        return {};
    }
    // Item 0 is the placeholder, so items are one ahead of the values: items 23 and 31 add 22:30.
    return schedule.Add(hourItem - 1, minuteItem - 1);
}

std::optional<PowerEntry> ParseStoredTime(const std::string& text) {
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    // The size test has to stay first, because digit() indexes the text without a check of its
    // own.
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) {
        return std::nullopt;
    }
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return PowerEntry{hour, minute, PowerEntryText(hour, minute)};
}

StoreCommit SaveSchedules(IKeyValueStore& store, const PowerSchedule& on, const PowerSchedule& off,
                          TimerMode mode) {
    SaveRow(store, PowerRow::On, on);
    SaveRow(store, PowerRow::Off, off);
    store.SetInt(SectionTimer, "Mode", mode == TimerMode::Daily ? 1 : 0);
    // Kept at once: a schedule must survive a crash or a power cut too.
    return store.Commit();
}

void LoadSchedules(IKeyValueStore& store, PowerSchedule& on, PowerSchedule& off, TimerMode& mode) {
    LoadRow(store, PowerRow::On, on);
    LoadRow(store, PowerRow::Off, off);
    // Only a stored 1 means Daily; any other number, like a missing one, means Once.
    mode = store.GetInt(SectionTimer, "Mode").value_or(0) == 1 ? TimerMode::Daily : TimerMode::Once;
}

long long AbsoluteMinute(const LocalInstant& instant) {
    return instant.day * MinutesPerDay + instant.time.hour * 60 + instant.time.minute;
}

// Clock and timer host are held by reference and must outlive this object. Nothing is armed until
// Start.
PowerTimer::PowerTimer(IClock& clock, ITimerHost& timers, Send send)
    : m_clock(clock), m_timers(timers), m_send(std::move(send)) {}

void PowerTimer::Start(const PowerSchedule& on, const PowerSchedule& off, TimerMode mode) {
    m_entries.clear();
    m_mode = mode;
    // Power On goes in first; Next and the stable sort in Check rely on this order for entries of
    // the same minute.
    for (const auto& [row, schedule] : {std::pair{PowerRow::On, &on}, {PowerRow::Off, &off}}) {
        for (const PowerEntry& e : schedule->Entries()) {
            // A fresh entry has no memory of firing, so a second Start within the same minute
            // sends that minute's command again.
            ArmedEntry armed;
            armed.row = row;
            armed.minuteOfDay = e.hour * 60 + e.minute;
            m_entries.push_back(armed);
        }
    }
    const LocalInstant instant = m_clock.NowInstant();
    const long long now = AbsoluteMinute(instant);
    // The minute Start is pressed in still counts: its entries fire at once.
    m_reference = now - 1;
    Check(now);
    Arm(instant);
}

void PowerTimer::Stop() {
    m_timers.KillTimer(PowerTimerId);
    // With no entries left, Running is false and Next is empty; an expiry that still arrives sends
    // nothing and Arm leaves the timer off.
    m_entries.clear();
}

bool PowerTimer::Running() const {
    // Entries become spent only in Once mode, so a Daily run with entries goes on until Stop.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const ArmedEntry& e) { return !e.spent; });
}

int PowerTimer::Armed(PowerRow row) const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [row](const ArmedEntry& e) { return !e.spent && e.row == row; }));
}

std::optional<PowerTimer::NextEntry> PowerTimer::Next() const {
    const ArmedEntry* best = nullptr;
    long long bestAt = 0;
    for (const ArmedEntry& e : m_entries) {
        if (e.spent) {
            continue;
        }
        // One waiting for the console goes first; otherwise its next minute
        // after the last one looked at (today's, when it has fired, is over).
        const long long at = e.pending >= 0
                                 ? e.pending
                                 : LatestOccurrence(e.minuteOfDay, m_reference) + MinutesPerDay;
        // With m_reference at 3480 (day 2, 10:00), 09:00 comes to 4860 and 22:00 to 4200, so 22:00
        // is next.
        if (best == nullptr || at < bestAt) {
            best = &e; // ties keep list order: Power On before Power Off
            bestAt = at;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    return NextEntry{best->row, best->minuteOfDay / 60, best->minuteOfDay % 60, m_mode};
}

std::string PowerTimerStatusText(const PowerTimer& timer) {
    const auto next = timer.Next();
    if (!next) {
        return "Stopped";
    }
    char text[64];
    std::snprintf(text, sizeof text, "Running, next: %s %02d:%02d %s",
                  next->row == PowerRow::On ? "ON" : "OFF", next->hour, next->minute,
                  next->mode == TimerMode::Daily ? "daily" : "once");
    return text;
}

void PowerTimer::OnTimer(int id) {
    if (id != PowerTimerId) {
        return;
    }
    m_timers.KillTimer(PowerTimerId);
    const LocalInstant instant = m_clock.NowInstant();
    // Check goes before Arm, which reads the pending and spent marks that Check leaves.
    Check(AbsoluteMinute(instant));
    Arm(instant);
}

// Marks the occurrences since m_reference as pending, drops those passed over or out of time, then
// offers the rest to m_send. When now equals m_reference nothing new is marked, and only waiting
// entries are tried again.
void PowerTimer::Check(long long now) {
    if (now > m_reference) {
        // The minutes after the last look up to now are new; more than one
        // means the clock jumped or the console slept over some.
        const bool skipped = now - m_reference > 1;
        long long latest = -1;
        for (ArmedEntry& e : m_entries) {
            // Only the latest occurrence counts, so after a sleep of three days an entry is due
            // once, not three times.
            const long long occurrence = LatestOccurrence(e.minuteOfDay, now);
            // The lastFired test covers a clock set back: an entry that fired at 3480 does not
            // fire again when the clock returns to 3470 and reaches 3480 a second time.
            if (!e.spent && occurrence > m_reference && occurrence > e.lastFired) {
                e.pending = occurrence;
                // The current minute, not the entry's own: an occurrence of 3480 first seen at
                // 3500 may still be sent during 3500.
                e.pendingUntil = now;
                latest = std::max(latest, occurrence);
            }
        }
        // A second pass, because latest is known only once all entries are marked. Waking at 3500
        // with On at 3480 and Off at 3490 drops On and keeps Off; two entries of the same minute
        // both stay, as the comparison is strict.
        for (ArmedEntry& e : m_entries) {
            if (skipped && e.pending >= 0 && e.pending < latest) {
                // Passed over by a later entry: sending it now would only be undone.
                e.lastFired = e.pending;
                e.pending = -1;
                if (m_mode == TimerMode::Once) {
                    e.spent = true;
                    if (m_rowDone) {
                        m_rowDone(e.row);
                    }
                }
            }
        }
        m_reference = now;
    } else if (now < m_reference) {
        // The clock went back: entries remember the minute they fired in.
        m_reference = now;
    }

    for (ArmedEntry& e : m_entries) {
        // Testing for a different minute, not just a later one, also ends the wait when the clock
        // goes back. The entry is not spent and lastFired is untouched, so its next occurrence
        // counts again.
        if (e.pending >= 0 && e.pendingUntil != now) {
            e.pending = -1; // its minute is over without the console taking it
        }
    }
    // Oldest first; for the same minute Power On before Power Off, as listed.
    std::vector<ArmedEntry*> waiting;
    // The list holds pointers into m_entries, which must not be resized or cleared until the last
    // loop is done.
    for (ArmedEntry& e : m_entries) {
        if (e.pending >= 0) {
            waiting.push_back(&e);
        }
    }
    std::stable_sort(waiting.begin(), waiting.end(), [](const ArmedEntry* a, const ArmedEntry* b) {
        return a->pending < b->pending;
    });
    for (ArmedEntry* e : waiting) {
        // A refused entry keeps its pending mark, and by that mark Arm chooses the short retry
        // delay.
        if (!m_send(e->row == PowerRow::On ? PowerOnCommand : PowerOffCommand)) {
            break; // the console is busy: the rest wait with it
        }
        Fire(*e);
    }
}

void PowerTimer::Fire(ArmedEntry& entry) {
    entry.lastFired = entry.pending;
    entry.pending = -1;
    if (m_mode == TimerMode::Once) {
        // Set before the callback, so Armed no longer counts this entry when m_rowDone runs.
        entry.spent = true;
        if (m_rowDone) {
            m_rowDone(entry.row);
        }
    }
}

void PowerTimer::Arm(const LocalInstant& instant) {
    if (!Running()) {
        m_timers.KillTimer(PowerTimerId);
        return;
    }
    const bool waiting = std::any_of(m_entries.begin(), m_entries.end(),
                                     [](const ArmedEntry& e) { return e.pending >= 0; });
    if (waiting) {
        m_timers.SetTimer(PowerTimerId, PowerRetryMs);
        return;
    }
    // A leap second reported as 60 would otherwise make the delay zero or negative.
    const int second = std::clamp(instant.time.second, 0, 59);
    const int millisecond = std::clamp(instant.millisecond, 0, 999);
    const int toNextMinute = (59 - second) * 1000 + (1000 - millisecond);
    // Short looks first, so that the steady ones land on the minute's start.
    const int toBoundary = toNextMinute + PowerBoundaryMs;
    // Sleeps the odd remainder first, leaving whole steps of PowerClockCheckMs. At 58.300 s the
    // boundary is 1705 ms away: 1704 % 500 + 1 gives 205, then three sleeps of 500 follow.
    // Subtracting 1 before and adding it after keeps the result in 1..500, never 0.
    m_timers.SetTimer(PowerTimerId, (toBoundary - 1) % PowerClockCheckMs + 1);
}

} // namespace novu
