// The timer control's schedules and the power timer in virtual time: a clock
// the test sets and jumps, a console that takes or refuses the command.
#include <gtest/gtest.h>

#include "VirtualHost.h"
#include "engine/MessageCatalog.h"
#include "engine/PowerSchedule.h"
#include "formats/MemoryStore.h"

using namespace novu;
using namespace novu::test;

namespace {

constexpr long long MsPerDay = 24LL * 3600 * 1000;

// Milliseconds since midnight, so At(7, 59, 30) is 28,770,000. The tests also use it as a length
// of time: RunFor(At(1, 0)) runs for an hour.
long long At(int hour, int minute, int second = 0, int ms = 0) {
    return ((hour * 60LL + minute) * 60 + second) * 1000 + ms;
}

// Local time = a starting day and time, plus the virtual time that passed,
// plus whatever the clock was set forward or back by.
class VirtualClock : public IClock {
  public:
    VirtualClock(VirtualTimerHost& timers, long long day, long long timeOfDayMs)
        : m_timers(timers), m_start(day * MsPerDay + timeOfDayMs) {}

    // Splits the running total into day, time and milliseconds. A total of 115,170,000 is one
    // whole day plus 28,770,000, which gives day 1, 07:59:30. The total must not go below zero,
    // because division and remainder would then yield negative parts.
    LocalInstant NowInstant() override {
        const long long ms = m_start + m_timers.Now() + m_jump;
        const long long inDay = ms % MsPerDay;
        return LocalInstant{ms / MsPerDay,
                            {int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60)},
                            int(inDay % 1000)};
    }
    TimeOfDay Now() override { return NowInstant().time; }
    // The clock is set to another time of the same day (no time passes).
    void SetTo(long long timeOfDayMs) {
        const LocalInstant now = NowInstant();
        // Adds the distance from the present local time to the wanted one, so earlier jumps stay
        // counted. Going from 07:59:50 to 08:39:50 adds 2,400,000. The timer host is left alone: a
        // timer that is already armed sleeps on for as long as before.
        m_jump += now.day * MsPerDay + timeOfDayMs - (m_start + m_timers.Now() + m_jump);
    }
    // Local milliseconds since day 0 began.
    long long Local() const { return m_start + m_timers.Now() + m_jump; }

  private:
    VirtualTimerHost& m_timers;
    long long m_start;
    long long m_jump = 0;
};

// The defaulted comparison lets a test compare the whole list, so an extra, missing or misplaced
// command fails it.
struct Fired {
    long long local; // local time, ms since day 0
    uint8_t command;
    bool operator==(const Fired&) const = default;
};

// Members are built in the order they stand here: the clock needs the timer host, and the power
// timer needs both. The lambdas hold this, so a Timer must stay where it was made.
struct Timer {
    VirtualTimerHost timers;
    VirtualClock clock;
    // Stands in for the console; a test replaces it to refuse commands for a while.
    std::function<bool(uint8_t)> console = [](uint8_t) { return true; };
    std::vector<Fired> fired;
    std::vector<PowerRow> rowsDone;
    PowerTimer timer{clock, timers, [this](uint8_t command) {
                         // A refused command is not recorded, and false tells the power timer that
                         // it was not taken.
                         if (!console(command)) {
                             return false;
                         }
                         fired.push_back({clock.Local(), command});
                         return true;
                     }};
    PowerSchedule on, off;

    Timer(long long day, long long timeOfDayMs) : clock(timers, day, timeOfDayMs) {
        // Connects the host's wakes to the power timer. Without it virtual time would pass and no
        // entry would fire after Start.
        timers.SetHandler([this](int id) { timer.OnTimer(id); });
        timer.SetRowDone([this](PowerRow row) { rowsDone.push_back(row); });
    }
    void RunFor(long long ms) { timers.Advance(long(ms)); }
};

long long Day(long long day, long long timeOfDayMs) {
    return day * MsPerDay + timeOfDayMs;
}

} // namespace

TEST(PowerTimer, DailyFiresAtItsMinuteOnceAndAgainTheNextDay) {
    Timer t(1, At(7, 59, 30));
    t.on.Add(8, 0);
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    // Two days from 07:59:30 end at 07:59:30 on day 3, just short of a third firing.
    t.RunFor(2 * MsPerDay);
    // Just after each 08:00 begins, and not again at 08:00:30 or later that day.
    EXPECT_EQ(t.fired,
              (std::vector<Fired>{{Day(1, At(8, 0, 0, PowerBoundaryMs)), PowerOnCommand},
                                  {Day(2, At(8, 0, 0, PowerBoundaryMs)), PowerOnCommand}}));
    EXPECT_TRUE(t.timer.Running());
    EXPECT_TRUE(t.rowsDone.empty());
}

TEST(PowerTimer, OnceFiresOnceAndOpensItsRowAgain) {
    Timer t(1, At(7, 59));
    t.off.Add(8, 0);
    t.timer.Start(t.on, t.off, TimerMode::Once);
    // Runs past the next day's 08:00 as well, to show that the entry is used up.
    t.RunFor(2 * MsPerDay);
    EXPECT_EQ(t.fired,
              (std::vector<Fired>{{Day(1, At(8, 0, 0, PowerBoundaryMs)), PowerOffCommand}}));
    EXPECT_EQ(t.rowsDone, (std::vector<PowerRow>{PowerRow::Off}));
    EXPECT_FALSE(t.timer.Running());
    EXPECT_FALSE(t.timers.Armed(PowerTimerId));
}

TEST(PowerTimer, StartDuringTheEntrysMinuteFiresAtOnce) {
    Timer t(1, At(8, 0, 40, 500));
    t.on.Add(8, 0);
    t.on.Add(7, 59); // earlier today: waits for tomorrow
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    // Checked before any time runs, so the command must have gone out from within Start.
    EXPECT_EQ(t.fired, (std::vector<Fired>{{Day(1, At(8, 0, 40, 500)), PowerOnCommand}}));
    // Ends at 07:00:40 the next morning, before either entry comes round again.
    t.RunFor(At(23, 0));
    EXPECT_EQ(t.fired.size(), 1u);
}

TEST(PowerTimer, LooksTwiceASecondWithTwentyEntries) {
    Timer t(1, At(6, 0, 7, 300));
    for (int k = 0; k < MaxPowerEntries; ++k) {
        t.on.Add(7, k);
        t.off.Add(19, k);
    }
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    // Taken after Start so that the arming done there is not counted.
    const std::size_t before = t.timers.Arms().size();
    t.RunFor(2 * 3600 * 1000);
    // Steady wakes PowerClockCheckMs apart, lined up with the minute
    // boundaries; nothing polls faster.
    const auto& arms = t.timers.Arms();
    EXPECT_EQ(arms.size() - before, 2u * 3600 * 1000 / PowerClockCheckMs);
    // The run covers 06:00:07 to 08:00:07, which holds the ten On entries from 07:00 to 07:09 and
    // none of the Off entries at 19:00.
    EXPECT_EQ(t.fired.size(), 10u);
    // The first wake after Start is left out; from the next one on the spacing must be exact.
    for (std::size_t i = before + 1; i < arms.size(); ++i) {
        EXPECT_EQ(arms[i].id, PowerTimerId);
        EXPECT_EQ(arms[i].ms, PowerClockCheckMs);
    }
    EXPECT_EQ(t.fired.front().local, Day(1, At(7, 0, 0, PowerBoundaryMs)));
}

// The wall clock is set while the timer sleeps, before the entry's minute:
// the entry still fires within a second of its minute.
struct ClockStepCase {
    const char* name;
    // startAt and setTo are times of day; stepAfterMs is how long the timer sleeps before the
    // clock is changed.
    long long startAt, stepAfterMs, setTo;
};

void PrintTo(const ClockStepCase& c, std::ostream* os) {
    *os << c.name;
}

class ClockSteps : public ::testing::TestWithParam<ClockStepCase> {};

TEST_P(ClockSteps, DoNotDelayAnEntry) {
    const ClockStepCase& c = GetParam();
    Timer t(1, c.startAt);
    t.on.Add(8, 0);
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    t.RunFor(c.stepAfterMs);
    t.clock.SetTo(c.setTo);
    // Five minutes reach past 08:00 in each case, even the one set back to 07:58:55.
    t.RunFor(5 * 60 * 1000);
    // An assertion, because the lines below read the first element.
    ASSERT_EQ(t.fired.size(), 1u);
    EXPECT_GE(t.fired[0].local, Day(1, At(8, 0)));
    EXPECT_LT(t.fired[0].local, Day(1, At(8, 0, 1)));
}

// In Forward45s the clock reads 07:59:10 when it is set to 07:59:55, so 5 seconds are left where
// there were 50. A timer that slept through to its first estimate would fire at 08:00:45. In the
// backward cases the same sleep would end before 08:00, and firing then would be too early.
INSTANTIATE_TEST_SUITE_P(
    PowerTimer, ClockSteps,
    ::testing::Values(ClockStepCase{"Forward45s", At(7, 59, 0), 10000, At(7, 59, 55)},
                      ClockStepCase{"ForwardToJustBefore", At(7, 58, 30, 400), 200,
                                    At(7, 59, 59, 900)},
                      ClockStepCase{"BackFifteenSeconds", At(7, 59, 30), 100, At(7, 59, 15)},
                      ClockStepCase{"BackAMinute", At(7, 59, 40), 15000, At(7, 58, 55)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerTimer, AnEntryKeepsTryingWithinItsMinuteUntilTheConsoleTakesIt) {
    Timer t(1, At(7, 59, 50));
    t.on.Add(8, 0);
    // Another command runs until 08:00:30.
    t.console = [&t](uint8_t) { return t.clock.Local() >= Day(1, At(8, 0, 30)); };
    t.timer.Start(t.on, t.off, TimerMode::Once);
    t.RunFor(At(1, 0));
    ASSERT_EQ(t.fired.size(), 1u);
    EXPECT_GE(t.fired[0].local, Day(1, At(8, 0, 30)));
    // The console may become free just after a refusal, so one full retry interval can pass before
    // the next try.
    EXPECT_LT(t.fired[0].local, Day(1, At(8, 0, 30, PowerRetryMs + 1)));
    // The row is reported once, for the command that was taken; the refusals before it do not
    // count as done.
    EXPECT_EQ(t.rowsDone, (std::vector<PowerRow>{PowerRow::On}));
}

TEST(PowerTimer, AnEntryTheConsoleRefusesAllMinuteTriesAgainTheNextDay) {
    for (TimerMode mode : {TimerMode::Once, TimerMode::Daily}) {
        Timer t(1, At(7, 59, 50));
        t.off.Add(8, 0);
        // The console becomes free exactly when the entry's minute is over, so no try within the
        // minute can succeed on day 1.
        t.console = [&t](uint8_t) { return t.clock.Local() >= Day(1, At(8, 1)); };
        t.timer.Start(t.on, t.off, mode);
        // Two hours with a free console show that a missed entry is not sent late.
        t.RunFor(At(2, 0));
        EXPECT_TRUE(t.fired.empty()) << "not sent once its minute is over";
        EXPECT_TRUE(t.rowsDone.empty());
        // Holds in Once mode too: an entry that was not sent is not used up, so the timer has to
        // wait for the next day.
        EXPECT_TRUE(t.timer.Running());
        t.RunFor(MsPerDay);
        EXPECT_EQ(t.fired,
                  (std::vector<Fired>{{Day(2, At(8, 0, 0, PowerBoundaryMs)), PowerOffCommand}}));
    }
}

TEST(PowerTimer, TheSameMinuteInBothListsSendsOnThenOff) {
    Timer t(1, At(7, 29, 59));
    t.on.Add(7, 30);
    t.off.Add(7, 30);
    // Each command keeps the console busy for two seconds.
    long long busyUntil = 0;
    // The first call finds busyUntil at 0 and is taken. The Off that follows is refused for two
    // seconds and gets through on a retry within the same minute.
    t.console = [&](uint8_t) {
        if (t.clock.Local() < busyUntil) {
            return false;
        }
        busyUntil = t.clock.Local() + 2000;
        return true;
    };
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    t.RunFor(60 * 1000);
    ASSERT_EQ(t.fired.size(), 2u);
    EXPECT_EQ(t.fired[0].command, PowerOnCommand);
    EXPECT_EQ(t.fired[1].command, PowerOffCommand);
    // Two busy seconds plus at most one retry interval.
    EXPECT_LE(t.fired[1].local - t.fired[0].local, 2000 + PowerRetryMs);
}

TEST(PowerTimer, AForwardJumpOverEntriesSendsTheLatestOfThemAtOnce) {
    Timer t(1, At(7, 59, 50));
    t.on.Add(8, 0);
    t.off.Add(8, 30);
    t.on.Add(9, 0);
    t.timer.Start(t.on, t.off, TimerMode::Once);
    // Set before any time runs, so the first wake already sees the new clock.
    t.clock.SetTo(At(8, 39, 50)); // skips 08:00 and 08:30
    t.RunFor(10 * 1000 + PowerBoundaryMs);
    // The wall is to be off now: the 08:00 on would only be undone. The jump
    // is seen at the first look, lined up with the minute's start.
    EXPECT_EQ(t.fired,
              (std::vector<Fired>{{Day(1, At(8, 39, 50, PowerBoundaryMs)), PowerOffCommand}}));
    // Skipped entries are used up in Once mode as well: On is reported for 08:00 although no On
    // command went out. The 09:00 entry is still waiting.
    EXPECT_EQ(t.rowsDone, (std::vector<PowerRow>{PowerRow::On, PowerRow::Off}));
    // Runs to about 09:40, past the one entry left, after which the timer must stop by itself.
    t.RunFor(At(1, 0));
    EXPECT_EQ(t.fired.back().command, PowerOnCommand) << "09:00 fires as usual";
    EXPECT_EQ(t.fired.size(), 2u);
    EXPECT_FALSE(t.timer.Running());
}

TEST(PowerTimer, ABackwardJumpDoesNotFireAMinuteTwice) {
    Timer t(1, At(7, 59, 50));
    t.on.Add(8, 0);
    t.on.Add(8, 5);
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    t.RunFor(40 * 1000); // 08:00 fired; now 08:00:30
    ASSERT_EQ(t.fired.size(), 1u);
    // Puts 08:00 ahead again although it has fired today. The timer has to remember that day and
    // minute, and not just compare the clock with the entry.
    t.clock.SetTo(At(7, 58, 30));
    t.RunFor(10 * 60 * 1000); // through 08:00 and 08:05 again
    // 08:00 stands here once, from before the jump. 08:05 had not fired, so it goes out as usual.
    EXPECT_EQ(t.fired,
              (std::vector<Fired>{{Day(1, At(8, 0, 0, PowerBoundaryMs)), PowerOnCommand},
                                  {Day(1, At(8, 5, 0, PowerBoundaryMs)), PowerOnCommand}}));
    t.RunFor(MsPerDay);
    EXPECT_EQ(t.fired.size(), 4u) << "both again the next day";
}

TEST(PowerTimer, ABackwardJumpBeforeAnEntryThatDidNotFireYetFiresItAsUsual) {
    Timer t(1, At(8, 10));
    t.off.Add(8, 5); // already past when Start is pressed
    t.timer.Start(t.on, t.off, TimerMode::Once);
    t.RunFor(1000);
    // An entry that was passed over at Start has not fired, so setting the clock back makes it due
    // again today.
    t.clock.SetTo(At(8, 0));
    // Six minutes from 08:00 run just past 08:05.
    t.RunFor(6 * 60 * 1000);
    ASSERT_EQ(t.fired.size(), 1u);
    EXPECT_EQ(t.fired[0].command, PowerOffCommand);
    EXPECT_LT(t.fired[0].local - Day(1, At(8, 5)), 100);
}

TEST(PowerTimer, StatusNamesTheNextEntryToFire) {
    struct Case {
        const char* name;
        long long now;
        TimerMode mode;
        long long runMs; // after Start
        bool withOn;     // the 07:30 Power On entry too
        const char* shown;
    };
    // The cases cover the choice of the next entry: the nearest one later today, the wrap to
    // tomorrow morning when none is left, and an entry that fired ten seconds ago, which must not
    // be named again. With Once and a single entry nothing remains, so the text is Stopped.
    for (const Case& c : {
             Case{"LaterToday", At(21, 0), TimerMode::Daily, 0, true,
                  "Running, next: OFF 22:00 daily"},
             Case{"AfterTheLastOfTheDay", At(22, 30), TimerMode::Daily, 0, true,
                  "Running, next: ON 07:30 daily"},
             Case{"TheOneJustFiredComesTomorrow", At(7, 29, 50), TimerMode::Daily, 20000, true,
                  "Running, next: OFF 22:00 daily"},
             Case{"OnceAfterItsLastFired", At(21, 59, 50), TimerMode::Once, 20000, false,
                  "Stopped"},
         }) {
        Timer t(1, c.now);
        if (c.withOn) {
            t.on.Add(7, 30);
        }
        t.off.Add(22, 0);
        // Entries in the lists do not make the timer run; the text changes only after Start.
        EXPECT_EQ(PowerTimerStatusText(t.timer), "Stopped") << c.name;
        t.timer.Start(t.on, t.off, c.mode);
        t.RunFor(c.runMs);
        EXPECT_EQ(PowerTimerStatusText(t.timer), c.shown) << c.name;
    }
}

TEST(PowerTimer, StopEndsEverything) {
    Timer t(1, At(7, 59));
    t.on.Add(8, 0);
    t.timer.Start(t.on, t.off, TimerMode::Daily);
    t.timer.Stop();
    // A whole day passes over 08:00, so a wake left armed by Stop would show up as a command.
    t.RunFor(MsPerDay);
    EXPECT_TRUE(t.fired.empty());
    EXPECT_FALSE(t.timer.Running());
}

TEST(PowerSchedule, RefusesARepeatedTimeAndAnEleventhEntry) {
    PowerSchedule on, off;
    EXPECT_TRUE(on.Add(7, 30).added);
    const PowerAddResult again = on.Add(7, 30);
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.message, MsgSameTimeExists);
    EXPECT_TRUE(off.Add(7, 30).added) << "the other list is not consulted";
    // Nine more on top of 07:30 fill the list to its ten places.
    for (int m = 0; m < 9; ++m) {
        EXPECT_TRUE(on.Add(8, m).added);
    }
    const PowerAddResult full = on.Add(9, 0);
    EXPECT_EQ(full.message, MsgTimerListFull);
    EXPECT_EQ(on.Count(), MaxPowerEntries);
    // Full before duplicate: a full list says so even for a time it holds.
    EXPECT_EQ(on.Add(7, 30).message, MsgTimerListFull);
    // Entries stay in the order they were added, so the first one is still at the front.
    EXPECT_EQ(on.Lines().front(), "  07 : 30");
    EXPECT_EQ(CatalogText(MsgTimerListFull, SessionState{}), "  Number Of Timer Set Max 10 !");
}

TEST(PowerSchedule, AnAcceptedTimeShowsNoMessage) {
    // Both callers show whatever message comes back; an accepted time has none.
    PowerSchedule on;
    const PowerAddResult first = on.Add(6, 0);
    EXPECT_TRUE(first.added);
    EXPECT_EQ(first.message, 0);
    const PowerAddResult selected = AddSelected(on, true, 8, 31);
    EXPECT_TRUE(selected.added);
    EXPECT_EQ(selected.message, 0);
}

TEST(PowerSchedule, AddNeedsALinkAndTwoNumbers) {
    PowerSchedule on;
    // The arguments are positions in a selection whose place 0 is "--", so the number is one less:
    // 8 and 31 mean 07:30, 24 and 60 mean 23:59.
    EXPECT_EQ(AddSelected(on, true, 0, 31).message, 0); // hour "--"
    EXPECT_EQ(AddSelected(on, true, 8, 0).message, 0);  // minute "--"
    // Without a link nothing is added, and the message is 0 just as for an accepted time; only the
    // added flag and the count tell the two apart.
    EXPECT_EQ(AddSelected(on, false, 8, 31).message, 0);
    EXPECT_EQ(on.Count(), 0);
    EXPECT_TRUE(AddSelected(on, true, 8, 31).added);
    EXPECT_EQ(on.Lines(), (std::vector<std::string>{"  07 : 30"}));
    EXPECT_TRUE(AddSelected(on, true, 24, 60).added);
    EXPECT_EQ(on.Lines().back(), "  23 : 59");
}

TEST(PowerSchedule, RemovingMovesTheRestUp) {
    PowerSchedule on;
    on.Add(6, 0);
    on.Add(7, 0);
    on.Add(8, 0);
    // The result is the position before the removed one, here 0 after removing position 1.
    EXPECT_EQ(on.Remove(1), 0);
    EXPECT_EQ(on.Lines(), (std::vector<std::string>{"  06 : 00", "  08 : 00"}));
    EXPECT_EQ(on.Remove(5), -1);
    EXPECT_EQ(on.Count(), 2);
    // Position 0 gives -1 even while another entry remains. A position outside the list gives -1
    // too but changes nothing, so the result alone does not say whether an entry went.
    EXPECT_EQ(on.Remove(0), -1);
    EXPECT_EQ(on.Remove(0), -1);
    EXPECT_EQ(on.Count(), 0);

    // Filling the emptied list again shows that the timer receives just the present entries, with
    // nothing left over from the removed ones.
    on.Add(6, 0);
    on.Add(7, 0);
    VirtualTimerHost timers;
    VirtualClock clock(timers, 1, At(5, 0));
    PowerTimer timer(clock, timers, [](uint8_t) { return true; });
    PowerSchedule off;
    timer.Start(on, off, TimerMode::Once);
    // Both times are still ahead at 05:00, and each entry counts separately.
    EXPECT_EQ(timer.Armed(PowerRow::On), 2);
    EXPECT_EQ(timer.Armed(PowerRow::Off), 0);
}

TEST(PowerSchedule, ComesBackFromTheStoreAsItWasLeft) {
    MemoryStore store;
    PowerSchedule on, off;
    on.Add(7, 30);
    on.Add(6, 15);
    off.Add(22, 0);
    SaveSchedules(store, on, off, TimerMode::Daily);
    PowerSchedule on2, off2;
    // Starts as the other mode, so the check below fails if loading leaves it untouched.
    TimerMode mode = TimerMode::Once;
    LoadSchedules(store, on2, off2, mode);
    EXPECT_EQ(on2.Lines(), on.Lines());
    EXPECT_EQ(off2.Lines(), off.Lines());
    EXPECT_EQ(mode, TimerMode::Daily);

    // Fewer entries later: the ones that went are gone from the store too.
    on.Remove(0);
    SaveSchedules(store, on, off, TimerMode::Once);
    // These lists still hold the entries of the first load, so loading must replace them and not
    // add to them.
    LoadSchedules(store, on2, off2, mode);
    // 07:30 was added first and so was at position 0; its removal leaves 06:15.
    EXPECT_EQ(on2.Lines(), (std::vector<std::string>{"  06 : 15"}));
    EXPECT_EQ(mode, TimerMode::Once);
}

TEST(PowerSchedule, AFullListComesBackWholeAndItsLastPlaceIsClearedWhenItGoes) {
    MemoryStore store;
    PowerSchedule on, off;
    for (int k = 0; k < MaxPowerEntries; ++k) {
        ASSERT_TRUE(on.Add(6, k).added);
        ASSERT_TRUE(off.Add(20, k).added);
    }
    SaveSchedules(store, on, off, TimerMode::Daily);
    // The tenth place has a two-digit key, which a loop that ends one short would miss.
    const std::string last = std::to_string(MaxPowerEntries);
    EXPECT_EQ(store.GetText(SectionTimer, "PowerOn" + last), "06:09");
    EXPECT_EQ(store.GetText(SectionTimer, "PowerOff" + last), "20:09");
    PowerSchedule on2, off2;
    TimerMode mode = TimerMode::Once;
    LoadSchedules(store, on2, off2, mode);
    EXPECT_EQ(on2.Lines(), on.Lines());
    EXPECT_EQ(off2.Lines(), off.Lines());

    // Takes out the last entry, so no other entry moves up to overwrite its key.
    on.Remove(MaxPowerEntries - 1);
    off.Remove(MaxPowerEntries - 1);
    SaveSchedules(store, on, off, TimerMode::Daily);
    // If the old time stayed under this key, the next load would bring the removed entry back.
    EXPECT_EQ(store.GetText(SectionTimer, "PowerOn" + last), "");
    EXPECT_EQ(store.GetText(SectionTimer, "PowerOff" + last), "");
}

// A store whose file cannot be written.
class UnwritableStore : public IKeyValueStore {
  public:
    // Reads and writes pass through to memory and work as usual; only Commit reports failure. A
    // test can thus tell a failed write of the file from a failed change of a value.
    std::optional<int> GetInt(const std::string& section, const std::string& key) override {
        return m_values.GetInt(section, key);
    }
    std::optional<std::string> GetText(const std::string& section,
                                       const std::string& key) override {
        return m_values.GetText(section, key);
    }
    void SetInt(const std::string& section, const std::string& key, int value) override {
        m_values.SetInt(section, key, value);
    }
    void SetText(const std::string& section, const std::string& key,
                 const std::string& value) override {
        m_values.SetText(section, key, value);
    }
    StoreCommit Commit() override {
        ++commits;
        return {false, "/nowhere/NOVU.ini", "disk full"};
    }
    int commits = 0;

  private:
    MemoryStore m_values;
};

TEST(PowerSchedule, SavingWritesTheStoreAtOnceAndSaysWhenItCannot) {
    UnwritableStore store;
    PowerSchedule on, off;
    on.Add(7, 30);
    const StoreCommit commit = SaveSchedules(store, on, off, TimerMode::Daily);
    // Saving both lists and the mode ends in a single commit, and its result is handed to the
    // caller unchanged.
    EXPECT_EQ(store.commits, 1);
    EXPECT_FALSE(commit.ok);
    EXPECT_EQ(commit.file, "/nowhere/NOVU.ini");
    EXPECT_EQ(commit.reason, "disk full");
}

TEST(PowerSchedule, HandEditedValuesThatAreNoTimeAreLeftOut) {
    MemoryStore store;
    // The hour needs two digits, 24:00 and 07:60 are out of range, the second 07:30 repeats the
    // first, and the last one carries a trailing space.
    const char* values[] = {"07:30", "7:30", "24:00", "07:60", "07:30", "ab:cd", "", "23:59 "};
    for (int n = 1; n <= 8; ++n) {
        store.SetText(SectionTimer, "PowerOn" + std::to_string(n), values[n - 1]);
    }
    // Places 2 to 8 yield nothing, yet this one must still be read: a bad place does not end the
    // list.
    store.SetText(SectionTimer, "PowerOn9", "12:00");
    store.SetInt(SectionTimer, "Mode", 7);
    PowerSchedule on, off;
    // Starts as Daily to show that the unknown mode 7 is turned into Once and does not just leave
    // the old mode standing.
    TimerMode mode = TimerMode::Daily;
    LoadSchedules(store, on, off, mode);
    EXPECT_EQ(on.Lines(), (std::vector<std::string>{"  07 : 30", "  12 : 00"}));
    EXPECT_EQ(off.Count(), 0);
    EXPECT_EQ(mode, TimerMode::Once);
}
