#include "engine/ProtocolEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/ConverterCommands.h"
#include "engine/DisplayCommands.h"
#include "engine/GridLayout.h"
#include "engine/TrafficLog.h"
#include "protocol/FrameCodec.h"

namespace novu {

namespace {

bool IsRead(CommandOrigin origin, uint8_t code) {
    if (origin == CommandOrigin::Display) {
        const DisplayCommand* c = FindDisplayCommand(code);
        return c != nullptr && c->read;
    }
    if (origin == CommandOrigin::Converter) {
        const ConverterCommand* c = FindConverterCommand(code);
        return c != nullptr && c->read;
    }
    return false;
}

// Everything of a command that can still be armed after its start.
constexpr int FollowingTimers[] = {TimerId::DeferredSheet, TimerId::DeferredPicture,
                                   TimerId::Cascade, TimerId::DeferredTracking,
                                   TimerId::EndOfCommand};

} // namespace

uint8_t RefreshChainFor(const SessionState& s) {
    const bool sheet = s.SheetOpen == 1;
    const bool picture = s.PictureOpen == 1;
    const bool tracking = s.TrackingOpen == 1;
    if (sheet && picture && tracking)
        return 9;
    if (picture && tracking)
        return 7;
    if (sheet && tracking)
        return 6;
    if (sheet && picture)
        return 5;
    if (tracking)
        return 4;
    if (picture)
        return 3;
    if (sheet)
        return 2;
    return 1;
}

bool IsSequenceTimer(int id) {
    return std::find(std::begin(SequenceTimers), std::end(SequenceTimers), id) !=
           std::end(SequenceTimers);
}

ProtocolEngine::ProtocolEngine(SessionState& state, ITimerHost& timers, ILink& serial, ILink& lan,
                               IConsoleUi& ui)
    : m_s(state), m_timers(timers), m_serial(serial), m_lan(lan), m_ui(ui) {}

void ProtocolEngine::SetReadPacing(ReadPacing pacing) {
    pacing.gapMs = std::max(pacing.gapMs, MinReadGapMs);
    m_pacing = pacing;
}

// ---------------------------------------------------------------------------
// Command entries

void ProtocolEngine::ProtocolFunc(uint8_t code) {
    SessionState& s = m_s;
    // A quiet command sets no busy flag, so a running sequence is checked on
    // its own: a second command would take over TxFrame and the counters of
    // the first one while its timer still runs.
    if (s.Connected == 0 || s.ProtocolBusy == 1 || ArmedSequence() != 0) {
        Refuse(s.Connected == 0 ? RefusalReason::NotConnected : RefusalReason::Busy);
        return;
    }
    const DisplayCommand* command = FindDisplayCommand(code);
    if (command == nullptr) {
        // Checked before anything changes: a stray code must not leave the
        // console busy with no timer to end the command.
        m_ui.ShowMessageBox("ProtocolFunc()");
        Refuse(RefusalReason::NotPossible);
        return;
    }
    if (command->shape == FrameShape::Bic && s.BicFrame[2] > MaxBicLen) {
        Refuse(RefusalReason::NotPossible);
        return; // a frame that cannot fit TxFrame is never sent
    }

    const int input = m_ui.CheckedInput();

    s.TxFrame.fill(0);
    s.TxFrame[0] = Stx;
    s.TxFrame[1] = code;
    s.TxFrame[3] = s.CurrentPDPID;
    s.RetryLeft = s.RtyNum;
    s.StepId = 1;
    s.StepDelay = s.DelayTime;
    s.AnswerReceived = 0;
    s.SequenceActive = 1;
    s.CommandActive = 1;

    if (code == Lcd::TrackingRead && SelectedState() != InputDvi2) {
        // Tracking can only be read from a unit on the PC input. Nothing is
        // sent, so nothing would end the command: end it here.
        s.SequenceActive = 0;
        s.CommandActive = 0;
        Refuse(RefusalReason::NotPossible);
        return;
    }

    ++m_startedCommands;
    if (s.QuietCommand == 0) {
        s.ProtocolBusy = 1;
        m_restoreOwed = true;
        m_ui.SetBusyCursor(true);
        m_ui.PushFields();
        m_ui.EnableMainControls(false);
    }

    const bool broadcast =
        s.CmndMode == ModeBroadcast && command->broadcast == BroadcastForm::Direct;
    const int sequence = SequenceOf(*command, s);
    StartRunning(CommandOrigin::Display, code, broadcast ? 0 : sequence);
    const DisplayFrame frame = BuildDisplayFrame(*command, s, broadcast, input);
    auto& tx = s.TxFrame;
    tx = frame.bytes;
    s.TxLength = frame.length;
    if (command->shape == FrameShape::Input) {
        s.InputCommand = tx[1];
    } else if (command->shape == FrameShape::List) {
        s.FrameListCount = 10;
        m_tally.SetCount(s.FrameListCount);
    }

    if (broadcast) {
        if (command->shape == FrameShape::Layout || command->shape == FrameShape::Input) {
            // The group frame goes out once; an empty one (already sent) is
            // not sent again and the command simply ends.
            const bool empty = std::all_of(s.GroupFrame.begin(), s.GroupFrame.end(),
                                           [](uint8_t b) { return b == 0; });
            if (!empty) {
                std::copy(s.GroupFrame.begin(), s.GroupFrame.end(), tx.begin());
                s.TxLength = 8;
                SendFrame(tx.data(), s.TxLength);
                s.GroupFrame.fill(0);
            }
        } else {
            SendFrame(tx.data(), s.TxLength);
        }
        EndAfter(command->endPauseMs);
    } else {
        m_timers.SetTimer(sequence, FirstTick());
    }

    std::fill_n(s.RxFrame.begin(), 255, uint8_t(0));
}

void ProtocolEngine::ProtocolFuncToDVI(uint8_t code) {
    SessionState& s = m_s;
    // Refused while a display command runs with busy indication, as the
    // display command set refuses it: the converter's end step would
    // otherwise be the only one left for both, and a quiet one at that. A
    // converter command that still resends is replaced instead: the
    // converter window asks for a read while an earlier one resends, maybe
    // on another channel; its sequence stops here, so that it does not send
    // the new frame beside its own.
    const int armed = ArmedSequence();
    const bool converterRuns = ConverterCommandRuns();
    if (s.Connected == 0 || s.ProtocolBusy == 1 || (armed != 0 && !converterRuns)) {
        Refuse(s.Connected == 0 ? RefusalReason::NotConnected : RefusalReason::Busy);
        return;
    }
    const ConverterCommand* command = FindConverterCommand(code);
    if (command == nullptr) {
        m_ui.ShowMessageBox("ProtocolFuncToDVI()");
        Refuse(RefusalReason::NotPossible);
        return;
    }
    if (code == Dvi::InputSelectDvd && converterRuns) {
        // Never sent: it must not take TxFrame from the command that resends.
        m_ui.ShowMessageBox(command->name);
        Refuse(RefusalReason::Busy);
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.StepDelay = s.DelayTime;
    s.AnswerReceived = 0;
    s.StepId = 1;
    s.CommandActive = 1;
    s.SequenceActive = 1;
    const ConverterFrame frame = BuildConverterFrame(*command, s);
    auto& tx = s.TxFrame;
    tx = frame.bytes;
    s.TxLength = frame.length;

    if (code == Dvi::InputSelectDvd) {
        m_ui.ShowMessageBox(command->name);
        // Nothing is sent and nothing would end the command.
        s.SequenceActive = 0;
        s.CommandActive = 0;
        Refuse(RefusalReason::NotPossible);
        return;
    }
    const int sequence = s.ConverterChannel == 2   ? TimerId::ConverterBoth
                         : s.ConverterChannel == 0 ? TimerId::ConverterCh0
                                                   : TimerId::ConverterCh1;
    if (sequence == TimerId::ConverterBoth) {
        tx[4] = 0;
    }
    m_timers.KillTimer(TimerId::ConverterCh1);
    m_timers.KillTimer(TimerId::ConverterCh0);
    m_timers.KillTimer(TimerId::ConverterBoth);
    StartRunning(CommandOrigin::Converter, code, sequence);
    m_timers.SetTimer(sequence, FirstTick());
    std::fill_n(s.RxFrame.begin(), 255, uint8_t(0));
}

void ProtocolEngine::SendStartupQuery() {
    // The query is a frame of its own: it never goes out between the frames
    // of a running command.
    if (m_s.Connected != 1 || m_s.ProtocolBusy == 1 || ArmedSequence() != 0) {
        return;
    }
    m_s.AnswerReceived = 0;
    const uint8_t frame[6] = {Stx, Lcd::StartupQuery, 0x02, m_s.CurrentPDPID, 0x01, Etx};
    SendFrame(frame, sizeof frame);
}

// ---------------------------------------------------------------------------
// Receive entries

int ProtocolEngine::OnSerialData(ReceiveRing& ring) {
    m_ui.PullFields();
    uint8_t batch[SerialBatchSize] = {};
    const std::size_t count = ring.Drain(batch, sizeof batch);
    OnSerialBatch(batch, count);
    return 1;
}

void ProtocolEngine::OnSerialBatch(const uint8_t* batch, std::size_t count) {
    count = std::min<std::size_t>(count, SerialBatchSize);
    if (count >= 7) {
        const std::ptrdiff_t pos = FindAnswerFrame(batch, count);
        if (pos != NoFrame) {
            AcceptAnswer(batch + pos);
        }
    }
    if (count > 0) {
        LogTraffic(batch, count, ColourReceived);
    }
}

void ProtocolEngine::OnLanData(const uint8_t* received, std::size_t count) {
    SessionState& s = m_s;
    if (s.Connected == 0) {
        return;
    }
    // Bytes past the 255th of one receive are dropped; the window is zero past
    // the received bytes, so stale bytes never form a frame.
    const std::size_t n = std::min<std::size_t>(count, LanWindowSize);
    s.LanRxBuffer.fill(0);
    if (received != nullptr && n > 0) {
        std::memcpy(s.LanRxBuffer.data(), received, n);
    }
    const FrameSearch found = FindAnswerFrameEx(s.LanRxBuffer.data(), LanWindowSize);
    if (found.pos != NoFrame) {
        AcceptAnswer(s.LanRxBuffer.data() + found.pos);
    }
    // Only the window above decides what answers a command, but the log gets
    // every byte of the read: when answers come faster than we read, one
    // read holds several, and they must all reach the log. One line per
    // frame in the order it came, and each run of bytes that forms no frame
    // (noise, or a frame cut off by the end of the read) as a line of its own.
    std::size_t from = 0;
    while (s.DataViewOpen == 1 && received != nullptr && from < count) {
        const FrameSearch next = FindAnswerFrameEx(received + from, count - from);
        const std::size_t skipped =
            next.pos == NoFrame ? count - from : static_cast<std::size_t>(next.pos);
        if (skipped > 0) {
            LogTraffic(received + from, skipped, ColourReceived);
        }
        if (next.pos == NoFrame) {
            break;
        }
        from += skipped;
        const std::size_t frameLen = std::size_t(received[from + 2]) + 5;
        LogTraffic(received + from, frameLen, ColourReceived);
        from += frameLen;
    }
    s.LanRxBuffer.fill(0);
    m_ui.PushFields();
}

void ProtocolEngine::AcceptAnswer(const uint8_t* frame) {
    SessionState& s = m_s;
    const std::size_t len = std::size_t(frame[2]) + 5; // FindAnswerFrame keeps LEN <= 251
    s.AnswerReceived = 1;
    std::memcpy(s.RxFrame.data(), frame, std::min<std::size_t>(len, RxFrameSize));
    RunFollowUp();
    if (PacedRead()) {
        TickOnAnswer();
    }
}

void ProtocolEngine::RunFollowUp() {
    SessionState& s = m_s;
    switch (s.RxFrame[1]) {
    case Lcd::AutoCalibration:
        s.QuietCommand = 1;
        m_timers.SetTimer(TimerId::DeferredPicture, CalibrationRefreshMs);
        break;
    case Lcd::FirmwareDefault:
    case Lcd::FactoryLoad:
    case Lcd::UserDataLoad:
    case Lcd::ColourTempNormal:
    case Lcd::ColourTempStudio:
        s.QuietCommand = 1;
        m_timers.SetTimer(TimerId::DeferredPicture, PictureRefreshMs);
        break;
    case Lcd::StartupQuery:
        // Only when the input command can start: the refresh flags must not
        // linger for some later layout or input sequence.
        if (s.RxFrame[2] >= 2 && s.RxFrame[4] == 1 && s.Connected == 1 && s.ProtocolBusy == 0 &&
            ArmedSequence() == 0) {
            s.LayoutRefresh = 1;
            s.RefreshChain = RefreshChainFor(s);
            ProtocolFunc(Lcd::Input);
        }
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Send operations

void ProtocolEngine::SendFrame(const uint8_t* bytes, std::size_t length) {
    Send(bytes, length % 256, false);
}

bool ProtocolEngine::RefuseUnlessFree() {
    const SessionState& s = m_s;
    if (s.Connected == 0) {
        Refuse(RefusalReason::NotConnected);
        return true;
    }
    if (s.ProtocolBusy == 1 || s.SlideShowRunning == 1 || CommandInProgress()) {
        Refuse(RefusalReason::Busy);
        return true;
    }
    return false;
}

void ProtocolEngine::SendCommandFrame(const uint8_t* bytes, std::size_t length) {
    if (!RefuseUnlessFree()) {
        SendFrame(bytes, length);
    }
}

void ProtocolEngine::SendRaw(const uint8_t* bytes, std::size_t length) {
    SessionState& s = m_s;
    // Raw bytes while a command runs would land between its frames and
    // their answer would count as its answer.
    if (s.ProtocolBusy == 1 || ArmedSequence() != 0) {
        return;
    }
    if (s.Connected == 0) {
        Send(bytes, length, true); // dropped and not logged
        return;
    }
    StartRunning(CommandOrigin::Raw, length > 1 ? bytes[1] : 0, 0);
    Send(bytes, length, true);
    // The send marks a command in progress; like a direct send it ends on
    // its own, so that nothing waits for SequenceActive for good.
    EndAfter(RawEndMs);
}

void ProtocolEngine::Send(const uint8_t* bytes, std::size_t length, bool raw) {
    SessionState& s = m_s;
    m_ui.PullFields();
    if (s.Connected == 0) {
        return;
    }
    if (raw) {
        s.SequenceActive = 1;
        s.CommandActive = 1;
    }
    s.AnswerReceived = 0;
    m_sentSinceStart = true;
    if (s.LanMode == 1) {
        m_lan.Write(bytes, length);
    } else {
        m_serial.Write(bytes, length);
        if (!raw) {
            m_timers.Pause(SerialSendPauseMs);
        }
    }
    LogTraffic(bytes, length, raw ? ColourRawSent : ColourSent);
}

void ProtocolEngine::LogTraffic(const uint8_t* bytes, std::size_t len, Rgb colour) {
    if (m_s.DataViewOpen == 0) {
        return;
    }
    m_ui.AppendTraffic(FormatTraffic(bytes, len, m_s.HexView == 1), colour);
}

// ---------------------------------------------------------------------------
// The engine

uint8_t ProtocolEngine::SelectedState() const {
    return m_s.IsUnit(m_s.CurrentPDPID) ? m_s.Displays[m_s.CurrentPDPID].State : 0xFF;
}

void ProtocolEngine::EndAfter(int ms) {
    m_timers.SetTimer(TimerId::EndOfCommand, ms);
}

bool ProtocolEngine::PacedRead() const {
    return m_pacing.onAnswer && m_running && m_running->read;
}

int ProtocolEngine::ReadEnd(int nominalMs) const {
    return PacedRead() ? m_pacing.gapMs : nominalMs;
}

int ProtocolEngine::FirstTick() const {
    // The command before this one left the line its closing pause, which is
    // at least the gap: a paced read has nothing to wait for.
    return PacedRead() ? 0 : FirstTickMs;
}

void ProtocolEngine::TickOnAnswer() {
    const int id = m_running->sequence;
    if (id == 0 || !m_timers.IsArmed(id)) {
        return; // no sequence waits for this answer
    }
    // Only the two-channel get sends again after an answer: the second
    // channel's frame keeps the gap.
    const bool frameFollows = id == TimerId::ConverterBoth && m_s.TxFrame[4] == 0;
    m_timers.SetTimer(id, frameFollows ? m_pacing.gapMs : 0);
}

int ProtocolEngine::ArmedSequence() const {
    for (int id : SequenceTimers) {
        if (m_timers.IsArmed(id)) {
            return id;
        }
    }
    return 0;
}

bool ProtocolEngine::ConverterCommandRuns() const {
    const int armed = ArmedSequence();
    return armed == TimerId::ConverterCh1 || armed == TimerId::ConverterCh0 ||
           armed == TimerId::ConverterBoth;
}

bool ProtocolEngine::CommandInProgress() const {
    return ArmedSequence() != 0 || m_timers.IsArmed(TimerId::EndOfCommand);
}

void ProtocolEngine::StartRunning(CommandOrigin origin, uint8_t code, int sequence) {
    m_running = RunningCommand{++m_commandCount,    origin, code, sequence, m_s.QuietCommand == 1,
                               IsRead(origin, code)};
    m_sentSinceStart = false;
    m_log.Command(*m_running, "started");
    m_tally.Begin(origin, code, sequence, m_inRefresh, m_sendingDesign);
}

bool ProtocolEngine::QuietHeld() const {
    // The flag is the engine's while an answer's follow-up waits to refresh
    // the picture control, and while a command that started quiet runs.
    return m_timers.IsArmed(TimerId::DeferredPicture) || (m_running && m_running->quiet);
}

void ProtocolEngine::Refuse(RefusalReason reason) {
    ++m_refusals;
    // A refresh the engine asks for on its own is no click of the operator's.
    if (!m_inRefresh) {
        m_tally.Refused(reason);
    }
    m_log.Refused();
    // Dialogs ask for a quiet command by setting QuietCommand just before the
    // call. Left behind, the request would turn the end of the running
    // command into a quiet one (and leave the console busy), or make the
    // next command run without busy indication.
    if (m_s.QuietCommand == 1 && !QuietHeld()) {
        m_s.QuietCommand = 0;
    }
}

bool ProtocolEngine::TakeTick(int id) {
    if (m_running && m_running->sequence == id) {
        return true;
    }
    if (ArmedSequence() != 0) {
        return false; // another sequence owns TxFrame
    }
    // A sequence armed from outside the command entries (the slide show
    // arms its layout sequence itself) becomes the running command.
    const CommandOrigin origin =
        id == TimerId::SlideLayout ? CommandOrigin::SlideLayout : CommandOrigin::Display;
    StartRunning(origin, m_s.TxFrame[1], id);
    return true;
}

uint8_t ProtocolEngine::RetriesAfterFirst() const {
    return m_s.RtyNum > 0 ? uint8_t(m_s.RtyNum - 1) : uint8_t(0);
}

bool ProtocolEngine::WaitForCommand(int id) {
    if (!CommandInProgress()) {
        return false;
    }
    m_timers.SetTimer(id, BusyLookAgainMs);
    return true;
}

void ProtocolEngine::ContinueChain(int ms) {
    if (m_s.RefreshChain > 1) {
        m_timers.SetTimer(TimerId::Cascade, ms);
    } else {
        EndAfter(ms);
    }
}

void ProtocolEngine::RunRefresh(ToolDialog dialog) {
    const SessionState& s = m_s;
    const bool open = (dialog == ToolDialog::Sheet && s.SheetOpen == 1) ||
                      (dialog == ToolDialog::Picture && s.PictureOpen == 1) ||
                      (dialog == ToolDialog::Tracking && s.TrackingOpen == 1);
    const unsigned refusalsBefore = m_refusals;
    if (open) {
        m_inRefresh = true;
        if (dialog == ToolDialog::Sheet) {
            m_ui.RefreshStatus();
        } else if (dialog == ToolDialog::Picture) {
            m_ui.RefreshPicture();
        } else {
            m_ui.RefreshTracking();
        }
        m_inRefresh = false;
    }
    // The request's own sequence ends the step or moves the chain on. A
    // refresh that asked for nothing is its dialog's affair.
    if (ArmedSequence() != 0 || (open && m_refusals == refusalsBefore)) {
        return;
    }
    ContinueChain();
}

void ProtocolEngine::SendTx() {
    SendFrame(m_s.TxFrame.data(), std::min<std::size_t>(m_s.TxLength, TxFrameSize));
}

void ProtocolEngine::SendLayoutFrame(int id) {
    SessionState& s = m_s;
    std::array<uint8_t, 8> frame = s.Displays[std::size_t(id)].LayoutFrame;
    frame[4] = 0x01; // a frame loaded from the store carries 00 here
    SendFrame(frame.data(), std::min<std::size_t>(s.TxLength, frame.size()));
}

void ProtocolEngine::OnEngineTimer(int id) {
    m_ui.PushFields();
    if (m_s.EngineHalt == 1) {
        for (int t = 0; t <= 100; ++t) {
            m_timers.KillTimer(t);
        }
        // The end step that comes when the halt is lifted ends whatever was
        // cut off here; a follow-up that marked it quiet is gone with its timer.
        m_s.QuietCommand = 0;
        m_running.reset();
        return;
    }
    if (IsSequenceTimer(id) && !TakeTick(id)) {
        m_timers.KillTimer(id);
        m_ui.PushFields();
        return;
    }
    switch (id) {
    case TimerId::Stepped:
    case TimerId::StepColourTemp:
        TickStepped(id, m_s.StepDelay);
        break;
    case TimerId::Power:
        TickStepped(id, PowerPeriodMs);
        break;
    case TimerId::Single:
        TickSingle();
        break;
    case TimerId::Input:
        TickInput();
        break;
    case TimerId::Request:
        TickRequest();
        break;
    case TimerId::Layout:
        TickLayout();
        break;
    case TimerId::Pattern:
        TickPattern();
        break;
    case TimerId::FrameListSeq:
        TickFrameList();
        break;
    case TimerId::SlideLayout:
        TickSlideLayout();
        break;
    case TimerId::ConverterCh1:
    case TimerId::ConverterCh0:
        TickConverterOne(id);
        break;
    case TimerId::ConverterBoth:
        TickConverterBoth();
        break;
    case TimerId::Cascade:
        TickCascade();
        break;
    case TimerId::DeferredSheet:
        TickDeferredRefresh(id, ToolDialog::Sheet);
        break;
    case TimerId::DeferredPicture:
        TickDeferredPicture();
        break;
    case TimerId::DeferredTracking:
        TickDeferredRefresh(id, ToolDialog::Tracking);
        break;
    case TimerId::EndOfCommand:
        m_timers.KillTimer(id);
        // An end armed for an earlier command, or by the data view, while a
        // sequence runs: that sequence arms its own end.
        if (ArmedSequence() == 0) {
            EndOfCommand();
        }
        break;
    case TimerId::UnlockTools:
        m_timers.KillTimer(id);
        // A command that runs meanwhile unlocks them at its own end; until
        // then its dialogs stay as it left them.
        if (!WaitForCommand(id)) {
            UnlockTools();
        }
        break;
    default:
        m_ui.OnWindowTimer(id);
        break;
    }
    m_tally.Progress();
    m_ui.PushFields();
}

template <class SendFn> bool ProtocolEngine::Resend(bool silent, int id, int period, SendFn send) {
    if (!silent || m_s.RetryLeft == 0) {
        return false;
    }
    m_s.RetryLeft--;
    send();
    m_timers.SetTimer(id, period);
    return true;
}

void ProtocolEngine::TickStepped(int id, int period) {
    SessionState& s = m_s;
    m_timers.KillTimer(id);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    const bool allUnits = s.CmndMode == ModeAllUnits;
    const int n = m_s.UnitsInUse();
    if (Resend(s.AnswerReceived == 0, id, period, [&] {
            if (allUnits) {
                s.TxFrame[3] = s.StepId;
            }
            SendTx();
        })) {
        return;
    }
    if (!allUnits) {
        EndAfter(UnitEndMs);
        return;
    }
    const bool answered = s.AnswerReceived == 1;
    if (s.StepId + 1 > n) {
        s.StepId++;
        EndAfter(UnitEndMs);
        return;
    }
    s.StepId++;
    s.TxFrame[3] = s.StepId;
    s.AnswerReceived = 0;
    if (answered) {
        s.RetryLeft = s.RtyNum;
        SendTx();
        if (s.RetryLeft > 0) {
            s.RetryLeft--; // a stored count of 0 must not wrap to 255 retries
        }
    } else {
        s.RetryLeft = RetriesAfterFirst();
        SendTx();
    }
    m_timers.SetTimer(id, period);
}

void ProtocolEngine::TickSingle() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Single);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    if (s.AnswerReceived == 0) {
        if (!Resend(true, TimerId::Single, s.StepDelay, [&] { SendTx(); })) {
            EndAfter(ReadEnd(UnitEndMs));
        }
        return;
    }
    switch (s.TxFrame[1]) {
    case Lcd::TrackingFrequency:
    case Lcd::TrackingPhase:
    case Lcd::TrackingLineStart:
    case Lcd::TrackingPixelStart:
    case Lcd::IpSerialWrite:
    case Lcd::ElapsedTimeReset:
        if (s.SheetOpen == 1) {
            s.CommandActive = 0;
            s.ProtocolBusy = 0;
            m_ui.SetBusyCursor(false);
            m_ui.PushFields();
            m_timers.SetTimer(TimerId::DeferredSheet, SheetRefreshMs);
        } else {
            // Without the sheet there is no refresh to finish the command:
            // run the end step so that nothing stays active or quiet.
            EndAfter(UnitEndMs);
        }
        break;
    default:
        EndAfter(ReadEnd(UnitEndMs));
        break;
    }
}

void ProtocolEngine::TickInput() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Input);
    ReportUnit(s.StepId, s.TxFrame[1]);
    const int n = m_s.UnitsInUse();
    if (Resend(s.AnswerReceived == 0, TimerId::Input, s.StepDelay, [&] {
            s.TxFrame[3] = s.StepId;
            SendTx();
        })) {
        return;
    }
    if (s.StepId + 1 <= n) {
        s.StepId++;
        s.RetryLeft = s.RtyNum;
        s.AnswerReceived = 0;
        s.TxFrame[3] = s.StepId;
        SendTx();
        if (s.RetryLeft > 0) {
            s.RetryLeft--;
        }
        m_timers.SetTimer(TimerId::Input, s.StepDelay);
        return;
    }
    s.StepId++;
    if (s.RefreshChain < 2) {
        EndAfter(SequenceEndMs);
    } else {
        m_timers.SetTimer(TimerId::Cascade, CascadeSettleMs);
    }
}

void ProtocolEngine::TickRequest() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Request);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    if (s.AnswerReceived == 0) {
        if (!Resend(true, TimerId::Request, RequestPeriodMs, [&] { SendTx(); })) {
            s.SequenceActive = 0;
            EndAfter(ReadEnd(SequenceEndMs));
        }
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.AnswerReceived = 0;
    s.SequenceActive = 0;
    ContinueChain(ReadEnd(ChainStepMs));
}

void ProtocolEngine::TickLayout() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Layout);
    const std::size_t index = std::size_t(s.StepId) - 1;
    const int unit = s.StepId >= 1 && index < s.GroupIdList.size() ? s.GroupIdList[index] : 0;
    if (unit == 0) {
        s.GroupIdList.fill(0);
        if (s.LayoutRefresh == 0) {
            EndAfter(SequenceEndMs);
            return;
        }
        if (s.TrackingOpen == 1) {
            m_ui.LockDialog(ToolDialog::Tracking, SelectedState() != InputDvi2);
        }
        s.RefreshChain = RefreshChainFor(s);
        m_ui.PushFields();
        if (s.RefreshChain > 1) {
            m_timers.SetTimer(TimerId::Cascade, CascadeSettleMs);
        } else {
            EndAfter(SequenceEndMs);
        }
        return;
    }
    ReportUnit(unit, LayoutCommand);
    const bool valid = unit <= m_s.UnitsInUse();
    if (Resend(s.AnswerReceived == 0 && valid, TimerId::Layout, s.StepDelay,
               [&] { SendLayoutFrame(unit); })) {
        return;
    }
    if (s.AnswerReceived == 0) {
        // Out of retries, or an ID that is not on the wall: next unit.
        s.RetryLeft = s.RtyNum;
        s.StepId++;
        m_timers.SetTimer(TimerId::Layout, s.StepDelay / 2);
    } else {
        s.AnswerReceived = 0;
        s.RetryLeft = s.RtyNum;
        s.StepId++;
        m_timers.SetTimer(TimerId::Layout, s.StepDelay);
    }
}

void ProtocolEngine::TickPattern() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Pattern);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    if (Resend(s.AnswerReceived == 0, TimerId::Pattern, s.StepDelay, [&] { SendTx(); })) {
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.AnswerReceived = 0;
    EndAfter(SequenceEndMs);
}

void ProtocolEngine::TickFrameList() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::FrameListSeq);
    auto sendEntry = [&] {
        const auto& entry = s.FrameList[std::size_t(s.StepId) - 1];
        SendFrame(entry.data(), std::min<std::size_t>(s.TxLength, entry.size()));
    };
    const int count = std::min<int>(s.FrameListCount, FrameListSize);
    const bool inList = s.StepId >= 1 && s.StepId <= count;
    if (inList) {
        const auto& entry = s.FrameList[std::size_t(s.StepId) - 1];
        ReportUnit(entry[3], entry[1]);
    }
    if (Resend(inList && s.AnswerReceived == 0, TimerId::FrameListSeq, s.StepDelay, sendEntry)) {
        return;
    }
    const bool answered = s.AnswerReceived == 1;
    const int next = s.StepId + 1;
    if (next >= 1 && next <= count) {
        s.StepId = uint8_t(next);
        s.AnswerReceived = 0;
        // Each entry gets RtyNum transmissions in all, this one included.
        s.RetryLeft = RetriesAfterFirst();
        sendEntry();
        m_timers.SetTimer(TimerId::FrameListSeq,
                          answered ? FrameListAnsweredPeriodMs : s.StepDelay);
        return;
    }
    s.StepId = uint8_t(next);
    s.FrameListCount = 0;
    for (auto& entry : s.FrameList) {
        entry.fill(0);
    }
    EndAfter(SequenceEndMs);
}

void ProtocolEngine::TickSlideLayout() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::SlideLayout);
    if (!m_sentSinceStart) {
        // The first tick: no layout frame has gone out, so an answer heard
        // since the start (a late one to the frame before) is no unit's, and
        // unit 1 is still sent its frame.
        s.AnswerReceived = 0;
    }
    ReportUnit(s.StepId, LayoutCommand);
    const bool answered = s.AnswerReceived == 1;
    s.AnswerReceived = 0;
    const int n = m_s.UnitsInUse();
    auto sendUnit = [&] {
        s.Displays[s.StepId].LayoutFrame[3] = s.StepId;
        SendLayoutFrame(s.StepId);
    };
    if (Resend(!answered && s.IsUnit(s.StepId), TimerId::SlideLayout, s.StepDelay, sendUnit)) {
        return;
    }
    s.RetryLeft = RetriesAfterFirst();
    if (s.StepId + 1 > n) {
        s.StepId++;
        s.SequenceActive = 0;
        EndAfter(SequenceEndMs);
        return;
    }
    s.StepId++;
    sendUnit();
    m_timers.SetTimer(TimerId::SlideLayout, s.StepDelay);
}

void ProtocolEngine::TickConverterOne(int id) {
    SessionState& s = m_s;
    m_timers.KillTimer(id);
    if (Resend(s.AnswerReceived == 0, id, s.StepDelay, [&] { SendTx(); })) {
        return;
    }
    m_tally.Unit(1, s.AnswerReceived == 1);
    s.SequenceActive = 0;
    EndAfter(ReadEnd(SequenceEndMs));
}

void ProtocolEngine::TickConverterBoth() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::ConverterBoth);
    const bool answered = s.AnswerReceived == 1;
    s.AnswerReceived = 0;
    if (Resend(!answered, TimerId::ConverterBoth, s.StepDelay, [&] { SendTx(); })) {
        return;
    }
    m_tally.Unit(s.TxFrame[4] + 1, answered);
    if (s.TxFrame[4] == 1) {
        s.RetryLeft = answered ? s.RtyNum : RetriesAfterFirst();
        s.TxFrame[4] = 0;
        s.SequenceActive = 0;
        EndAfter(ReadEnd(SequenceEndMs));
        return;
    }
    // The second channel gets RtyNum transmissions in all, this one
    // included, whether the first one answered or not.
    s.RetryLeft = RetriesAfterFirst();
    s.TxFrame[4] = 1;
    SendTx();
    m_timers.SetTimer(TimerId::ConverterBoth, s.StepDelay);
}

void ProtocolEngine::TickCascade() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Cascade);
    // A right click arms the cascade whatever runs; its refreshes wait until
    // the running command has ended, so that they neither clear its busy
    // state nor take over its TxFrame.
    if (WaitForCommand(TimerId::Cascade)) {
        return;
    }
    s.ProtocolBusy = 0;
    s.LayoutRefresh = 0;
    switch (s.RefreshChain) {
    case 2:
    case 5:
    case 6:
    case 9:
        s.RefreshChain -= 2;
        RunRefresh(ToolDialog::Sheet);
        break;
    case 3:
    case 7:
        s.RefreshChain -= 3;
        RunRefresh(ToolDialog::Picture);
        break;
    case 4:
        s.RefreshChain = 0;
        if (SelectedState() == InputDvi2) {
            m_timers.SetTimer(TimerId::DeferredTracking, TrackingRefreshMs);
        } else {
            EndAfter(SequenceEndMs);
        }
        break;
    default:
        s.RefreshChain = 1;
        EndAfter(SequenceEndMs);
        break;
    }
}

void ProtocolEngine::TickDeferredPicture() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::DeferredPicture);
    if (s.SequenceActive == 1 || CommandInProgress()) {
        m_timers.SetTimer(TimerId::DeferredPicture, BusyLookAgainMs);
        return;
    }
    // The answer's follow-up made the end step a quiet one and left the
    // restore to this refresh; with the picture control closed the end step
    // still has to come.
    s.QuietCommand = 0;
    if (s.PictureOpen == 1) {
        s.ProtocolBusy = 0;
    }
    RunRefresh(ToolDialog::Picture);
}

void ProtocolEngine::TickDeferredRefresh(int id, ToolDialog dialog) {
    m_timers.KillTimer(id);
    if (WaitForCommand(id)) {
        return;
    }
    // A dialog closed since the refresh was armed still gets its command an end.
    RunRefresh(dialog);
}

void ProtocolEngine::EndOfCommand(CommandEnd how) {
    SessionState& s = m_s;
    if (m_running) {
        m_log.Command(*m_running, "ended");
    }
    // Also for a command a halt forgot: its end is this one.
    m_tally.End(how);
    m_running.reset();
    s.SequenceActive = 0;
    if (s.SlideShowRunning == 1) {
        return;
    }
    if (s.QuietCommand == 1) {
        s.QuietCommand = 0;
        // A quiet end leaves the restore to a later step. When a command
        // with busy indication is still owed its restore and no deferred
        // picture refresh is coming to give it, the restore is this one's:
        // a quiet command that ran in the meantime took over the end step.
        if (!m_restoreOwed || m_timers.IsArmed(TimerId::DeferredPicture)) {
            return;
        }
    }
    m_restoreOwed = false;
    s.CommandActive = 0;
    s.ProtocolBusy = 0;
    m_ui.SetBusyCursor(false);
    m_ui.PushFields();
    m_ui.EnableMainControls(true);
    UnlockTools();
}

void ProtocolEngine::AbandonCommand() {
    SessionState& s = m_s;
    for (int id : SequenceTimers) {
        m_timers.KillTimer(id);
    }
    for (int id : FollowingTimers) {
        m_timers.KillTimer(id);
    }
    if (m_running) {
        m_log.Command(*m_running, "abandoned");
        m_tally.End(CommandEnd::Abandoned);
    }
    m_running.reset();
    m_restoreOwed = false;
    s.ProtocolBusy = 0;
    s.CommandActive = 0;
    s.SequenceActive = 0;
    s.QuietCommand = 0;
    m_ui.SetBusyCursor(false);
    m_ui.EnableMainControls(true);
}

void ProtocolEngine::UnlockTools() {
    const SessionState& s = m_s;
    if (s.DataViewOpen == 1)
        m_ui.LockDialog(ToolDialog::DataView, false);
    if (s.SlideShowOpen == 1)
        m_ui.LockDialog(ToolDialog::SlideShow, false);
    if (s.PictureOpen == 1)
        m_ui.LockDialog(ToolDialog::Picture, false);
    if (s.SheetOpen == 1)
        m_ui.LockDialog(ToolDialog::Sheet, false);
    if (s.BicOpen == 1)
        m_ui.LockDialog(ToolDialog::Bic, false);
    if (s.TrackingOpen == 1 && SelectedState() == InputDvi2) {
        m_ui.LockDialog(ToolDialog::Tracking, false);
    }
}

// ---------------------------------------------------------------------------
// Link loss and unit outcomes

void ProtocolEngine::OnLinkClosed() {
    const SessionState& s = m_s;
    if (s.SlideShowRunning == 0 && s.CommandActive == 0 && s.SequenceActive == 0 &&
        s.ProtocolBusy == 0) {
        return;
    }
    StopCommand(CommandEnd::LinkClosed);
}

bool ProtocolEngine::Cancel() {
    SessionState& s = m_s;
    if (s.SlideShowRunning == 0 && s.CommandActive == 0 && s.SequenceActive == 0 &&
        s.ProtocolBusy == 0 && !m_running && ArmedSequence() == 0) {
        return false;
    }
    m_log.Cancelled();
    // The unit addressed last may have answered before its sequence's next
    // tick took note: it counts.
    if (s.AnswerReceived == 1) {
        m_tally.Unit(m_tally.AddressedUnit(), true);
    }
    // What the cut-off command left for its own end (a group's unit list, the
    // frame list, a pending read-back) must not reach the next command.
    s.GroupIdList.fill(0);
    s.FrameListCount = 0;
    s.LayoutRefresh = 0;
    s.RefreshChain = 1;
    StopCommand(CommandEnd::Cancelled);
    return true;
}

void ProtocolEngine::SendDesign() {
    SessionState& s = m_s;
    if (RefuseUnlessFree()) {
        return;
    }
    if (m_s.UnitsInUse() == 0) {
        Refuse(RefusalReason::NotPossible);
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.StepId = 1;
    s.StepDelay = s.DelayTime;
    s.TxLength = 8;
    s.AnswerReceived = 0;
    s.SequenceActive = 1;
    s.CommandActive = 1;
    s.ProtocolBusy = 1;
    m_restoreOwed = true;
    m_ui.SetBusyCursor(true);
    m_ui.PushFields();
    m_ui.EnableMainControls(false);
    m_sendingDesign = true;
    StartRunning(CommandOrigin::SlideLayout, LayoutCommand, TimerId::SlideLayout);
    m_sendingDesign = false;
    m_timers.SetTimer(TimerId::SlideLayout, FirstTickMs);
}

void ProtocolEngine::StopCommand(CommandEnd how) {
    SessionState& s = m_s;
    // A slide show cannot go on without its link, and while it plays the
    // end step keeps the console locked: the show ends here, and its
    // player's next tick finds nothing to play.
    if (s.SlideShowRunning == 1) {
        s.SlideShowRunning = 0;
        s.PlaySize = 0;
        s.PlayPos = 0;
    }
    namespace T = TimerId;
    for (int id : {T::StepColourTemp, T::DeferredSheet, T::DeferredPicture, T::Request, T::Layout,
                   T::Single, T::Stepped, T::Input, T::Power, T::Pattern, T::FrameListSeq,
                   T::SlideLayout, T::ConverterCh1, T::ConverterCh0, T::ConverterBoth, T::Cascade,
                   T::DeferredTracking, T::EndOfCommand, T::UnlockTools}) {
        m_timers.KillTimer(id);
    }
    // A quiet flag left by an answer's follow-up would stop the end step
    // half-way, and the refresh that was to clear it went with its timer.
    s.QuietCommand = 0;
    EndOfCommand(how);
}

void ProtocolEngine::ReportUnit(int unit, uint8_t command) {
    const SessionState& s = m_s;
    // Address 0 is a broadcast, which nothing answers; an ID off the wall is no unit.
    if (!s.IsUnit(unit)) {
        return;
    }
    if (s.AnswerReceived == 1) {
        m_log.UnitAnswered(unit);
        m_tally.Unit(unit, true);
        m_ui.UnitAnswered(unit);
    } else if (s.RetryLeft == 0) {
        m_tally.Unit(unit, false);
        m_log.UnitSilent(unit, command);
        m_ui.UnitSilent(unit, command);
    }
}

} // namespace novu
