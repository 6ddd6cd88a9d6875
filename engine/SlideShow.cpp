#include "engine/SlideShow.h"

#include <algorithm>
#include <cstdio>

#include "engine/MessageCatalog.h"
#include "engine/ProtocolEngine.h"

namespace novu {

SlideRecord& SlideStore::At(int index) {
    if (std::size_t(index) >= m_slides.size()) {
        m_slides.resize(std::size_t(index) + 1);
    }
    return m_slides[std::size_t(index)];
}

const SlideRecord& SlideStore::At(int index) const {
    static const SlideRecord Empty;
    return std::size_t(index) < m_slides.size() ? m_slides[std::size_t(index)] : Empty;
}

void SlideStore::Clear() {
    m_slides.clear();
    m_slides.shrink_to_fit();
}

void SlideStore::RemoveAt(int index, int count) {
    count = std::min(count, SlideStoreSize);
    if (index < 0 || index >= count) {
        return;
    }
    // Records past the ones made are empty already.
    const int made = std::min(count, int(m_slides.size()));
    if (index >= made) {
        return;
    }
    std::move(m_slides.begin() + index + 1, m_slides.begin() + made, m_slides.begin() + index);
    m_slides[std::size_t(made - 1)] = SlideRecord{};
}

std::string SlideLabel(int columns, int rows, int duration) {
    char size[24];
    char seconds[24];
    std::snprintf(size, sizeof size, "  %02d x %02d ", columns, rows);
    std::snprintf(seconds, sizeof seconds, "  %4d", duration);
    return std::string(size) + seconds;
}

std::string SlideLine(int index, const std::string& label) {
    char number[16];
    std::snprintf(number, sizeof number, " %03d :", index + 1);
    return number + label;
}

int SlidesInUse(const SessionState& s) {
    return std::min<int>(s.SlideCount, SlideStoreSize);
}

namespace {

int Units(const SessionState& s) {
    return std::clamp(s.UnitCount(), 0, DisplayCount);
}

int MaxSlidesAccepted(const SessionState& s) {
    return std::min<int>(s.MaxSlides, SlideStoreSize);
}

} // namespace

void TakeSlide(const SessionState& s, SlideRecord& slide, uint16_t duration) {
    slide = SlideRecord{};
    slide.label = SlideLabel(s.Xnum, s.Ynum, duration);
    slide.duration = duration;
    slide.groupCount = s.MDragCount;
    const int units = Units(s);
    std::copy_n(s.Displays.begin() + 1, units, slide.units.begin() + 1);
    const int groups = std::clamp(int(s.MDragCount) - 1, 0, GroupTableSize - 1);
    std::copy_n(s.GroupRects.begin() + 1, groups, slide.groupRects.begin() + 1);
    std::copy_n(s.GroupIds.begin() + 1, groups, slide.groupIds.begin() + 1);
}

void PutSlide(SessionState& s, const SlideRecord& slide) {
    s.MDragCount = slide.groupCount;
    std::copy_n(slide.units.begin() + 1, Units(s), s.Displays.begin() + 1);
    s.GroupRects = slide.groupRects;
    s.GroupIds = slide.groupIds;
}

SlideShow::SlideShow(SessionState& state, SlideStore& store, ITimerHost& ownTimers,
                     ITimerHost& mainTimers, IConsoleUi& console, ISlideShowView& view)
    : m_s(state), m_store(store), m_timers(ownTimers), m_mainTimers(mainTimers), m_console(console),
      m_view(view) {}

std::vector<std::string> SlideShow::Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < SlidesInUse(m_s); ++i) {
        lines.push_back(SlideLine(i, m_store.At(i).label));
    }
    return lines;
}

void SlideShow::Add(int minutes, int seconds) {
    SessionState& s = m_s;
    if (s.Connected != 1) {
        return;
    }
    // In full integers: a typed 1093 minutes must not wrap into a short slide.
    const long long duration = (long long)minutes * 60 + seconds;
    if (minutes < 0 || seconds < 0 || duration < s.MinSlideDelay || duration > MaxSlideDuration) {
        m_console.ShowMessage(MsgSlideDelayRange);
        s.SlideMinutes = 0;
        s.SlideSeconds = s.MinSlideDelay;
        m_view.ShowDuration(s.SlideMinutes, s.SlideSeconds);
        return;
    }
    s.SlideMinutes = uint16_t(minutes);
    s.SlideSeconds = uint16_t(seconds);
    const int count = SlidesInUse(s);
    if (count >= MaxSlidesAccepted(s)) {
        m_console.ShowMessage(MsgSlideCountRange);
        return;
    }
    TakeSlide(s, m_store.At(count), uint16_t(duration));
    s.SlideCount = uint8_t(count + 1);
    m_view.ShowList(count);
}

void SlideShow::Remove(int row) {
    SessionState& s = m_s;
    if (s.Connected != 1) {
        return;
    }
    const int count = SlidesInUse(s);
    if (row < 0 || row >= count) {
        return; // no line selected
    }
    if (count == 1) {
        s.SlideCount = 0;
        m_store.Clear();
        m_view.ShowList(-1);
        return;
    }
    m_store.RemoveAt(row, count);
    s.SlideCount = uint8_t(count - 1);
    const int shown = row > 0 ? row - 1 : 0;
    m_view.ShowList(shown);
    ShowSlide(shown);
    SendLayoutCommand();
}

void SlideShow::RemoveAll() {
    SessionState& s = m_s;
    if (s.Connected != 1) {
        return;
    }
    s.SlideCount = 0;
    m_store.Clear();
    m_view.ShowList(-1);
    m_view.Play();
}

void SlideShow::Select(int row) {
    if (row >= 0 && row < SlidesInUse(m_s)) {
        ShowSlide(row); // nothing is sent: the operator only looks at it
    }
}

void SlideShow::Start() {
    SessionState& s = m_s;
    if (s.Connected != 1 || s.SlideShowRunning == 1) {
        return;
    }
    if (SlidesInUse(s) == 0) {
        m_console.ShowMessage(MsgNoSlideInput);
        return;
    }
    // Like any command: while another one is on its way, Start is ignored,
    // so that the show does not take the engine's frame from under it.
    if (s.ProtocolBusy == 1 || s.SequenceActive == 1) {
        return;
    }
    s.MDragCount = 1;
    s.GroupRects.fill(GroupRect{});
    s.GroupIds.fill(GroupIdRecord{});
    s.Displays.fill(DisplayRecord{});
    s.PlaySize = uint8_t(SlidesInUse(s));
    s.PlayPos = 0;
    s.SlideShowRunning = 1;
    m_console.LockDialog(ToolDialog::SlideShow, true);
    m_timers.SetTimer(SlidePlayerTimer, SlidePlayerFirstMs);
}

void SlideShow::OnTimer(int id) {
    SessionState& s = m_s;
    if (id != SlidePlayerTimer) {
        return;
    }
    m_timers.KillTimer(SlidePlayerTimer);
    if (s.SlideShowRunning != 1) {
        return;
    }
    s.ProtocolBusy = 1;
    m_console.SetBusyCursor(true);
    m_console.EnableMainControls(false);
    LockTools(true);
    if (s.SequenceActive == 1) {
        // The last slide's layout is still going out (a large or silent
        // wall): this slide waits for it, so every slide reaches every unit.
        m_timers.SetTimer(SlidePlayerTimer, SlideWaitMs);
        return;
    }
    const int count = SlidesInUse(s);
    if (s.PlayPos >= count) {
        s.PlayPos = 0; // the store cannot shrink while a show plays; if it did, start over
    }
    const int index = s.PlayPos;
    ShowSlide(index);
    SendLayout();
    m_view.SelectRow(index);
    const int delay = m_store.At(index).duration;
    s.PlayPos = uint8_t(index + 1);
    if (s.PlayPos >= s.PlaySize) {
        if (m_view.RepeatChecked()) {
            s.PlaySize = uint8_t(count);
            s.PlayPos = 0;
        } else {
            // The last slide stays on the wall; the end of its layout gives
            // the console back (the engine's end of command). The message is
            // modal and runs the event loop for its 1.5 s, and a short layout
            // ends inside it: everything of the show's own is settled first,
            // so that nothing after the message undoes that end.
            s.SlideShowRunning = 0;
            s.PlaySize = 0;
            s.PlayPos = 0;
            m_console.LockDialog(ToolDialog::SlideShow, false);
            m_console.ShowMessage(MsgSlideShowStop);
            m_mainTimers.Pause(SlideShowEndPauseMs);
            return;
        }
    }
    m_timers.SetTimer(SlidePlayerTimer, delay * 1000);
}

void SlideShow::Stop() {
    if (m_s.Connected != 1 || SlidesInUse(m_s) == 0 || m_s.SlideShowRunning != 1) {
        return;
    }
    EndShow(true);
}

void SlideShow::Close() {
    m_timers.KillTimer(SlidePlayerTimer);
    if (m_s.SlideShowRunning == 1) {
        EndShow(false);
    }
    // The tool dialogs the show kept locked come back once it is gone.
    m_mainTimers.SetTimer(TimerId::UnlockTools, SlideShowUnlockMs);
}

void SlideShow::EndShow(bool withMessage) {
    SessionState& s = m_s;
    m_timers.KillTimer(SlidePlayerTimer);
    s.PlaySize = 0;
    s.PlayPos = 0;
    s.SlideShowRunning = 0;
    m_console.PushFields();
    // The console comes back through the engine's end of command: at once
    // when no layout is going out, else when the one that is has been sent.
    // Giving it back earlier would let a second command take the engine's
    // frame from the running layout. Decided before the message: its modal
    // loop may see that layout end, and a second end step would follow it.
    if (s.SequenceActive == 0) {
        m_mainTimers.SetTimer(TimerId::EndOfCommand, 0);
    }
    m_console.LockDialog(ToolDialog::SlideShow, false);
    if (withMessage) {
        m_console.ShowMessage(MsgSlideShowEnd);
    }
}

void SlideShow::ShowSlide(int index) {
    PutSlide(m_s, m_store.At(index));
    m_console.PushFields();
}

void SlideShow::SendLayout() {
    SessionState& s = m_s;
    s.RetryLeft = s.RtyNum;
    s.StepId = 1;
    s.StepDelay = s.DelayTime;
    s.TxLength = 8;
    s.AnswerReceived = 0;
    s.SequenceActive = 1;
    s.CommandActive = 1;
    for (int id = 1; id <= Units(s); ++id) {
        s.Displays[std::size_t(id)].LayoutFrame[4] = 0x01;
    }
    m_mainTimers.SetTimer(TimerId::SlideLayout, SlideLayoutStartMs);
}

void SlideShow::SendLayoutCommand() {
    SessionState& s = m_s;
    if (s.Connected != 1 || s.ProtocolBusy == 1 || s.SequenceActive == 1) {
        return;
    }
    s.ProtocolBusy = 1;
    m_console.SetBusyCursor(true);
    m_console.PushFields();
    m_console.EnableMainControls(false);
    SendLayout();
}

void SlideShow::LockTools(bool lock) {
    // The dialogs the end of command unlocks again, the slide show among them.
    const SessionState& s = m_s;
    const std::pair<ToolDialog, int32_t> dialogs[] = {
        {ToolDialog::DataView, s.DataViewOpen}, {ToolDialog::SlideShow, s.SlideShowOpen},
        {ToolDialog::Picture, s.PictureOpen},   {ToolDialog::Sheet, s.SheetOpen},
        {ToolDialog::Bic, s.BicOpen},           {ToolDialog::Tracking, s.TrackingOpen},
    };
    for (const auto& [dialog, open] : dialogs) {
        if (open == 1) {
            m_console.LockDialog(dialog, lock);
        }
    }
}

bool SlideShow::Replace(std::optional<std::vector<SlideRecord>> slides) {
    SessionState& s = m_s;
    if (!slides) {
        m_console.ShowMessage(MsgSlideShowLoadError);
        return false;
    }
    m_store.Clear();
    const int count = int(slides->size());
    for (int i = 0; i < count; ++i) {
        m_store.At(i) = std::move((*slides)[std::size_t(i)]);
    }
    s.SlideCount = uint8_t(count);
    m_view.ShowList(count - 1);
    Select(count - 1);
    return true;
}

} // namespace novu
