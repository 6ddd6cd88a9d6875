// The timer control without its dialog: the Power On and Power Off
// schedules, their place in the configuration store, and the power timer
// that sends power on (0x40) or off (0x41) when an entry's minute comes.
//
// How the dialog uses it:
//
//   PowerSchedule on, off;          the two lists; Lines() is what each shows
//   AddSelected(schedule, connected, hourItem, minuteItem)
//                                   "Add" with the items of the two lists
//                                   (item 0 is "--"); show the message it names
//   schedule.Remove(row)            "Remove"; select the row it returns
//   LoadSchedules/SaveSchedules     on opening / after every change
//   PowerTimer timer(clock, ownTimers, send);
//   timer.Start(on, off, mode)      "Start" (the lists as they are now)
//   timer.Stop()                    "Stop", closing
//   timer.OnTimer(id)               an expiry of the dialog's own timer
//
// The timer looks at the clock just after each minute begins and, so that a
// clock that is set or steps cannot delay an entry, at least every
// PowerClockCheckMs in between; more often only while an entry waits for
// the console to take its command.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"

namespace novu {

constexpr int MaxPowerEntries = 10;
constexpr uint8_t PowerOnCommand = 0x40;
constexpr uint8_t PowerOffCommand = 0x41;
constexpr int MinutesPerDay = 24 * 60;

// The configuration section of the schedules: "PowerOn1".."PowerOn10" and
// "PowerOff1".."PowerOff10" hold "HH:MM" (empty when unused), "Mode" 0 Once
// or 1 Daily.
constexpr const char* SectionTimer = "Timer";

// The dialog's own timer of the power timer, and how it paces itself.
constexpr int PowerTimerId = 1;
constexpr int PowerRetryMs = 200; // an entry whose command was refused tries again
// How far into a minute the timer looks: a timer that comes a little early
// (the wall clock being slewed) only looks again for the rest.
constexpr int PowerBoundaryMs = 5;
// The longest the timer sleeps. It is aimed at the next minute of the wall
// clock, but counts on the monotonic clock: when the wall clock is set or
// steps meanwhile, the next look notices and aims again, so an entry fires
// at most this late. A look is one clock read; twice a second costs nothing.
constexpr int PowerClockCheckMs = 500;

enum class PowerRow { On, Off };
enum class TimerMode { Once, Daily };

struct PowerEntry {
    int hour = 0;
    int minute = 0;
    std::string text; // "  %02d : %02d"
};

// "  %02d : %02d".
std::string PowerEntryText(int hour, int minute);

struct PowerAddResult {
    int message = 0; // catalog index to show, 0 for none
    bool added = false;
};

class PowerSchedule {
  public:
    // Appends hour:minute; refused with message 29 when ten entries exist and
    // with message 28 when the time is there already.
    PowerAddResult Add(int hour, int minute);
    // Removes entry row and returns the row to select then: row - 1, or -1
    // for none. A row that is not there is ignored (returns -1).
    int Remove(int row);
    void RemoveAll() { m_entries.clear(); }

    int Count() const { return int(m_entries.size()); }
    const std::vector<PowerEntry>& Entries() const { return m_entries; }
    std::vector<std::string> Lines() const;

  private:
    std::vector<PowerEntry> m_entries;
};

// "Add" of one row: nothing unless connected and both lists name a number
// (item 0 of each is "--"; hour items 1..24 are 00..23, minute items 1..60
// are 00..59).
PowerAddResult AddSelected(PowerSchedule& schedule, bool connected, int hourItem, int minuteItem);

// Reads "HH:MM" (two digits each, a time of day); nullopt otherwise.
std::optional<PowerEntry> ParseStoredTime(const std::string& text);

// Writes both schedules and the mode and commits the store.
StoreCommit SaveSchedules(IKeyValueStore& store, const PowerSchedule& on, const PowerSchedule& off,
                          TimerMode mode);
// The schedules as stored; a value that is no time, a repeated time and
// anything past ten entries are left out. Without a stored mode, Once.
void LoadSchedules(IKeyValueStore& store, PowerSchedule& on, PowerSchedule& off, TimerMode& mode);

// Sends the power commands of both schedules at their times of day.
//
// An entry is due once per day at its minute. It fires when the console takes
// its command; while the console refuses (another command runs, the link is
// closed) it tries again every PowerRetryMs until its minute is over, and
// only a command that was taken counts. An entry that could not fire within
// its minute stays armed for its next day, Once entries too.
//
// When the clock jumps forward (or the machine slept) over entries' minutes,
// the latest of them fires at once, so that the wall is left as the schedule
// wants it now; the earlier ones are passed over (a passed-over Once entry is
// done). When the clock goes back, an entry does not fire twice for a minute
// it has already fired in, and fires as usual at minutes it has not reached.
class PowerTimer {
  public:
    // send asks the console for the command and says whether it was taken.
    using Send = std::function<bool(uint8_t command)>;

    PowerTimer(IClock& clock, ITimerHost& timers, Send send);

    // Called when a Once entry of a row has fired (its lists open again).
    void SetRowDone(std::function<void(PowerRow)> rowDone) { m_rowDone = std::move(rowDone); }

    // Takes the entries and the mode as they are now; an entry for the
    // current minute fires at once.
    void Start(const PowerSchedule& on, const PowerSchedule& off, TimerMode mode);
    void Stop();
    void OnTimer(int id);

    // Some entry is still armed.
    bool Running() const;

    // The entry the timer will fire next, from what it has seen of the clock.
    struct NextEntry {
        PowerRow row = PowerRow::On;
        int hour = 0, minute = 0;
        TimerMode mode = TimerMode::Once;
    };
    std::optional<NextEntry> Next() const;
    // Armed entries of a row.
    int Armed(PowerRow row) const;

  private:
    struct ArmedEntry {
        PowerRow row = PowerRow::On;
        int minuteOfDay = 0;
        bool spent = false;          // a Once entry that has fired
        long long lastFired = -1;    // the absolute minute it last fired in
        long long pending = -1;      // the occurrence waiting to be sent, -1 none
        long long pendingUntil = -1; // the absolute minute it may be sent in
    };

    void Check(long long now);
    void Fire(ArmedEntry& entry);
    void Arm(const LocalInstant& instant);

    IClock& m_clock;
    ITimerHost& m_timers;
    Send m_send;
    std::function<void(PowerRow)> m_rowDone;
    TimerMode m_mode = TimerMode::Once;
    std::vector<ArmedEntry> m_entries;
    long long m_reference = 0; // the last minute looked at
};

// What the dialog shows of the timer: "Stopped", or "Running, next: " and
// the next entry, as in "Running, next: OFF 22:00 daily".
std::string PowerTimerStatusText(const PowerTimer& timer);

// The absolute local minute of an instant: day * 1440 + hour * 60 + minute.
long long AbsoluteMinute(const LocalInstant& instant);

} // namespace novu
