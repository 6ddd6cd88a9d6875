// The protocol core of the main window: the command entries (ProtocolFunc,
// ProtocolFuncToDVI, the start-up query), the receive entries and send
// operations, and the timer-driven command engine. It owns nothing but
// references; the main window (or a test) wires it to its platform. What the
// operator is told about a command is kept by CommandTally, the diagnostic
// lines are EngineLog's; the engine tells both what happens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/CommandReport.h"
#include "engine/CommandTally.h"
#include "engine/EngineLog.h"
#include "engine/EngineTimers.h"
#include "engine/Log.h"
#include "engine/RunningCommand.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "protocol/ReceiveRing.h"

namespace novu {

// RefreshChain code for the open dialogs (sheet, picture, tracking).
uint8_t RefreshChainFor(const SessionState& s);

// True for the timers whose ticks send TxFrame (or the frames a sequence
// prepared): 10, 60..65, 68, 70, 76, 80..82.
bool IsSequenceTimer(int id);

// The engine keeps one rule: every command that sets a busy, quiet or
// sequence flag reaches exactly one end step, whatever dialogs open or close,
// whatever the wall answers and whatever the operator does meanwhile; and at
// most one sequence owns TxFrame at a time. Where the code keeps it:
//   - ProtocolFunc, ProtocolFuncToDVI, SendRaw and SendStartupQuery refuse
//     while a sequence timer is armed or a command runs with busy indication;
//     a refused call withdraws the quiet request its caller set for it. The
//     one exception: a converter command replaces a converter command that
//     still resends, whose sequence it stops first.
//   - A sequence tick that is not the running command's sends nothing.
//   - The cascade and the deferred refreshes wait while a command is in
//     progress. A refresh of a closed dialog, or one whose request cannot
//     start, moves the chain on as if its request had been answered.
//   - An end step that expires while a sequence runs belongs to no running
//     command and is dropped. A quiet end step still restores the console
//     when a command with busy indication is owed that and no deferred
//     picture refresh is coming to do it.
//   - A raw send ends like a direct send; a halt and AbandonCommand forget
//     the command they cut off.
class ProtocolEngine {
  public:
    ProtocolEngine(SessionState& state, ITimerHost& timers, ILink& serial, ILink& lan,
                   IConsoleUi& ui);
    // Where command events go (started, refused, ended, each unit's outcome);
    // null for none.
    void SetLog(ILog* log) { m_log.Set(log); }
    // Who hears how far a command has got, how it ended and what was
    // refused (the status line); null for nobody.
    void SetWatcher(ICommandWatcher* watcher) { m_tally.SetWatcher(watcher); }

    // The console's schedule unless told otherwise; a gap below the floor
    // is taken as the floor.
    void SetReadPacing(ReadPacing pacing);
    const ReadPacing& Pacing() const { return m_pacing; }

    // Command entries.
    void ProtocolFunc(uint8_t code);
    // How many display commands ProtocolFunc has started so far: a caller
    // that must know whether its command was taken (the power timer) compares
    // the count before and after its call.
    uint32_t StartedCommands() const { return m_startedCommands; }
    // How many command calls (display, converter, raw) were refused so far.
    unsigned Refusals() const { return m_refusals; }
    void ProtocolFuncToDVI(uint8_t code);
    void SendStartupQuery();

    // Receive entries. The serial entry drains at most one working buffer
    // (4096 bytes) from the ring; further bytes stay for the next call.
    int OnSerialData(ReceiveRing& ring);
    // The serial entry on an already drained batch (at most 4096 bytes are used).
    void OnSerialBatch(const uint8_t* batch, std::size_t count);
    // The LAN entry: the bytes of one receive (up to 1000); the first 255
    // land in LanRxBuffer, which is searched whole for the answer. All of
    // them are logged, a line per frame and per run of bytes between frames.
    void OnLanData(const uint8_t* received, std::size_t count);

    // Send operations. SendFrame takes the length modulo 256.
    void SendFrame(const uint8_t* bytes, std::size_t length);
    void SendRaw(const uint8_t* bytes, std::size_t length);
    // A whole frame the operator asked for by a key (Ctrl+A's automatic
    // tracking): sent as it stands, but refused like a command while there
    // is no link or a command runs, so that it never lands between another
    // command's frames and the operator hears why nothing went.
    void SendCommandFrame(const uint8_t* bytes, std::size_t length);

    // The main window's timer handler.
    void OnEngineTimer(int id);

    // The link is closed for good (the peer closed or reset it, or the
    // serial device hung up): a command still running ends now through the
    // end step instead of retrying every remaining unit into nothing.
    // A slide show that plays ends too. Nothing happens while no command
    // runs and no show plays.
    void OnLinkClosed();

    // The link is gone or the window stops its timers: forget the running
    // command and everything that would have followed it (refreshes, the end
    // step) and give the console back at once: not busy, normal cursor, main
    // controls enabled.
    void AbandonCommand();

    // The operator stops what runs: no further frame goes out, and the end
    // step runs now as it would have after the last unit (busy cleared,
    // cursor and controls back, dialogs unlocked). A slide show that plays
    // ends with it. False when nothing ran.
    bool Cancel();

    // Sends the grid as it stands to the wall: every unit its layout frame,
    // which carries its group's size and place and its input, through the
    // slide show's layout sequence, with busy indication. Refused like a
    // command while another one runs.
    void SendDesign();

    // The command whose end step has not run yet, if any.
    const std::optional<RunningCommand>& Running() const { return m_running; }
    // The sequence whose timer is armed, 0 when none. At most one sequence
    // owns TxFrame: while one is armed, commands and raw sends are refused
    // and the refreshes and the end step wait for it.
    int ArmedSequence() const;
    // A converter command still resends on one of the converter timers.
    bool ConverterCommandRuns() const;

  private:
    void Send(const uint8_t* bytes, std::size_t length, bool raw);
    void AcceptAnswer(const uint8_t* frame);
    void RunFollowUp();
    // The bytes as the data view shows them, while it is open.
    void LogTraffic(const uint8_t* bytes, std::size_t len, Rgb colour);

    void EndAfter(int ms);
    // The running command is a read paced by its answers.
    bool PacedRead() const;
    // A read's closing pause: the gap when it is paced by its answers, else nominalMs.
    int ReadEnd(int nominalMs) const;
    // The first tick of a sequence the running command just started.
    int FirstTick() const;
    // A paced read's answer has come: its sequence looks at it now, or, when
    // a further frame follows (the second converter channel), once the gap
    // has passed.
    void TickOnAnswer();
    void StartRunning(CommandOrigin origin, uint8_t code, int sequence);
    // A command call that starts nothing: counted, and a quiet request its
    // caller set for it withdrawn.
    void Refuse(RefusalReason reason = RefusalReason::Busy);
    // Refuses (and says so) while there is no link, a command runs or a
    // show plays; true when it did.
    bool RefuseUnlessFree();
    // Cancel and the link's loss: every timer of the command killed, then
    // its end step.
    void StopCommand(CommandEnd how);
    bool QuietHeld() const;
    bool CommandInProgress() const;
    // Whether a tick of sequence id may run (and take TxFrame).
    bool TakeTick(int id);
    // Transmissions per unit after the first one; never wraps for RtyNum 0.
    uint8_t RetriesAfterFirst() const;
    // Refreshes an open dialog; when it is closed, or the request its refresh
    // asked for could not start, the chain goes on as if that request had
    // been answered at once.
    void RunRefresh(ToolDialog dialog);
    void ContinueChain(int ms = ChainStepMs);
    // Re-arms id to look again later when a command is in progress.
    bool WaitForCommand(int id);
    void SendTx();
    void SendLayoutFrame(int id);
    // State of the selected unit, or 0xFF when CurrentPDPID names no unit.
    uint8_t SelectedState() const;

    // The step every sequence shares: a silent unit with retries left gets
    // one retry less, its frame again (send) and another look after period.
    // False when the tick has to move on instead.
    template <class SendFn> bool Resend(bool silent, int id, int period, SendFn send);
    void TickStepped(int id, int period);
    void TickSingle();
    void TickInput();
    void TickRequest();
    void TickLayout();
    void TickPattern();
    void TickFrameList();
    void TickSlideLayout();
    void TickConverterOne(int id);
    void TickConverterBoth();
    void TickCascade();
    void TickDeferredPicture();
    void TickDeferredRefresh(int id, ToolDialog dialog);
    void EndOfCommand(CommandEnd how = CommandEnd::Done);
    void UnlockTools();
    // Called as a tick begins: a unit that answered, or that has no retry
    // left, is done with, and the console UI, the log and the tally hear which.
    void ReportUnit(int unit, uint8_t command);

    SessionState& m_s;
    ITimerHost& m_timers;
    ILink& m_serial;
    ILink& m_lan;
    IConsoleUi& m_ui;
    uint32_t m_startedCommands = 0;
    ReadPacing m_pacing;

    std::optional<RunningCommand> m_running;
    // A frame has gone out since the running command started: before that,
    // an answer that comes in answers an earlier frame, not this command.
    bool m_sentSinceStart = false;
    uint32_t m_commandCount = 0;
    EngineLog m_log;
    unsigned m_refusals = 0;
    // The command the operator gave, until its result is reported.
    CommandTally m_tally{m_s};
    // A refresh the engine asked for runs: the command it starts is a
    // follow-up, and its refusal is no click of the operator's.
    bool m_inRefresh = false;
    bool m_sendingDesign = false;
    // A command with busy indication started and its end step has not yet
    // restored the cursor and the main controls.
    bool m_restoreOwed = false;
};

} // namespace novu
