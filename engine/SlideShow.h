// The slide show without its dialog: the slide store, what a slide holds,
// taking a slide from the grid and showing it there again, and the player
// that hands each slide's layout to the command engine (the main window's
// timer 76) and locks the console while a show plays.
//
// How the dialog uses it:
//
//   SlideShow show(state, store, ownTimers, mainTimers, console, view);
//   Add(minutes, seconds)   "Add" with the two duration fields
//   Remove(row)             "Remove" with the selected row (-1: none)
//   RemoveAll()             "Remove All"; the grid's timer 1 too
//   Select(row)             the operator selected a row
//   Start(), Stop()         "Start", "Stop"
//   Close()                 the dialog is closing
//   OnTimer(id)             an expiry of one of the dialog's own timers
//   Replace(slides)         the slides a data file held (formats/SlideData.h)
//   Lines()                 what the list shows, one line per slide
//
// The store outlives the dialog; a newly opened dialog shows Lines().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "engine/SessionState.h"

namespace novu {

constexpr int SlideStoreSize = 100;
constexpr int MaxSlideDuration = 3600; // seconds
constexpr int SlidePlayerTimer = 10;   // the dialog's own timer
constexpr int SlidePlayerFirstMs = 50;
constexpr int SlideLayoutStartMs = 50;
constexpr int SlideShowEndPauseMs = 100;
// After the dialog closes, the main window's timer 96 unlocks the tool dialogs.
constexpr int SlideShowUnlockMs = 300;
// A slide whose predecessor's layout is still going out waits this long
// before it looks again.
constexpr int SlideWaitMs = 100;

struct SlideRecord {
    std::string label; // "  %02d x %02d " "  %4d": the list line without its number
    uint8_t groupCount = 1;
    uint16_t duration = 0;
    std::array<DisplayRecord, DisplayCount + 1> units{}; // by unit ID, 0 unused
    std::array<GroupRect, GroupTableSize> groupRects{};  // 0 unused
    std::array<GroupIdRecord, GroupTableSize> groupIds{};
};

// The 100 slide records. How many are in use is SessionState::SlideCount.
// A record is 13 kB: they are made as slides are added, not all at start.
class SlideStore {
  public:
    // An index beyond the records made so far makes the records up to it.
    SlideRecord& At(int index);
    // A record never made reads as an empty one.
    const SlideRecord& At(int index) const;
    // Every record empty again.
    void Clear();
    // Moves records index + 1 .. count - 1 down by one place; the one that
    // falls free is emptied.
    void RemoveAt(int index, int count);

  private:
    std::vector<SlideRecord> m_slides;
};

// "  %02d x %02d " with the wall's size, then "  %4d" with the duration.
std::string SlideLabel(int columns, int rows, int duration);
// " %03d :" with the slide's number (from 1), then its label.
std::string SlideLine(int index, const std::string& label);

// Slides in use, never more than the store holds.
int SlidesInUse(const SessionState& s);

// The slide's copy of the grid as it is now: units 1..Xnum*Ynum and groups
// 1..MDragCount-1.
void TakeSlide(const SessionState& s, SlideRecord& slide, uint16_t duration);
// The grid takes the slide: MDragCount, units 1..Xnum*Ynum, the group tables.
void PutSlide(SessionState& s, const SlideRecord& slide);

// What the slide show asks of its dialog.
class ISlideShowView {
  public:
    virtual ~ISlideShowView() = default;
    // Lines() changed: show them, with row selected (-1: none).
    virtual void ShowList(int selected) = 0;
    virtual void SelectRow(int row) = 0;
    virtual void ShowDuration(int minutes, int seconds) = 0;
    virtual bool RepeatChecked() = 0;
    // PLAY on the main window: grid reset from its X and Y edits, then 0xF0.
    virtual void Play() = 0;
};

class SlideShow {
  public:
    // ownTimers runs the player (timer 10); mainTimers is the main window's
    // host, where the engine runs the layout (76) and the end of command (95).
    // console is the main window: cursor, main controls, messages, the tool
    // dialogs' locks (the slide show's own included) and the grid's redraw.
    SlideShow(SessionState& state, SlideStore& store, ITimerHost& ownTimers, ITimerHost& mainTimers,
              IConsoleUi& console, ISlideShowView& view);

    void Add(int minutes, int seconds);
    void Remove(int row);
    void RemoveAll();
    void Select(int row);
    void Start();
    void Stop();
    void Close();
    void OnTimer(int id);

    // Replaces the slides with the ones a file held, once the whole file has
    // been read and checked; nullopt (a file that did not read) shows
    // "     SlideShow Data Load Error!" and the slides stay.
    bool Replace(std::optional<std::vector<SlideRecord>> slides);

    const SessionState& State() const { return m_s; }
    const SlideStore& Store() const { return m_store; }

    std::vector<std::string> Lines() const;
    bool Running() const { return m_s.SlideShowRunning == 1; }

  private:
    void ShowSlide(int index);
    // The engine's slide layout sequence for the units in Displays.
    void SendLayout();
    // SendLayout as a command of its own (after "Remove"): refused while
    // another command runs, busy while it runs.
    void SendLayoutCommand();
    void LockTools(bool lock);
    void EndShow(bool withMessage);

    SessionState& m_s;
    SlideStore& m_store;
    ITimerHost& m_timers;
    ITimerHost& m_mainTimers;
    IConsoleUi& m_console;
    ISlideShowView& m_view;
};

} // namespace novu
