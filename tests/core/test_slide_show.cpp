// The slide store and the player in virtual time, wired to the real command
// engine and a scripted wall: what leaves, when, and how the console is
// locked and given back.
#include <gtest/gtest.h>

#include <algorithm>

#include "VirtualHost.h"
#include "engine/GridLayout.h"
#include "engine/MessageCatalog.h"
#include "engine/SlideShow.h"
#include "formats/SlideData.h"

using namespace novu;
using namespace novu::test;

namespace {

// The dialog's own timers live on the same virtual clock as the main
// window's, under IDs of their own.
constexpr int DialogTimerBase = 1000;

class DialogTimers : public ITimerHost {
  public:
    explicit DialogTimers(VirtualTimerHost& host) : m_host(host) {}
    void SetTimer(int id, int ms) override { m_host.SetTimer(DialogTimerBase + id, ms); }
    void KillTimer(int id) override { m_host.KillTimer(DialogTimerBase + id); }
    void Pause(int ms) override { m_host.Pause(ms); }
    void SetHandler(std::function<void(int)>) override {}
    bool IsArmed(int id) const override { return m_host.IsArmed(DialogTimerBase + id); }

  private:
    VirtualTimerHost& m_host;
};

class FakeView : public ISlideShowView {
  public:
    void ShowList(int selected) override { lists.push_back(selected); }
    void SelectRow(int row) override { rows.push_back(row); }
    void ShowDuration(int minutes, int seconds) override {
        durations.push_back({minutes, seconds});
    }
    bool RepeatChecked() override { return repeat; }
    void Play() override { ++plays; }

    bool repeat = false;
    int plays = 0;
    std::vector<int> lists;
    std::vector<int> rows;
    std::vector<std::pair<int, int>> durations;
};

struct Show : Bench {
    SlideStore store;
    DialogTimers dialogTimers{timers};
    FakeView view;
    SlideShow show{s, store, dialogTimers, timers, ui, view};

    Show() {
        timers.SetHandler([this](int id) {
            if (id >= DialogTimerBase) {
                show.OnTimer(id - DialogTimerBase);
            } else {
                engine.OnEngineTimer(id);
            }
        });
        s.GridRect = Rect{0, 0, 401, 201};
        GridReset(s, 2, 2, InputDvi1);
        s.SlideShowOpen = 1;
        Answering();
    }

    // Slide of the grid as it is, every unit alone on DVI.
    void AddSingles(int seconds = 10) {
        GridReset(s, 2, 2, InputDvi1);
        show.Add(0, seconds);
    }
    // Slide with the whole wall as one 2 x 2 group on VIDEO.
    void AddWholeWall(int seconds = 10) {
        GridReset(s, 2, 2, InputDvi1);
        const DisplayRecord& last = s.Displays[4];
        ASSERT_TRUE(
            CreateGroup(s, Rect{1, 1, last.CellRight - 1, last.CellBottom - 1}, InputVideo));
        show.Add(0, seconds);
    }

    // Layout frames that left from `from` on.
    std::vector<Sent> LayoutFrames(long from = 0) const {
        std::vector<Sent> out;
        for (const Sent& f : Frames()) {
            if (f.at >= from && f.bytes.size() == 8 &&
                (f.bytes[1] == 0xDD || f.bytes[1] == 0xDE || f.bytes[1] == 0xE2)) {
                out.push_back(f);
            }
        }
        return out;
    }
    bool Shown(int message) const {
        return std::count(ui.messages.begin(), ui.messages.end(), message) > 0;
    }
};

Bytes Frame(int command, int id, int size, int position) {
    return B({0x02, command, 0x04, id, 0x01, size, position, 0x03});
}

} // namespace

TEST(SlidePlayer, EachSlidesFramesLeaveInUnitOrderWithTheEngineSpacing) {
    Show t;
    t.AddSingles();
    t.AddWholeWall();
    const long start = t.timers.Now();
    t.show.Start();
    t.timers.Advance(5000);

    // Timer 10 after 50 ms hands the slide to timer 76, which sends one unit
    // per StepDelay (50 ms) as each answers.
    const auto first = t.LayoutFrames(start);
    ASSERT_EQ(first.size(), 4u);
    for (int id = 1; id <= 4; ++id) {
        EXPECT_EQ(first[id - 1].at, start + 100 + 50 * (id - 1)) << id;
        EXPECT_EQ(first[id - 1].bytes, Frame(0xDD, id, 0x11, 1)) << id;
    }
    t.timers.Advance(6000);
    const auto second = t.LayoutFrames(start + 5000);
    ASSERT_EQ(second.size(), 4u);
    // The last slide ends the show, which waits 100 ms on the UI thread
    // before the engine's first tick can run.
    for (int id = 1; id <= 4; ++id) {
        EXPECT_EQ(second[id - 1].at, start + 10050 + 100 + 50 * (id - 1)) << id;
        EXPECT_EQ(second[id - 1].bytes, Frame(0xE2, id, 0x22, id)) << id;
    }
    EXPECT_EQ(t.view.rows, (std::vector<int>{0, 1}));
}

TEST(SlidePlayer, LayoutsArePacedByTheDelayTimeSetInTheDataView) {
    // StepDelay still holds the last command's period; a layout takes the
    // data view's DelayTime, as every command does when it starts.
    Show t;
    t.AddSingles();
    t.s.DelayTime = 120;
    t.s.StepDelay = 50;
    const long start = t.timers.Now();
    t.show.Start();
    t.timers.Advance(5000);
    const auto frames = t.LayoutFrames(start);
    ASSERT_EQ(frames.size(), 4u);
    for (std::size_t k = 1; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].at - frames[k - 1].at, 120) << k;
    }
}

TEST(SlidePlayer, TwoSlidesOfTenSecondsEndAboutTenSecondsAfterStart) {
    Show t;
    t.AddSingles();
    t.AddWholeWall();
    t.show.Start();
    t.timers.Advance(10040);
    EXPECT_FALSE(t.Shown(MsgSlideShowStop));
    EXPECT_EQ(t.s.SlideShowRunning, 1);
    t.timers.Advance(20); // the second slide is taken at 10.05 s
    EXPECT_TRUE(t.Shown(MsgSlideShowStop));
    EXPECT_EQ(t.s.SlideShowRunning, 0);
    // The console stays locked until the last slide has been sent.
    EXPECT_EQ(t.s.ProtocolBusy, 1);
    EXPECT_EQ(t.ui.calls.back(), "disable");
    t.timers.RunToIdle();
    EXPECT_EQ(t.LayoutFrames().size(), 8u);
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.ui.calls.back(), "enable");
    // The wall keeps the last slide, and so does the grid.
    EXPECT_EQ(t.s.MDragCount, 2);
    EXPECT_EQ(t.s.Displays[4].LayoutFrame[6], 4);
}

TEST(SlidePlayer, RepeatBringsTheFirstSlideBackAfterTheLastOnesDuration) {
    Show t;
    t.view.repeat = true;
    t.AddSingles(10);
    t.AddWholeWall(20);
    const long start = t.timers.Now();
    t.show.Start();
    t.timers.Advance(50 + 10000 + 20000 + 1000);
    const auto frames = t.LayoutFrames(start);
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_EQ(frames[8].at, start + 50 + 10000 + 20000 + 50);
    EXPECT_EQ(frames[8].bytes, Frame(0xDD, 1, 0x11, 1));
    EXPECT_FALSE(t.Shown(MsgSlideShowStop));
    EXPECT_EQ(t.s.SlideShowRunning, 1);

    t.show.Stop();
    EXPECT_TRUE(t.Shown(MsgSlideShowEnd));
    EXPECT_EQ(t.s.SlideShowRunning, 0);
    t.timers.RunToIdle();
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.ui.calls.back(), "enable");
    EXPECT_EQ(t.LayoutFrames(start).size(), 12u) << "nothing is sent after Stop";
}

TEST(SlidePlayer, LocksTheConsoleWhilePlayingAndGivesItAllBack) {
    Show t;
    t.s.PictureOpen = 1;
    t.s.DataViewOpen = 1;
    t.s.TrackingOpen = 1;
    t.AddSingles();
    t.show.Start();
    using Lock = std::pair<ToolDialog, bool>;
    const auto& locks = t.ui.locks;
    // At once, before the first slide's layout: the show's own buttons must
    // not start a second show or edit the list under the player.
    EXPECT_EQ(locks, (std::vector<Lock>{{ToolDialog::SlideShow, true}}));
    t.timers.Advance(60);
    for (ToolDialog d :
         {ToolDialog::DataView, ToolDialog::SlideShow, ToolDialog::Picture, ToolDialog::Tracking}) {
        EXPECT_NE(std::find(locks.begin(), locks.end(), Lock{d, true}), locks.end()) << int(d);
    }
    EXPECT_EQ(t.s.ProtocolBusy, 1);
    EXPECT_NE(std::find(t.ui.calls.begin(), t.ui.calls.end(), "busy"), t.ui.calls.end());
    t.ui.locks.clear();
    t.timers.RunToIdle();
    // One slide, no Repeat: the end of its layout unlocks every dialog (the
    // tracking dialog only for a unit on "PC", which unit 1 is not).
    for (ToolDialog d : {ToolDialog::DataView, ToolDialog::SlideShow, ToolDialog::Picture}) {
        EXPECT_NE(std::find(locks.begin(), locks.end(), Lock{d, false}), locks.end()) << int(d);
    }
    EXPECT_EQ(std::find(locks.begin(), locks.end(), Lock{ToolDialog::Tracking, false}),
              locks.end());
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.ui.calls.back(), "enable");
}

TEST(SlidePlayer, StopDuringALayoutLeavesTheConsoleLockedUntilItHasBeenSent) {
    Show t;
    t.wallSilent = true;
    t.s.RtyNum = 3;
    t.view.repeat = true;
    t.AddSingles();
    t.show.Start();
    t.timers.Advance(200); // unit 1 of four, each gets three tries 50 ms apart
    t.show.Stop();
    t.timers.Advance(10);
    EXPECT_EQ(t.s.SlideShowRunning, 0);
    EXPECT_EQ(t.s.ProtocolBusy, 1);
    // A second command now would take the engine's frame from the layout.
    t.engine.ProtocolFunc(0x40);
    t.timers.RunToIdle();
    for (const Sent& f : t.Frames()) {
        EXPECT_NE(f.bytes[1], 0x40);
    }
    EXPECT_EQ(t.LayoutFrames().size(), 12u) << "the layout runs to its end";
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.ui.calls.back(), "enable");
}

TEST(SlidePlayer, ClosingBetweenSlidesGivesTheConsoleBack) {
    // Closing used to clear the show but not the busy state it had set: every
    // later command was refused.
    Show t;
    t.view.repeat = true;
    t.AddSingles();
    t.AddWholeWall();
    t.show.Start();
    t.timers.Advance(3000);
    ASSERT_EQ(t.s.SequenceActive, 0);
    t.show.Close();
    t.timers.RunToIdle();
    EXPECT_EQ(t.s.SlideShowRunning, 0);
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.ui.calls.back(), "enable");
    EXPECT_TRUE(t.ui.messages.empty());
    EXPECT_EQ(t.LayoutFrames().size(), 4u);
    t.engine.ProtocolFunc(0x40);
    t.timers.RunToIdle();
    EXPECT_EQ(t.Frames().back().bytes[1], 0x40);
}

TEST(SlidePlayer, ClosingUnlocksTheToolDialogsOnceNoCommandRuns) {
    Show t;
    t.s.PictureOpen = 1;
    t.show.Close();
    t.timers.Advance(299);
    EXPECT_TRUE(t.ui.locks.empty());
    t.timers.Advance(1);
    const std::pair<ToolDialog, bool> unlocked{ToolDialog::Picture, false};
    EXPECT_EQ(std::count(t.ui.locks.begin(), t.ui.locks.end(), unlocked), 1);

    // While a command runs, its own end gives the dialogs back, not the close.
    t.ui.locks.clear();
    t.wallSilent = true;
    t.engine.ProtocolFunc(0x42);
    t.show.Close();
    t.timers.Advance(300);
    EXPECT_TRUE(t.ui.locks.empty());
    t.timers.RunToIdle();
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_GE(std::count(t.ui.locks.begin(), t.ui.locks.end(), unlocked), 1);
}

TEST(SlidePlayer, ASlideWaitsUntilTheLayoutBeforeItHasReachedEveryUnit) {
    // A silent wall of four units with 60 tries each takes 12 s per layout,
    // longer than a 10 s slide.
    Show t;
    t.wallSilent = true;
    t.s.RtyNum = 60;
    t.AddSingles();
    t.AddWholeWall();
    const long start = t.timers.Now();
    t.show.Start();
    t.timers.RunToIdle();
    const auto frames = t.LayoutFrames(start);
    ASSERT_EQ(frames.size(), 2u * 4 * 60);
    const auto firstOfSecond = std::find_if(frames.begin(), frames.end(),
                                            [](const Sent& f) { return f.bytes[1] == 0xE2; });
    ASSERT_NE(firstOfSecond, frames.end());
    EXPECT_EQ(firstOfSecond - frames.begin(), 4 * 60);
    EXPECT_GT(firstOfSecond->at, start + 12000);
    EXPECT_TRUE(t.Shown(MsgSlideShowStop));
    EXPECT_EQ(t.s.ProtocolBusy, 0);
}

// Every way a show ends gives the console back exactly once, after the last
// frame of the last layout has gone out. The stop message is modal: for its
// 1.5 s the event loop runs, and a short layout ends inside it.
enum class ShowEnd { LastSlide, StopInLayout, StopBetween, CloseInLayout, CloseBetween, LinkLost };

struct ShowEndCase {
    const char* name;
    int columns, rows;
    ShowEnd end;
    bool inLayout; // the end comes while a layout is going out
};

void PrintTo(const ShowEndCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowEnds : public ::testing::TestWithParam<ShowEndCase> {};

TEST_P(ShowEnds, GiveTheConsoleBackOnceAfterTheLastLayoutFrame) {
    const ShowEndCase& c = GetParam();
    Show t;
    std::vector<long> givenBack;
    t.ui.onEnableMainControls = [&](bool enable) {
        if (enable) {
            givenBack.push_back(t.timers.Now());
        }
    };
    t.ui.onMessage = [&](int index) { t.timers.Advance(MessageCloseMs(index)); };
    ASSERT_TRUE(GridReset(t.s, c.columns, c.rows, InputDvi1));
    t.show.Add(0, 10);
    t.show.Add(0, 20);
    t.view.repeat = c.end != ShowEnd::LastSlide;
    t.show.Start();
    if (c.end != ShowEnd::LastSlide) {
        t.timers.Advance(c.inLayout ? 125 : 3000); // the first frame left at 100 ms
        ASSERT_EQ(t.s.SequenceActive, c.inLayout ? 1 : 0);
        if (c.end == ShowEnd::StopInLayout || c.end == ShowEnd::StopBetween) {
            t.show.Stop();
        } else if (c.end == ShowEnd::LinkLost) {
            t.engine.OnLinkClosed(); // as the main window does when the peer goes
        } else {
            t.show.Close();
        }
    }
    t.timers.RunToIdle();

    EXPECT_EQ(t.s.SlideShowRunning, 0);
    ASSERT_EQ(givenBack.size(), 1u);
    const auto layout = t.LayoutFrames();
    ASSERT_FALSE(layout.empty());
    EXPECT_GE(givenBack[0], layout.back().at);
    EXPECT_EQ(t.ui.calls.back(), "enable");
    EXPECT_EQ(t.s.ProtocolBusy, 0);
    EXPECT_EQ(t.s.SequenceActive, 0);
    using Lock = std::pair<ToolDialog, bool>;
    const auto& locks = t.ui.locks;
    const auto lastOwn = std::find_if(locks.rbegin(), locks.rend(), [](const Lock& l) {
        return l.first == ToolDialog::SlideShow;
    });
    ASSERT_NE(lastOwn, locks.rend());
    EXPECT_FALSE(lastOwn->second) << "the slide show's controls are given back too";
    // The wall takes commands again.
    t.engine.ProtocolFunc(0x40);
    t.timers.RunToIdle();
    EXPECT_EQ(t.Frames().back().bytes[1], 0x40);
}

INSTANTIATE_TEST_SUITE_P(
    SlidePlayer, ShowEnds,
    ::testing::Values(ShowEndCase{"LastSlide1x1", 1, 1, ShowEnd::LastSlide, false},
                      ShowEndCase{"LastSlide2x1", 2, 1, ShowEnd::LastSlide, false},
                      ShowEndCase{"StopInLayout1x1", 1, 1, ShowEnd::StopInLayout, true},
                      ShowEndCase{"StopInLayout2x1", 2, 1, ShowEnd::StopInLayout, true},
                      ShowEndCase{"StopBetween2x1", 2, 1, ShowEnd::StopBetween, false},
                      ShowEndCase{"CloseInLayout2x1", 2, 1, ShowEnd::CloseInLayout, true},
                      ShowEndCase{"CloseBetween1x1", 1, 1, ShowEnd::CloseBetween, false},
                      ShowEndCase{"LinkLostInLayout2x1", 2, 1, ShowEnd::LinkLost, true},
                      ShowEndCase{"LinkLostBetween1x1", 1, 1, ShowEnd::LinkLost, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SlidePlayer, StartNeedsSlidesAndAFreeEngine) {
    Show t;
    t.show.Start();
    EXPECT_EQ(t.ui.messages, (std::vector<int>{MsgNoSlideInput}));
    EXPECT_EQ(t.s.SlideShowRunning, 0);

    t.AddSingles();
    t.engine.ProtocolFunc(0x42);
    t.show.Start(); // a command is on its way: ignored like any other
    EXPECT_EQ(t.s.SlideShowRunning, 0);
    t.timers.RunToIdle();
    t.show.Start();
    EXPECT_EQ(t.s.SlideShowRunning, 1);
}

struct SlideDurationCase {
    const char* name;
    int minutes, seconds;
    bool accepted;
};

void PrintTo(const SlideDurationCase& c, std::ostream* os) {
    *os << c.name;
}

class SlideDurations : public ::testing::TestWithParam<SlideDurationCase> {};

TEST_P(SlideDurations, AreTenSecondsToAnHour) {
    const auto& c = GetParam();
    Show t;
    // The time typed for an earlier slide, which a refused one must not keep.
    t.s.SlideMinutes = 2;
    t.s.SlideSeconds = 25;
    t.show.Add(c.minutes, c.seconds);
    EXPECT_EQ(t.s.SlideCount, c.accepted ? 1 : 0);
    if (c.accepted) {
        EXPECT_TRUE(t.ui.messages.empty());
        EXPECT_EQ(t.store.At(0).duration, c.minutes * 60 + c.seconds);
        EXPECT_EQ((std::pair<int, int>{t.s.SlideMinutes, t.s.SlideSeconds}),
                  (std::pair<int, int>{c.minutes, c.seconds}));
    } else {
        EXPECT_EQ(t.ui.messages, (std::vector<int>{MsgSlideDelayRange}));
        EXPECT_EQ(t.view.durations, (std::vector<std::pair<int, int>>{{0, 10}}));
        EXPECT_EQ((std::pair<int, int>{t.s.SlideMinutes, t.s.SlideSeconds}),
                  (std::pair<int, int>{0, t.s.MinSlideDelay}));
    }
}

INSTANTIATE_TEST_SUITE_P(SlideShow, SlideDurations,
                         ::testing::Values(SlideDurationCase{"NineSeconds", 0, 9, false},
                                           SlideDurationCase{"TenSeconds", 0, 10, true},
                                           SlideDurationCase{"SixtyMinutes", 60, 0, true},
                                           SlideDurationCase{"SixtyMinutesOneSecond", 60, 1, false},
                                           SlideDurationCase{"MinutesThatWouldWrap", 1093, 0,
                                                             false},
                                           SlideDurationCase{"NegativeSeconds", 1, -50, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SlideStore, AnAddedSlideKeepsTheTypedTimeForTheNextOne) {
    // The edits show SlideMinutes and SlideSeconds again after Add: the
    // operator adds slide after slide of the same length without retyping.
    Show t;
    t.show.Add(2, 35);
    EXPECT_EQ(t.s.SlideCount, 1);
    EXPECT_EQ(t.s.SlideMinutes, 2);
    EXPECT_EQ(t.s.SlideSeconds, 35);
}

TEST(SlideStore, TheEleventhAddIsRefusedWithTheLimit) {
    Show t;
    for (int i = 0; i < 10; ++i) {
        t.show.Add(0, 10 + i);
    }
    EXPECT_TRUE(t.ui.messages.empty());
    t.show.Add(0, 30);
    EXPECT_EQ(t.ui.messages, (std::vector<int>{MsgSlideCountRange}));
    EXPECT_EQ(t.s.SlideCount, 10);
    EXPECT_EQ(CatalogText(MsgSlideCountRange, t.s), "        Number Of Slide 1 ~ 10");
    EXPECT_EQ(t.show.Lines().back(), " 010 :  02 x 02     19");
}

struct SlideRemoveCase {
    const char* name;
    int slides;
    int row;
    std::vector<int> remainingDurations;
    int shownDuration; // the slide the grid shows and the wall is sent, 0 for none
    int selected;      // -2: the list did not change
};

void PrintTo(const SlideRemoveCase& c, std::ostream* os) {
    *os << c.name;
}

class SlideRemoval : public ::testing::TestWithParam<SlideRemoveCase> {};

TEST_P(SlideRemoval, KeepsTheOthersInOrder) {
    const auto& c = GetParam();
    Show t;
    // Slides of 10, 20, 30 s; the wall is a 2 x 2 group on VIDEO in the 20 s one.
    for (int i = 0; i < c.slides; ++i) {
        if (i == 1) {
            t.AddWholeWall(20);
        } else {
            t.AddSingles(10 * (i + 1));
        }
    }
    GridReset(t.s, 2, 2, InputDvi2); // the grid shows something else now
    t.view.lists.clear();
    t.show.Remove(c.row);
    t.timers.RunToIdle();

    std::vector<int> durations;
    for (int i = 0; i < t.s.SlideCount; ++i) {
        durations.push_back(t.store.At(i).duration);
    }
    EXPECT_EQ(durations, c.remainingDurations);
    if (c.selected == -2) {
        EXPECT_TRUE(t.view.lists.empty());
    } else {
        EXPECT_EQ(t.view.lists, (std::vector<int>{c.selected}));
    }
    const auto frames = t.LayoutFrames();
    if (c.shownDuration == 0) {
        EXPECT_TRUE(frames.empty());
        return;
    }
    ASSERT_EQ(frames.size(), 4u);
    const bool group = c.shownDuration == 20;
    EXPECT_EQ(frames[3].bytes, group ? Frame(0xE2, 4, 0x22, 4) : Frame(0xDD, 4, 0x11, 1));
    EXPECT_EQ(t.s.MDragCount, group ? 2 : 1);
    EXPECT_EQ(t.s.ProtocolBusy, 0);
}

INSTANTIATE_TEST_SUITE_P(SlideStore, SlideRemoval,
                         ::testing::Values(
                             SlideRemoveCase{
                                 "FirstOfThreeShowsAndSendsTheFormerSecond", 3, 0, {20, 30}, 20, 0},
                             SlideRemoveCase{"SecondOfThreeShowsTheFirst", 3, 1, {10, 30}, 10, 0},
                             SlideRemoveCase{"LastOfThreeShowsTheSecond", 3, 2, {10, 20}, 20, 1},
                             SlideRemoveCase{"TheOnlySlideSendsNothing", 1, 0, {}, 0, -1},
                             SlideRemoveCase{"NoLineSelectedIsIgnored", 3, -1, {10, 20, 30}, 0, -2},
                             SlideRemoveCase{"ARowPastTheListIsIgnored", 2, 2, {10, 20}, 0, -2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Records are made as slides come; one never made reads as an empty one,
// and a removal past the made ones leaves the made ones alone.
TEST(SlideStore, RecordsNeverMadeReadEmpty) {
    SlideStore store;
    const SlideStore& read = store;
    EXPECT_EQ(read.At(SlideStoreSize - 1).duration, 0);
    EXPECT_EQ(read.At(SlideStoreSize - 1).groupCount, 1);
    store.At(0).duration = 10;
    store.At(1).duration = 20;
    store.RemoveAt(5, 8);
    EXPECT_EQ(read.At(1).duration, 20);
    store.RemoveAt(0, 8);
    EXPECT_EQ(read.At(0).duration, 20);
    EXPECT_EQ(read.At(1).duration, 0);
}

TEST(SlideStore, RemoveAllEmptiesTheStoreAndPlaysTheGrid) {
    Show t;
    t.AddSingles();
    t.AddWholeWall();
    t.show.RemoveAll();
    EXPECT_EQ(t.s.SlideCount, 0);
    EXPECT_TRUE(t.show.Lines().empty());
    EXPECT_EQ(t.store.At(1).groupCount, 1) << "the records are cleared, not just forgotten";
    EXPECT_EQ(t.view.plays, 1);
}

TEST(SlideStore, SelectingShowsTheSlideWithoutSendingIt) {
    Show t;
    t.AddSingles();
    t.AddWholeWall();
    GridReset(t.s, 2, 2, InputDvi2);
    t.show.Select(1);
    EXPECT_EQ(t.s.MDragCount, 2);
    EXPECT_EQ(t.s.Displays[3].State, InputVideo);
    t.timers.RunToIdle();
    EXPECT_TRUE(t.Frames().empty());
}

TEST(SlideStore, ABadFileLeavesTheSlidesAsTheyWere) {
    Show t;
    t.AddSingles();
    t.AddWholeWall();
    const auto before = t.show.Lines();
    const Bytes saved = SaveSlideShow(t.show);

    // The same file cut short by one byte, and one for another wall size.
    Bytes cut(saved.begin(), saved.end() - 1);
    EXPECT_FALSE(LoadSlideShow(t.show, cut.data(), cut.size()));
    SessionState other = t.s;
    other.Xnum = 4;
    other.Ynum = 1;
    const Bytes wide = WriteSlideData(other, t.store, 2);
    EXPECT_FALSE(LoadSlideShow(t.show, wide.data(), wide.size()));
    EXPECT_EQ(t.ui.messages, (std::vector<int>{MsgSlideShowLoadError, MsgSlideShowLoadError}));
    EXPECT_EQ(t.show.Lines(), before);
    EXPECT_EQ(t.s.SlideCount, 2);
}

TEST(SlideStore, AGoodFileReplacesTheSlidesAndShowsTheLast) {
    Show t;
    t.AddWholeWall(30);
    t.AddSingles(40);
    const Bytes saved = SaveSlideShow(t.show);
    t.show.RemoveAll();
    t.AddSingles(50);
    GridReset(t.s, 2, 2, InputDvi2);
    t.view.lists.clear();

    ASSERT_TRUE(LoadSlideShow(t.show, saved.data(), saved.size()));
    EXPECT_EQ(t.show.Lines(),
              (std::vector<std::string>{" 001 :  02 x 02     30", " 002 :  02 x 02     40"}));
    EXPECT_EQ(t.view.lists, (std::vector<int>{1}));
    EXPECT_EQ(t.s.Displays[2].State, InputDvi1) << "the grid shows the last slide";
    EXPECT_EQ(t.store.At(0).units[4].LayoutFrame[5], 0x22);
    EXPECT_EQ(t.store.At(0).groupIds[1].last, 4);
}
