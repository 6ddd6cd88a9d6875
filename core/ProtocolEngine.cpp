#include "core/ProtocolEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/FrameCodec.h"
#include "core/GridLayout.h"
#include "core/SilentUnits.h"

namespace novu {

namespace {

// "command 3, display: Power On (0x40) started", for the engine's log.
std::string CommandLogLine(const RunningCommand& c, const char* what) {
    static constexpr const char* Origins[] = {"display", "converter", "raw", "slide layout"};
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", c.code);
    const std::string name = c.origin == CommandOrigin::Display ? CommandName(c.code) : code;
    return "command " + std::to_string(c.number) + ", " + Origins[int(c.origin)] +
           (c.quiet ? " (quiet)" : "") + ": " + name + " " + what;
}

enum class Kind {
    Unknown,
    Plain,    // 02 C 02 ID 01 03 / broadcast 02 C 01 00 03
    Byte,     // 02 C 03 ID 01 v 03 / broadcast 02 C 02 00 v 03
    Word,     // 02 C 04 ID 01 hi lo 03
    Layout,   // 0x50
    Input,    // 0xF0
    Bic,      // 0x6A
    IpSerial, // 0x76
    UserData, // 0x86
    List,     // 0xFF
};

struct CommandInfo {
    Kind kind = Kind::Unknown;
    uint8_t wireCode = 0; // the command byte on the wire
    int sequence = 0;     // timer of the addressed form
    bool broadcastDirect = false;
    int broadcastEndMs = 500;
};

// Low byte of a value for a one-byte command, or the two bytes of a 16-bit one.
uint16_t CommandValue(const SessionState& s, uint8_t code) {
    switch (code) {
    case 0x4C:
        return uint16_t(uint8_t(s.LcdTrackFrequency + 127));
    case 0x4D:
        return uint16_t(uint8_t(s.LcdTrackPhase + 127));
    case 0x4E:
        return uint16_t(uint8_t(s.LcdTrackLineStart + 127));
    case 0x4F:
        return uint16_t(uint8_t(s.LcdTrackPixelStart + 127));
    case 0x54:
        return 0;
    case 0x56:
        return 1;
    case 0x55:
        return s.FanCheckSelect == 1 ? 1 : 0;
    case 0x89:
        return s.LcdGamma;
    case 0x8A:
        return s.UserBrightness;
    case 0x8B:
        return s.UserContrast;
    case 0x8C:
        return s.UserSharpness;
    case 0xAC:
        return s.WbGainR;
    case 0xAD:
        return s.WbGainG;
    case 0xAE:
        return s.WbGainB;
    case 0xB0:
        return s.WbOffsetR;
    case 0xB1:
        return s.WbOffsetG;
    case 0xB2:
        return s.WbOffsetB;
    case 0xB5:
        return s.RgbGainR;
    case 0xB6:
        return s.RgbGainG;
    case 0xB7:
        return s.RgbGainB;
    case 0xB8:
        return s.RgbOffsetR;
    case 0xB9:
        return s.RgbOffsetG;
    case 0xBA:
        return s.RgbOffsetB;
    case 0xBE:
        return s.VideoBrightness;
    case 0xBF:
        return s.VideoContrast;
    case 0xC0:
        return s.VideoColor;
    case 0xDC:
        return s.UserDimming;
    default:
        return 0;
    }
}

CommandInfo Lookup(const SessionState& s, uint8_t code) {
    using namespace TimerId;
    const int patternSeq = s.BicMode == 1 ? Pattern : Stepped;
    switch (code) {
    case 0x40:
    case 0x41:
        return {Kind::Plain, code, Power, true};
    case 0x42:
    case 0x4A:
    case 0x62:
    case 0x63:
    case 0x64:
    case 0x65:
    case 0x73:
    case 0x74:
    case 0x80:
    case 0xE4:
    case 0xE5:
        return {Kind::Plain, code, Stepped, true};
    case 0x4B:
    case 0x75:
    case 0x81:
    case 0x82:
    case 0x83:
        return {Kind::Plain, code, Single, false};
    case 0x7B:
        return {Kind::Plain, code, Single, true};
    case 0x87:
    case 0x88:
        return {Kind::Plain, code, Request, false};
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
        return {Kind::Byte, code, Single, false};
    case 0x50:
        return {Kind::Layout, code, Layout, true};
    case 0x54:
    case 0x56:
        return {Kind::Byte, 0xD8, Stepped, true};
    case 0x55:
        return {Kind::Byte, 0xE8, Stepped, true};
    case 0x57:
    case 0x58:
    case 0x59:
    case 0x5A:
    case 0x5B:
        return {Kind::Plain, code, patternSeq, true};
    case 0x6A:
        return {Kind::Bic, code, s.BicMode == 1 ? Single : Stepped, false};
    case 0x76:
        return {Kind::IpSerial, code, Single, false};
    case 0x86:
        return {Kind::UserData, code, Single, false};
    case 0x89:
    case 0xDC:
        return {Kind::Byte, code, Stepped, true};
    case 0x8A:
    case 0x8B:
    case 0x8C:
        return {Kind::Byte, code, Stepped, true, 100};
    case 0xAC:
    case 0xAD:
    case 0xAE:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xBE:
    case 0xBF:
    case 0xC0:
        return {Kind::Byte, code, Single, false};
    case 0xB3:
    case 0xB4:
        return {Kind::Plain, code, StepColourTemp, true};
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xB8:
    case 0xB9:
    case 0xBA:
        return {Kind::Word, code, Single, false};
    case 0xF0:
        return {Kind::Input, code, Input, true};
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xFE:
        return {Kind::Plain, uint8_t(0x57 + (code - 0xFA)), Pattern, false};
    case 0xFF:
        return {Kind::List, code, FrameListSeq, false};
    default:
        return {};
    }
}

uint8_t ConverterValueByte(const SessionState& s, uint8_t code) {
    switch (code) {
    case 0x4C:
        return uint8_t(s.ConverterTrackFrequency + 127);
    case 0x4D:
        return uint8_t(s.ConverterTrackPhase + 127);
    case 0x4E:
        return uint8_t(s.ConverterTrackLineStart + 127);
    case 0x4F:
        return uint8_t(s.ConverterTrackPixelStart + 127);
    case 0x5D:
        return s.PipHPosition;
    case 0x5E:
        return s.PipVPosition;
    case 0x8F:
        return uint8_t(s.ConverterBrightness);
    case 0x90:
        return uint8_t(s.ConverterContrast);
    case 0x91:
        return uint8_t(s.ConverterSharpness);
    case 0x92:
        return uint8_t(s.ConverterColor);
    case 0x93:
        return uint8_t(s.ConverterTint);
    case 0xA2:
        return s.ConverterValue;
    default:
        return uint8_t(s.ConverterValue + 1); // index plus one
    }
}

// Largest LEN a BIC frame may announce: ETX at 3 + LEN must stay inside TxFrame.
constexpr int MaxBicLen = TxFrameSize - 4;

constexpr int SequenceTimers[] = {
    TimerId::StepColourTemp, TimerId::Request,     TimerId::Layout,       TimerId::Single,
    TimerId::Stepped,        TimerId::Input,       TimerId::Power,        TimerId::Pattern,
    TimerId::FrameListSeq,   TimerId::SlideLayout, TimerId::ConverterCh1, TimerId::ConverterCh0,
    TimerId::ConverterBoth,
};

// Everything of a command that can still be armed after its start.
constexpr int FollowingTimers[] = {TimerId::DeferredSheet, TimerId::DeferredPicture,
                                   TimerId::Cascade, TimerId::DeferredTracking,
                                   TimerId::EndOfCommand};

// How often a refresh or the cascade looks again while a command is in
// progress: the deferred picture refresh's own period.
constexpr int WaitMs = 200;
// A raw send has no sequence; its end comes as a direct send's does.
constexpr int RawEndMs = 500;
// The request sequence's pause before the next refresh or the end.
constexpr int ChainStepMs = 500;

} // namespace

std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView) {
    std::string text;
    text.reserve(hexView ? len * 6 : len);
    for (std::size_t i = 0; i < len; ++i) {
        if (hexView) {
            if (i != 0 && i % 8 == 0) {
                text += "\r\n";
            }
            char item[8];
            std::snprintf(item, sizeof item, "0x%02X ", data[i]);
            text += item;
        } else {
            text += char(data[i]);
        }
    }
    return text;
}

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

int ConverterFrameLength(uint8_t code) {
    switch (code) {
    case 0x42:
    case 0x43:
    case 0x4A:
    case 0x4B:
    case 0x5F:
    case 0x60:
    case 0x6B:
    case 0x6C:
    case 0x6E:
    case 0x6F:
    case 0x70:
    case 0x71:
    case 0x72:
    case 0x80:
    case 0x87:
    case 0x88:
    case 0x97:
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA7:
    case 0xA8:
    case 0xA9:
    case 0xAA:
    case 0xAB:
        return 6;
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
    case 0x50:
    case 0x5C:
    case 0x5D:
    case 0x5E:
    case 0x8F:
    case 0x90:
    case 0x91:
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0x98:
    case 0x99:
    case 0x9A:
    case 0xA0:
    case 0xA2:
        return 7;
    default:
        return 0;
    }
}

ProtocolEngine::ProtocolEngine(SessionState& state, ITimerHost& timers, ILink& serial, ILink& lan,
                               IConsoleUi& ui)
    : m_s(state), m_timers(timers), m_serial(serial), m_lan(lan), m_ui(ui) {}

// ---------------------------------------------------------------------------
// Command entries

void ProtocolEngine::ProtocolFunc(uint8_t code) {
    SessionState& s = m_s;
    // A quiet command sets no busy flag, so a running sequence is checked on
    // its own: a second command would take over TxFrame and the counters of
    // the first one while its timer still runs.
    if (s.Connected == 0 || s.ProtocolBusy == 1 || ArmedSequence() != 0) {
        Refuse();
        return;
    }
    const CommandInfo info = Lookup(s, code);
    if (info.kind == Kind::Unknown) {
        // Checked before anything changes: a stray code must not leave the
        // console busy with no timer to end the command.
        m_ui.ShowMessageBox("ProtocolFunc()");
        Refuse();
        return;
    }
    if (info.kind == Kind::Bic && s.BicFrame[2] > MaxBicLen) {
        Refuse();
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

    if (code == 0x4B && SelectedState() != InputDvi2) {
        // Tracking can only be read from a unit on the PC input. Nothing is
        // sent, so nothing would end the command: end it here.
        s.SequenceActive = 0;
        s.CommandActive = 0;
        Refuse();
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

    const bool broadcast = s.CmndMode == ModeBroadcast && info.broadcastDirect;
    StartRunning(CommandOrigin::Display, code, broadcast ? 0 : info.sequence);
    auto& tx = s.TxFrame;
    tx[1] = info.wireCode;

    switch (info.kind) {
    case Kind::Plain:
        if (broadcast) {
            tx[2] = 0x01;
            tx[3] = 0x00;
            tx[4] = Etx;
            s.TxLength = 5;
        } else {
            tx[2] = 0x02;
            tx[4] = 0x01;
            tx[5] = Etx;
            s.TxLength = 6;
        }
        break;
    case Kind::Byte: {
        const uint8_t v = uint8_t(CommandValue(s, code));
        if (broadcast) {
            tx[2] = 0x02;
            tx[3] = 0x00;
            tx[4] = v;
            tx[5] = Etx;
            s.TxLength = 6;
        } else {
            tx[2] = 0x03;
            tx[4] = 0x01;
            tx[5] = v;
            tx[6] = Etx;
            s.TxLength = 7;
        }
        break;
    }
    case Kind::Word: {
        const uint16_t v = CommandValue(s, code);
        tx[2] = 0x04;
        tx[4] = 0x01;
        tx[5] = uint8_t(v >> 8);
        tx[6] = uint8_t(v & 0xFF);
        tx[7] = Etx;
        s.TxLength = 8;
        break;
    }
    case Kind::Layout:
        s.TxLength = 8;
        break;
    case Kind::Input: {
        const uint8_t c = input == InputDvi1    ? CmdInputDvi1
                          : input == InputVideo ? CmdInputVideo
                                                : CmdInputDvi2;
        s.InputCommand = c;
        tx[1] = c;
        tx[2] = 0x04;
        tx[4] = 0x01;
        tx[5] = 0x11;
        tx[6] = 0x01;
        tx[7] = Etx;
        s.TxLength = 8;
        break;
    }
    case Kind::Bic: {
        const uint8_t len = s.BicFrame[2];
        std::copy(s.BicFrame.begin(), s.BicFrame.end(), tx.begin());
        tx[4] = 0x01;
        tx[3 + len] = Etx;
        s.TxLength = uint8_t(len + 4);
        break;
    }
    case Kind::IpSerial:
        tx[2] = 0x0A;
        tx[4] = 0x01;
        std::copy(s.IpSerial.begin(), s.IpSerial.end(), tx.begin() + 5);
        tx[13] = Etx;
        s.TxLength = 14;
        break;
    case Kind::UserData: {
        tx[2] = 0x1C;
        tx[4] = 0x01;
        int k = 5;
        auto one = [&](uint16_t v) { tx[std::size_t(k++)] = uint8_t(v & 0xFF); };
        auto two = [&](uint16_t v) {
            tx[std::size_t(k++)] = uint8_t(v >> 8);
            tx[std::size_t(k++)] = uint8_t(v & 0xFF);
        };
        one(s.UserBrightness);
        one(s.UserContrast);
        one(s.UserSharpness);
        one(s.WbGainR);
        one(s.WbGainG);
        one(s.WbGainB);
        one(s.WbOffsetR);
        one(s.WbOffsetG);
        one(s.WbOffsetB);
        two(s.RgbGainR);
        two(s.RgbGainG);
        two(s.RgbGainB);
        two(s.RgbOffsetR);
        two(s.RgbOffsetG);
        two(s.RgbOffsetB);
        one(s.VideoBrightness);
        one(s.VideoContrast);
        one(s.VideoColor);
        one(s.UserDimming);
        one(s.LcdGamma);
        tx[31] = Etx;
        s.TxLength = 32;
        break;
    }
    case Kind::List:
        s.TxLength = 13;
        s.FrameListCount = 10;
        break;
    case Kind::Unknown:
        break;
    }

    if (broadcast) {
        if (info.kind == Kind::Layout || info.kind == Kind::Input) {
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
        EndAfter(info.broadcastEndMs);
    } else {
        m_timers.SetTimer(info.sequence, 10);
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
    const bool converterRuns = armed == TimerId::ConverterCh1 || armed == TimerId::ConverterCh0 ||
                               armed == TimerId::ConverterBoth;
    if (s.Connected == 0 || s.ProtocolBusy == 1 || (armed != 0 && !converterRuns)) {
        Refuse();
        return;
    }
    const int length = ConverterFrameLength(code);
    if (length == 0) {
        m_ui.ShowMessageBox("ProtocolFuncToDVI()");
        Refuse();
        return;
    }
    if (code == 0xA9 && converterRuns) {
        // Never sent: it must not take TxFrame from the command that resends.
        m_ui.ShowMessageBox("mcDCInputSelectDVD");
        Refuse();
        return;
    }
    auto& tx = s.TxFrame;
    tx.fill(0);
    tx[0] = Stx;
    tx[1] = code;
    s.RetryLeft = s.RtyNum;
    s.StepDelay = s.DelayTime;
    s.AnswerReceived = 0;
    s.StepId = 1;
    s.CommandActive = 1;
    s.SequenceActive = 1;

    tx[2] = uint8_t(length - 4);
    tx[3] = uint8_t(s.ConverterId + 100);
    tx[4] = s.ConverterChannel;
    if (length == 7) {
        tx[5] = ConverterValueByte(s, code);
        tx[6] = Etx;
    } else {
        tx[5] = Etx;
    }
    s.TxLength = uint8_t(length);

    if (code == 0xA9) {
        m_ui.ShowMessageBox("mcDCInputSelectDVD");
        // Nothing is sent and nothing would end the command.
        s.SequenceActive = 0;
        s.CommandActive = 0;
        Refuse();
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
    m_timers.SetTimer(sequence, 10);
    std::fill_n(s.RxFrame.begin(), 255, uint8_t(0));
}

void ProtocolEngine::SendStartupQuery() {
    // The query is a frame of its own: it never goes out between the frames
    // of a running command.
    if (m_s.Connected != 1 || m_s.ProtocolBusy == 1 || ArmedSequence() != 0) {
        return;
    }
    m_s.AnswerReceived = 0;
    const uint8_t frame[6] = {Stx, 0xE3, 0x02, m_s.CurrentPDPID, 0x01, Etx};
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
        Log(batch, count, ColourReceived);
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
    // The log shows LEN + 5 bytes from the window's start, never past it.
    const std::size_t logLen = std::min<std::size_t>(std::size_t(found.lastLen) + 5, LanWindowSize);
    Log(s.LanRxBuffer.data(), logLen, ColourReceived);
    s.LanRxBuffer.fill(0);
    m_ui.PushFields();
}

void ProtocolEngine::AcceptAnswer(const uint8_t* frame) {
    SessionState& s = m_s;
    const std::size_t len = std::size_t(frame[2]) + 5; // FindAnswerFrame keeps LEN <= 251
    s.AnswerReceived = 1;
    std::memcpy(s.RxFrame.data(), frame, std::min<std::size_t>(len, RxFrameSize));
    RunFollowUp();
}

void ProtocolEngine::RunFollowUp() {
    SessionState& s = m_s;
    switch (s.RxFrame[1]) {
    case 0x80:
        s.QuietCommand = 1;
        m_timers.SetTimer(TimerId::DeferredPicture, 2200);
        break;
    case 0x81:
    case 0x83:
    case 0x86:
    case 0xB3:
    case 0xB4:
        s.QuietCommand = 1;
        m_timers.SetTimer(TimerId::DeferredPicture, 500);
        break;
    case 0xE3:
        // Only when the input command can start: the refresh flags must not
        // linger for some later layout or input sequence.
        if (s.RxFrame[2] >= 2 && s.RxFrame[4] == 1 && s.Connected == 1 && s.ProtocolBusy == 0 &&
            ArmedSequence() == 0) {
            s.LayoutRefresh = 1;
            s.RefreshChain = RefreshChainFor(s);
            ProtocolFunc(0xF0);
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
    if (s.LanMode == 1) {
        m_lan.Write(bytes, length);
    } else {
        m_serial.Write(bytes, length);
        if (!raw) {
            m_timers.Pause(20);
        }
    }
    Log(bytes, length, raw ? ColourRawSent : ColourSent);
}

void ProtocolEngine::Log(const uint8_t* bytes, std::size_t len, Rgb colour) {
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

int ProtocolEngine::UnitsInUse() const {
    return std::clamp(m_s.UnitCount(), 0, MaxUnits);
}

void ProtocolEngine::EndAfter(int ms) {
    m_timers.SetTimer(TimerId::EndOfCommand, ms);
}

int ProtocolEngine::ArmedSequence() const {
    for (int id : SequenceTimers) {
        if (m_timers.IsArmed(id)) {
            return id;
        }
    }
    return 0;
}

bool ProtocolEngine::CommandInProgress() const {
    return ArmedSequence() != 0 || m_timers.IsArmed(TimerId::EndOfCommand);
}

void ProtocolEngine::StartRunning(CommandOrigin origin, uint8_t code, int sequence) {
    m_running = RunningCommand{++m_commandCount, origin, code, sequence, m_s.QuietCommand == 1};
    LogLine(m_log, LogTopic::Engine, [&] { return CommandLogLine(*m_running, "started"); });
}

bool ProtocolEngine::QuietHeld() const {
    // The flag is the engine's while an answer's follow-up waits to refresh
    // the picture control, and while a command that started quiet runs.
    return m_timers.IsArmed(TimerId::DeferredPicture) || (m_running && m_running->quiet);
}

void ProtocolEngine::Refuse() {
    ++m_refusals;
    LogLine(m_log, LogTopic::Engine, [] { return std::string("command refused: another runs"); });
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
    m_timers.SetTimer(id, WaitMs);
    return true;
}

void ProtocolEngine::ContinueChain() {
    if (m_s.RefreshChain > 1) {
        m_timers.SetTimer(TimerId::Cascade, ChainStepMs);
    } else {
        EndAfter(ChainStepMs);
    }
}

void ProtocolEngine::RunRefresh(ToolDialog dialog) {
    const SessionState& s = m_s;
    const bool open = (dialog == ToolDialog::Sheet && s.SheetOpen == 1) ||
                      (dialog == ToolDialog::Picture && s.PictureOpen == 1) ||
                      (dialog == ToolDialog::Tracking && s.TrackingOpen == 1);
    const unsigned refusalsBefore = m_refusals;
    if (open) {
        if (dialog == ToolDialog::Sheet) {
            m_ui.RefreshStatus();
        } else if (dialog == ToolDialog::Picture) {
            m_ui.RefreshPicture();
        } else {
            m_ui.RefreshTracking();
        }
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
        TickStepped(id, 350);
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
        UnlockTools();
        break;
    default:
        m_ui.OnWindowTimer(id);
        break;
    }
    m_ui.PushFields();
}

void ProtocolEngine::TickStepped(int id, int period) {
    SessionState& s = m_s;
    m_timers.KillTimer(id);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    const bool allUnits = s.CmndMode == ModeAllUnits;
    const int n = UnitsInUse();
    if (s.AnswerReceived == 0 && s.RetryLeft > 0) {
        s.RetryLeft--;
        if (allUnits) {
            s.TxFrame[3] = s.StepId;
        }
        SendTx();
        m_timers.SetTimer(id, period);
        return;
    }
    if (!allUnits) {
        EndAfter(100);
        return;
    }
    const bool answered = s.AnswerReceived == 1;
    if (s.StepId + 1 > n) {
        s.StepId++;
        EndAfter(100);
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
        if (s.RetryLeft > 0) {
            s.RetryLeft--;
            SendTx();
            m_timers.SetTimer(TimerId::Single, s.StepDelay);
        } else {
            EndAfter(100);
        }
        return;
    }
    switch (s.TxFrame[1]) {
    case 0x4C:
    case 0x4D:
    case 0x4E:
    case 0x4F:
    case 0x76:
    case 0x7B:
        if (s.SheetOpen == 1) {
            s.CommandActive = 0;
            s.ProtocolBusy = 0;
            m_ui.SetBusyCursor(false);
            m_ui.PushFields();
            m_timers.SetTimer(TimerId::DeferredSheet, 700);
        } else {
            // Without the sheet there is no refresh to finish the command:
            // run the end step so that nothing stays active or quiet.
            EndAfter(100);
        }
        break;
    default:
        EndAfter(100);
        break;
    }
}

void ProtocolEngine::TickInput() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Input);
    ReportUnit(s.StepId, s.TxFrame[1]);
    const int n = UnitsInUse();
    if (s.AnswerReceived == 0 && s.RetryLeft > 0) {
        s.RetryLeft--;
        s.TxFrame[3] = s.StepId;
        SendTx();
        m_timers.SetTimer(TimerId::Input, s.StepDelay);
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
        EndAfter(500);
    } else {
        m_timers.SetTimer(TimerId::Cascade, 3000);
    }
}

void ProtocolEngine::TickRequest() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Request);
    ReportUnit(s.TxFrame[3], s.TxFrame[1]);
    if (s.AnswerReceived == 0) {
        if (s.RetryLeft > 0) {
            s.RetryLeft--;
            s.AnswerReceived = 0;
            SendTx();
            m_timers.SetTimer(TimerId::Request, 400);
        } else {
            s.SequenceActive = 0;
            EndAfter(500);
        }
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.AnswerReceived = 0;
    s.SequenceActive = 0;
    if (s.RefreshChain > 1) {
        m_timers.SetTimer(TimerId::Cascade, 500);
    } else {
        EndAfter(500);
    }
}

void ProtocolEngine::TickLayout() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::Layout);
    const std::size_t index = std::size_t(s.StepId) - 1;
    const int unit = s.StepId >= 1 && index < s.GroupIdList.size() ? s.GroupIdList[index] : 0;
    if (unit == 0) {
        s.GroupIdList.fill(0);
        if (s.LayoutRefresh == 0) {
            EndAfter(500);
            return;
        }
        if (s.TrackingOpen == 1) {
            m_ui.LockDialog(ToolDialog::Tracking, SelectedState() != InputDvi2);
        }
        s.RefreshChain = RefreshChainFor(s);
        m_ui.PushFields();
        if (s.RefreshChain > 1) {
            m_timers.SetTimer(TimerId::Cascade, 3000);
        } else {
            EndAfter(500);
        }
        return;
    }
    ReportUnit(unit, LayoutCommand);
    const bool valid = unit <= UnitsInUse();
    if (s.AnswerReceived == 0 && s.RetryLeft > 0 && valid) {
        s.RetryLeft--;
        SendLayoutFrame(unit);
        m_timers.SetTimer(TimerId::Layout, s.StepDelay);
    } else if (s.AnswerReceived == 0) {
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
    if (s.AnswerReceived == 0 && s.RetryLeft > 0) {
        s.RetryLeft--;
        s.AnswerReceived = 0;
        SendTx();
        m_timers.SetTimer(TimerId::Pattern, s.StepDelay);
        return;
    }
    s.RetryLeft = s.RtyNum;
    s.AnswerReceived = 0;
    EndAfter(500);
}

void ProtocolEngine::TickFrameList() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::FrameListSeq);
    auto sendEntry = [&] {
        const auto& entry = s.FrameList[std::size_t(s.StepId) - 1];
        SendFrame(entry.data(), std::min<std::size_t>(s.TxLength, entry.size()));
    };
    const int count = std::min<int>(s.FrameListCount, FrameListSize);
    if (s.StepId >= 1 && s.StepId <= count) {
        const auto& entry = s.FrameList[std::size_t(s.StepId) - 1];
        ReportUnit(entry[3], entry[1]);
    }
    if (s.StepId >= 1 && s.StepId <= count && s.AnswerReceived == 0 && s.RetryLeft > 0) {
        s.RetryLeft--;
        sendEntry();
        m_timers.SetTimer(TimerId::FrameListSeq, s.StepDelay);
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
        m_timers.SetTimer(TimerId::FrameListSeq, answered ? 200 : s.StepDelay);
        return;
    }
    s.StepId = uint8_t(next);
    s.FrameListCount = 0;
    for (auto& entry : s.FrameList) {
        entry.fill(0);
    }
    EndAfter(500);
}

void ProtocolEngine::TickSlideLayout() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::SlideLayout);
    ReportUnit(s.StepId, LayoutCommand);
    const bool answered = s.AnswerReceived == 1;
    s.AnswerReceived = 0;
    const int n = UnitsInUse();
    auto sendUnit = [&] {
        s.Displays[s.StepId].LayoutFrame[3] = s.StepId;
        SendLayoutFrame(s.StepId);
        m_timers.SetTimer(TimerId::SlideLayout, s.StepDelay);
    };
    if (!answered && s.RetryLeft > 0 && s.IsUnit(s.StepId)) {
        s.RetryLeft--;
        sendUnit();
        return;
    }
    s.RetryLeft = RetriesAfterFirst();
    if (s.StepId + 1 > n) {
        s.StepId++;
        s.SequenceActive = 0;
        EndAfter(500);
        return;
    }
    s.StepId++;
    sendUnit();
}

void ProtocolEngine::TickConverterOne(int id) {
    SessionState& s = m_s;
    m_timers.KillTimer(id);
    if (s.AnswerReceived == 0 && s.RetryLeft > 0) {
        s.RetryLeft--;
        SendTx();
        m_timers.SetTimer(id, s.StepDelay);
        return;
    }
    s.SequenceActive = 0;
    EndAfter(500);
}

void ProtocolEngine::TickConverterBoth() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::ConverterBoth);
    const bool answered = s.AnswerReceived == 1;
    s.AnswerReceived = 0;
    if (!answered && s.RetryLeft > 0) {
        s.RetryLeft--;
    } else {
        if (s.TxFrame[4] == 1) {
            s.RetryLeft = answered ? s.RtyNum : RetriesAfterFirst();
            s.TxFrame[4] = 0;
            s.SequenceActive = 0;
            EndAfter(500);
            return;
        }
        // The second channel gets RtyNum transmissions in all, this one
        // included, whether the first one answered or not.
        s.RetryLeft = RetriesAfterFirst();
        s.TxFrame[4] = 1;
    }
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
            m_timers.SetTimer(TimerId::DeferredTracking, 500);
        } else {
            EndAfter(500);
        }
        break;
    default:
        s.RefreshChain = 1;
        EndAfter(500);
        break;
    }
}

void ProtocolEngine::TickDeferredPicture() {
    SessionState& s = m_s;
    m_timers.KillTimer(TimerId::DeferredPicture);
    if (s.SequenceActive == 1 || CommandInProgress()) {
        m_timers.SetTimer(TimerId::DeferredPicture, WaitMs);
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

void ProtocolEngine::EndOfCommand() {
    SessionState& s = m_s;
    if (m_running) {
        LogLine(m_log, LogTopic::Engine, [&] { return CommandLogLine(*m_running, "ended"); });
    }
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
        LogLine(m_log, LogTopic::Engine, [&] { return CommandLogLine(*m_running, "abandoned"); });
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
    SessionState& s = m_s;
    // A slide show cannot go on without its link, and while it plays the
    // end step keeps the console locked: the show ends here, and its
    // player's next tick finds nothing to play.
    const bool showEnds = s.SlideShowRunning == 1;
    if (showEnds) {
        s.SlideShowRunning = 0;
        s.PlaySize = 0;
        s.PlayPos = 0;
    }
    if (!showEnds && s.CommandActive == 0 && s.SequenceActive == 0 && s.ProtocolBusy == 0) {
        return;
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
    EndOfCommand();
}

void ProtocolEngine::ReportUnit(int unit, uint8_t command) {
    const SessionState& s = m_s;
    // Address 0 is a broadcast, which nothing answers; an ID off the wall is no unit.
    if (!s.IsUnit(unit)) {
        return;
    }
    if (s.AnswerReceived == 1) {
        LogLine(m_log, LogTopic::Engine,
                [&] { return "unit " + std::to_string(unit) + " answered"; });
        m_ui.UnitAnswered(unit);
    } else if (s.RetryLeft == 0) {
        LogLine(m_log, LogTopic::Engine, [&] {
            return "unit " + std::to_string(unit) + " silent to " + CommandName(command);
        });
        m_ui.UnitSilent(unit, command);
    }
}

} // namespace novu
