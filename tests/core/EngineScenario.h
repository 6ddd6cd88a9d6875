// Random operator sessions against the command engine in virtual time.
//
// A session is a small wall, a link and a list of actions an operator (and
// the wall) might take: main-window commands in every mode, tool-dialog
// commands and quiet value changes, dialogs opening and closing, right
// clicks, raw sends and data-view settings, answers that come on time, late
// or never, the link dropping, closing and coming back, disconnects. The
// dialogs are played through the console UI port as the real ones behave
// (an open dialog's refresh asks for its request), so no widget is needed.
//
// While a session runs, every frame that leaves must belong to the running
// command: sent at its start or by a tick of its own sequence, with one of
// the command bytes that command sends, under busy indication when it is
// not quiet, and no more often than the retry count allows. Once nothing is
// armed any more the console must be idle: not busy, not quiet, no sequence
// active, no command running, normal cursor, main controls enabled.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "VirtualHost.h"
#include "engine/GridLayout.h"
#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "formats/ConfigStore.h"
#include "formats/MemoryStore.h"

namespace novu::test::scenario {

enum class Act {
    MainCommand, // a: 0x40 ON, 0x41 OFF, 0x42 INFO (main controls enabled only)
    Play,        // PLAY (main controls enabled only)
    SelectMode,  // a: command mode (main controls enabled only)
    Drag,        // a, b: units at the drag's corners
    SheetButton, // a: code of an LCD control sheet button
    QuietValue,  // a: code of a value row; QuietCommand set first
    Bic,         // a: code, b: BicMode
    Converter,   // a: code, b: channel, c: 1 quiet row
    Dialog,      // a: which (0 sheet, 1 picture, 2 tracking, 3 BIC, 4 data view, 5 converter)
    RightClick,  // a: unit
    RawSend,     // a: which frame
    RetryField,  // a: typed count (halts the engine for 500 ms)
    DelayField,  // a: typed delay
    Sliders,     // a: retry count, b: delay
    Answers,     // a: 0 on time, 1 late, 2 never, 3 mixed; b: delay in ms
    SilentUnit,  // a: unit whose silence toggles
    LinkDrop,    // a: ms during which nothing gets through
    LinkClosed,  // a: 0 the link is marked disconnected, the timers go on;
                 // 1 it is closed for good and the window ends the command
    LinkBack,    // and is open again
    Disconnect,  // the operator disconnects: window timers stopped
    Reconnect,   // a: 1 "Open Last Design" with b: stored RtyNum, c: stored DelayTime
    Cancel,      // the operator's Esc or Cancel button
};

struct Action {
    long waitMs = 0;
    Act act = Act::MainCommand;
    int a = 0, b = 0, c = 0;
};

struct Session {
    uint64_t seed = 0;
    int xnum = 1, ynum = 1;
    int lanMode = 1;
    int rtyNum = 3;
    int delayTime = 50;
    int input = InputDvi1;
    int openDialogs = 0; // bit n: dialog n (as Act::Dialog counts them) is open at the start
    std::vector<Action> actions;
};

inline const char* DialogName(int which) {
    static const char* const names[] = {"LCD control sheet", "picture control", "tracking",
                                        "BIC control",       "data view",       "DVI converter"};
    return which >= 0 && which < 6 ? names[which] : "?";
}

inline std::string Hex(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", v & 0xFF);
    return text;
}

// Raw frames the data view may send (ID is filled with unit a of the action).
inline Bytes RawFrame(int which, int unit) {
    const uint8_t id = uint8_t(unit);
    switch (which % 7) {
    case 0:
        return B({2, 0x42, 2, id, 1, 3});
    case 1:
        return B({2, 0x81, 2, id, 1, 3});
    case 2:
        return B({2, 0x80, 2, id, 1, 3});
    case 3:
        return B({2, 0xE3, 2, id, 1, 3});
    case 4:
        return B({2, 0xB3, 2, id, 1, 3});
    case 5:
        return B({0x55, 0x66});
    default:
        return Bytes{};
    }
}

inline std::string Describe(const Action& x) {
    std::ostringstream o;
    o << "+" << x.waitMs << " ms  ";
    switch (x.act) {
    case Act::MainCommand:
        o << "main window " << (x.a == 0x40 ? "ON" : x.a == 0x41 ? "OFF" : "INFO");
        break;
    case Act::Play:
        o << "main window PLAY";
        break;
    case Act::SelectMode:
        o << "command mode " << x.a;
        break;
    case Act::Drag:
        o << "drag from unit " << x.a << " to unit " << x.b;
        break;
    case Act::SheetButton:
        o << "sheet button " << Hex(x.a);
        break;
    case Act::QuietValue:
        o << "quiet value row " << Hex(x.a);
        break;
    case Act::Bic:
        o << "BIC " << Hex(x.a) << " BicMode " << x.b;
        break;
    case Act::Converter:
        o << "converter " << Hex(x.a) << " channel " << x.b << (x.c ? " quiet" : "");
        break;
    case Act::Dialog:
        o << "open/close " << DialogName(x.a);
        break;
    case Act::RightClick:
        o << "right click on unit " << x.a;
        break;
    case Act::RawSend: {
        o << "raw send";
        for (uint8_t byte : RawFrame(x.a, x.b))
            o << " " << Hex(byte);
        break;
    }
    case Act::RetryField:
        o << "retry count typed: " << x.a;
        break;
    case Act::DelayField:
        o << "delay typed: " << x.a;
        break;
    case Act::Sliders:
        o << "sliders to retry " << x.a << ", delay " << x.b;
        break;
    case Act::Answers:
        o << "wall answers "
          << (x.a == 0   ? "on time"
              : x.a == 1 ? "late"
              : x.a == 2 ? "never"
                         : "mixed")
          << " (" << x.b << " ms)";
        break;
    case Act::SilentUnit:
        o << "unit " << x.a << " silent/answering";
        break;
    case Act::LinkDrop:
        o << "link drops for " << x.a << " ms";
        break;
    case Act::LinkClosed:
        o << (x.a ? "link closed for good" : "link marked disconnected");
        break;
    case Act::LinkBack:
        o << "link back";
        break;
    case Act::Disconnect:
        o << "operator disconnects";
        break;
    case Act::Cancel:
        o << "operator cancels";
        break;
    case Act::Reconnect:
        o << "operator connects"
          << (x.a ? " with Open Last Design, stored RtyNum " + std::to_string(x.b) +
                        ", DelayTime " + std::to_string(x.c)
                  : "");
        break;
    }
    return o.str();
}

inline std::string Describe(const Session& session) {
    std::ostringstream o;
    o << "wall " << session.xnum << " x " << session.ynum << ", "
      << (session.lanMode ? "LAN" : "serial") << ", RtyNum " << session.rtyNum << ", DelayTime "
      << session.delayTime << ", input " << session.input << ", open at the start:";
    for (int which = 0; which < 6; ++which) {
        if (session.openDialogs & (1 << which))
            o << " " << DialogName(which);
    }
    o << "\n";
    for (const Action& x : session.actions)
        o << "  " << Describe(x) << "\n";
    return o.str();
}

// ---------------------------------------------------------------------------
// Generating sessions

class Dice {
  public:
    explicit Dice(uint64_t seed) : m_gen(seed) {}
    // 0 .. n-1, the same on every standard library.
    int Below(int n) { return int(m_gen() % uint64_t(n)); }
    template <typename T> T Pick(std::initializer_list<T> items) {
        return *(items.begin() + Below(int(items.size())));
    }

  private:
    std::mt19937_64 m_gen;
};

inline Session MakeSession(uint64_t seed) {
    Dice d(seed);
    Session s;
    s.seed = seed;
    s.xnum = 1 + d.Below(3);
    s.ynum = 1 + d.Below(2);
    s.lanMode = d.Below(4) == 0 ? 0 : 1;
    s.rtyNum = d.Pick({1, 2, 3, 4});
    s.delayTime = d.Pick({40, 50, 100});
    s.input = d.Below(3);
    s.openDialogs = d.Below(64);
    const int units = s.xnum * s.ynum;
    const int count = 4 + d.Below(30);
    for (int i = 0; i < count; ++i) {
        Action x;
        x.waitMs = d.Pick({0L, 5L, 30L, 60L, 120L, 300L, 700L, 1500L, 3500L});
        const int kind = d.Below(106);
        auto unit = [&] { return 1 + d.Below(units); };
        if (kind < 10) {
            x.act = Act::MainCommand;
            x.a = d.Pick({0x40, 0x41, 0x42});
        } else if (kind < 14) {
            x.act = Act::Play;
        } else if (kind < 18) {
            x.act = Act::SelectMode;
            x.a = d.Below(3);
        } else if (kind < 21) {
            x.act = Act::Drag;
            x.a = unit();
            x.b = unit();
        } else if (kind < 30) {
            x.act = Act::SheetButton;
            x.a = d.Pick({0x4A, 0x54, 0x55, 0x56, 0x57, 0x5B, 0x62, 0x63, 0x64,
                          0x65, 0x73, 0x74, 0x75, 0x76, 0x7B, 0x80, 0x81, 0x82,
                          0x83, 0x86, 0x87, 0xB3, 0xB4, 0xE4, 0xE5});
        } else if (kind < 37) {
            x.act = Act::QuietValue;
            x.a = d.Pick({0x4C, 0x4D, 0x4E, 0x4F, 0x89, 0x8A, 0x8B, 0x8C, 0xAC, 0xB2, 0xB5, 0xBA,
                          0xBE, 0xC0, 0xDC});
        } else if (kind < 40) {
            x.act = Act::Bic;
            x.a = d.Pick({0x6A, 0xFA, 0xFB, 0xFE, 0xFF, 0x57});
            x.b = d.Below(2);
        } else if (kind < 43) {
            x.act = Act::Converter;
            x.a = d.Pick({0x42, 0x6E, 0x87, 0x88, 0x4C, 0x8F, 0xA2, 0xA9});
            x.b = d.Below(3);
            x.c = d.Below(2);
        } else if (kind < 56) {
            x.act = Act::Dialog;
            x.a = d.Below(6);
        } else if (kind < 64) {
            x.act = Act::RightClick;
            x.a = unit();
        } else if (kind < 69) {
            x.act = Act::RawSend;
            x.a = d.Below(7);
            x.b = unit();
        } else if (kind < 71) {
            x.act = Act::RetryField;
            x.a = d.Pick({0, 1, 2, 3, 101});
        } else if (kind < 72) {
            x.act = Act::DelayField;
            x.a = d.Pick({30, 40, 60});
        } else if (kind < 73) {
            x.act = Act::Sliders;
            x.a = 1 + d.Below(4);
            x.b = d.Pick({50, 60, 200});
        } else if (kind < 83) {
            x.act = Act::Answers;
            x.a = d.Below(4);
            x.b = x.a == 1 ? d.Pick({60, 130, 450, 900}) : d.Pick({2, 5, 20, 35});
        } else if (kind < 87) {
            x.act = Act::SilentUnit;
            x.a = unit();
        } else if (kind < 90) {
            x.act = Act::LinkDrop;
            x.a = d.Pick({100, 400, 2000});
        } else if (kind < 93) {
            x.act = d.Below(2) ? Act::LinkClosed : Act::LinkBack;
            x.a = d.Below(2);
        } else if (kind < 96) {
            x.act = Act::Disconnect;
        } else if (kind >= 100) {
            x.act = Act::Cancel;
        } else {
            x.act = Act::Reconnect;
            x.a = d.Below(2);
            x.b = d.Pick({0, 1, 4, 101, 300});
            x.c = d.Pick({0, 39, 40, 60, 1001});
        }
        s.actions.push_back(x);
    }
    return s;
}

// ---------------------------------------------------------------------------
// Running one session

// The wire code bytes a command of ProtocolFunc may put on the wire.
inline std::set<int> DisplayWireCodes(int code) {
    switch (code) {
    case 0x54:
    case 0x56:
        return {0xD8};
    case 0x55:
        return {0xE8};
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFD:
    case 0xFE:
        return {0x57 + (code - 0xFA)};
    case 0x50:
    case 0xF0:
        return {CmdInputDvi1, CmdInputDvi2, CmdInputVideo};
    case 0xFF:
        return {0x6A};
    default:
        return {code};
    }
}

class SessionRun : public IConsoleUi {
  public:
    explicit SessionRun(const Session& session) : m_session(session) {
        timers.SetHandler([this](int id) {
            m_tick = id;
            Trace("tick " + std::to_string(id));
            engine.OnEngineTimer(id);
            // As the main window does after every tick while the link is gone.
            if (m_closedForGood)
                engine.OnLinkClosed();
            m_tick = -1;
        });
        serial.onWrite = [this](const Bytes& b) { OnWrite(b); };
        lan.onWrite = [this](const Bytes& b) { OnWrite(b); };
        s.Connected = 1;
        s.LanMode = session.lanMode;
        s.RtyNum = uint8_t(session.rtyNum);
        s.DelayTime = uint16_t(session.delayTime);
        s.GridRect = Rect{0, 0, 120, 60};
        GridReset(s, session.xnum, session.ynum, session.input);
        m_maxRtyNum = std::max(1, session.rtyNum);
        int32_t* open[] = {&s.SheetOpen, &s.PictureOpen,  &s.TrackingOpen,
                           &s.BicOpen,   &s.DataViewOpen, &s.DvicOpen};
        for (int which = 0; which < 6; ++which)
            *open[which] = (session.openDialogs >> which) & 1;
    }

    // Empty when the session kept every rule, else what broke first.
    std::optional<std::string> Play() {
        for (const Action& x : m_session.actions) {
            timers.Advance(x.waitMs);
            if (m_failure)
                return m_failure;
            Trace(Describe(x));
            Do(x);
            if (m_failure)
                return m_failure;
        }
        timers.RunToIdle(20L * 60 * 1000);
        if (m_failure)
            return m_failure;
        return CheckIdle();
    }

    // IConsoleUi, as the main window and the tool dialogs answer it.
    void SetBusyCursor(bool busy) override { m_busyCursor = busy; }
    void PushFields() override {}
    void PullFields() override {}
    void EnableMainControls(bool enable) override { m_mainEnabled = enable; }
    int CheckedInput() override { return m_session.input; }
    void ShowMessageBox(const std::string&) override {}
    void ShowMessage(int) override {}
    void RefreshStatus() override {
        if (s.SheetOpen == 1)
            engine.ProtocolFunc(0x87);
    }
    void RefreshPicture() override {
        if (s.PictureOpen == 1)
            engine.ProtocolFunc(0x88);
    }
    void RefreshTracking() override {
        if (s.TrackingOpen == 1)
            engine.ProtocolFunc(0x4B);
    }
    void LockDialog(ToolDialog, bool) override {}
    void AppendTraffic(const std::string&, Rgb) override {}
    void OnWindowTimer(int) override {}
    void UnitSilent(int, uint8_t) override {}
    void UnitAnswered(int) override {}

    // What happened, one line per action, tick and frame (kept when asked for).
    void KeepTrace() { m_keepTrace = true; }
    const std::vector<std::string>& TraceLines() const { return m_trace; }

    // Frames that left and commands they belonged to, for the batch's figures.
    long FramesSent() const { return long(lan.sent.size() + serial.sent.size()); }
    std::size_t CommandsWithFrames() const { return m_framesOf.size(); }

    SessionState s;
    VirtualTimerHost timers;
    RecordingLink serial{timers};
    RecordingLink lan{timers};
    ProtocolEngine engine{s, timers, serial, lan, *this};

  private:
    void Trace(const std::string& line) {
        if (m_keepTrace) {
            std::ostringstream o;
            o << timers.Now() << " ms: " << line << "  [busy " << s.ProtocolBusy << " quiet "
              << s.QuietCommand << " seq " << s.SequenceActive << " controls "
              << (m_mainEnabled ? "on" : "off") << "]";
            m_trace.push_back(o.str());
        }
    }

    void Fail(const std::string& what) {
        if (!m_failure) {
            std::ostringstream o;
            o << "at " << timers.Now() << " ms: " << what;
            m_failure = o.str();
        }
    }

    int Units() const { return s.UnitCount(); }

    int CentreX(int id) const {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        return (d.CellLeft + d.CellRight) / 2;
    }
    int CentreY(int id) const {
        const DisplayRecord& d = s.Displays[std::size_t(id)];
        return (d.CellTop + d.CellBottom) / 2;
    }

    // Transmissions a command may make at most: the retry count for each
    // unit, entry or channel it can address.
    int Bound(const RunningCommand& r) const {
        if (r.sequence == 0)
            return 1;
        switch (r.sequence) {
        case TimerId::Single:
        case TimerId::Request:
        case TimerId::Pattern:
        case TimerId::ConverterCh0:
        case TimerId::ConverterCh1:
            return m_maxRtyNum;
        case TimerId::ConverterBoth:
            return 2 * m_maxRtyNum;
        case TimerId::FrameListSeq:
            return 10 * m_maxRtyNum;
        default:
            return Units() * m_maxRtyNum;
        }
    }

    void OnWrite(const Bytes& frame) {
        CheckFrame(frame);
        if (timers.Now() < m_dropUntil || m_closedForGood)
            return; // the link took the bytes, but nothing reaches the wall
        AnswerLater(frame);
    }

    void CheckFrame(const Bytes& frame) {
        std::ostringstream what;
        what << "frame";
        for (std::size_t i = 0; i < frame.size() && i < 8; ++i)
            what << " " << Hex(frame[i]);
        what << " sent "
             << (m_tick > 0 ? "on tick of timer " + std::to_string(m_tick) : "directly");
        Trace(what.str());
        if (m_inStartupQuery) {
            if (frame.size() < 2 || frame[1] != 0xE3)
                Fail(what.str() + " from the start-up query");
            return;
        }
        const auto& r = engine.Running();
        if (!r) {
            Fail(what.str() + " while no command runs");
            return;
        }
        what << " while command #" << r->number << " (" << Hex(r->code) << ", sequence "
             << r->sequence << ") runs";
        const int expectedSequence = IsSequenceTimer(m_tick) ? m_tick : 0;
        if (r->sequence != expectedSequence) {
            Fail(what.str() + ": not sent by that command's own sequence");
            return;
        }
        bool codeFits = true;
        switch (r->origin) {
        case CommandOrigin::Display:
            codeFits = frame.size() > 1 && DisplayWireCodes(r->code).count(frame[1]) != 0;
            break;
        case CommandOrigin::Converter:
            codeFits = frame.size() > 1 && frame[1] == r->code;
            break;
        case CommandOrigin::Raw:
            codeFits = frame == m_lastRaw;
            break;
        case CommandOrigin::SlideLayout:
            codeFits = false; // no slide show plays here
            break;
        }
        if (!codeFits) {
            Fail(what.str() + ": not one of that command's frames");
            return;
        }
        if (r->origin == CommandOrigin::Display && !r->quiet &&
            (s.ProtocolBusy != 1 || m_mainEnabled || !m_busyCursor)) {
            Fail(what.str() + ": left without busy indication");
            return;
        }
        if (++m_framesOf[r->number] > Bound(*r)) {
            Fail(what.str() + ": more transmissions than the retry count allows");
        }
    }

    bool Answers(int unit) const {
        if (m_silentUnits.count(unit))
            return false;
        return m_answerMode != 2;
    }

    void AnswerLater(const Bytes& frame) {
        if (frame.size() < 6 || frame[0] != Stx)
            return;
        const int unit = frame[3];
        if (unit == 0 || !Answers(unit))
            return; // broadcast, or silent
        long delay = m_answerDelay;
        if (m_answerMode == 3)
            delay = (++m_answerCount % 3 == 0) ? m_answerDelay * 20 : m_answerDelay;
        const Bytes answer = Bench::AnswerFor(frame);
        timers.At(timers.Now() + delay, [this, answer] { Deliver(answer); });
    }

    void Deliver(const Bytes& answer) {
        if (s.Connected != 1 || timers.Now() < m_dropUntil || m_closedForGood)
            return;
        if (s.LanMode == 1) {
            engine.OnLanData(answer.data(), answer.size());
        } else {
            engine.OnSerialBatch(answer.data(), answer.size());
        }
    }

    void QuietCall(uint8_t code) {
        s.QuietCommand = 1;
        engine.ProtocolFunc(code);
    }

    // One of the data view's own timers (0 sliders, 1 delay field, 2 retry
    // field): re-arming it restarts it; after its action the window arms the
    // end step with 20 ms.
    void DataViewEdit(int timer, long afterMs, std::function<void()> apply) {
        const int generation = ++m_dataViewEdits[timer];
        m_dataViewPending[timer] = true;
        timers.At(timers.Now() + afterMs, [this, timer, generation, apply] {
            if (generation != m_dataViewEdits[timer])
                return;
            m_dataViewPending[timer] = false;
            apply();
            timers.SetTimer(TimerId::EndOfCommand, 20);
        });
    }
    bool DataViewPending() const {
        return m_dataViewPending[0] || m_dataViewPending[1] || m_dataViewPending[2];
    }

    void Do(const Action& x) {
        const int units = Units();
        auto unitOk = [&](int id) { return id >= 1 && id <= units; };
        switch (x.act) {
        case Act::MainCommand:
            if (m_mainEnabled)
                engine.ProtocolFunc(uint8_t(x.a));
            break;
        case Act::Play:
            if (m_mainEnabled && s.Connected == 1) {
                PlayPrepare(s, m_session.xnum, m_session.ynum, m_session.input);
                engine.ProtocolFunc(PlayCommand);
            }
            break;
        case Act::SelectMode:
            if (m_mainEnabled)
                s.CmndMode = uint8_t(x.a);
            break;
        case Act::Drag:
            if (unitOk(x.a) && unitOk(x.b)) {
                DragCoords drag;
                if (DragPress(s, drag, CentreX(x.a), CentreY(x.a))) {
                    DragMove(s, drag, CentreX(x.b), CentreY(x.b), true);
                    if (DragRelease(s, drag, CentreX(x.b), CentreY(x.b), m_session.input).created)
                        engine.ProtocolFunc(LayoutCommand);
                }
            }
            break;
        case Act::SheetButton:
            if (s.SheetOpen == 1)
                engine.ProtocolFunc(uint8_t(x.a));
            break;
        case Act::QuietValue: {
            const bool tracking = x.a >= 0x4C && x.a <= 0x4F;
            if ((tracking && s.TrackingOpen == 1) || (!tracking && s.PictureOpen == 1))
                QuietCall(uint8_t(x.a));
            break;
        }
        case Act::Bic:
            if (s.BicOpen == 1) {
                // As the BIC dialog prepares them: the sequence empties the list.
                s.BicMode = x.b;
                s.BicFrame = {2, 0x6A, 6, 1, 1, 0x10, 0x20, 0x30, 0, 3};
                for (int k = 0; k < 10; ++k)
                    s.FrameList[std::size_t(k)] = {2, 0x6A, 9, 1, 1, uint8_t(k), 0,
                                                   0, 0,    0, 0, 0, 3};
                engine.ProtocolFunc(uint8_t(x.a));
            }
            break;
        case Act::Converter:
            if (s.DvicOpen == 1) {
                s.ConverterChannel = uint8_t(x.b);
                if (x.c)
                    s.QuietCommand = 1;
                engine.ProtocolFuncToDVI(uint8_t(x.a));
            }
            break;
        case Act::Dialog:
            ToggleDialog(x.a);
            break;
        case Act::RightClick:
            if (unitOk(x.a)) {
                const SelectResult r = SelectUnitAt(s, CentreX(x.a), CentreY(x.a));
                if (r.armCascade)
                    timers.SetTimer(CascadeTimerId, CascadeTimerMs);
            }
            break;
        case Act::RawSend:
            if (s.DataViewOpen == 1) {
                m_lastRaw = RawFrame(x.a, unitOk(x.b) ? x.b : 1);
                static const uint8_t none = 0;
                engine.SendRaw(m_lastRaw.empty() ? &none : m_lastRaw.data(), m_lastRaw.size());
            }
            break;
        case Act::RetryField:
            if (s.DataViewOpen == 1) {
                s.EngineHalt = 1;
                const int typed = x.a;
                DataViewEdit(2, 500, [this, typed] {
                    s.EngineHalt = 0;
                    if (typed >= 1 && typed <= 100) {
                        s.RtyNum = uint8_t(typed);
                        m_maxRtyNum = std::max(m_maxRtyNum, typed);
                    }
                });
            }
            break;
        case Act::DelayField:
            if (s.DataViewOpen == 1) {
                const int typed = x.a;
                DataViewEdit(1, 500, [this, typed] {
                    if (typed >= 40 && typed <= 1000)
                        s.DelayTime = uint16_t(typed);
                });
            }
            break;
        case Act::Sliders:
            if (s.DataViewOpen == 1) {
                const int retry = x.a, delay = x.b;
                DataViewEdit(0, 300, [this, retry, delay] {
                    s.RtyNum = uint8_t(retry);
                    s.DelayTime = uint16_t(delay);
                    m_maxRtyNum = std::max(m_maxRtyNum, retry);
                });
            }
            break;
        case Act::Answers:
            m_answerMode = x.a;
            m_answerDelay = x.b;
            break;
        case Act::SilentUnit:
            if (!m_silentUnits.erase(x.a))
                m_silentUnits.insert(x.a);
            break;
        case Act::LinkDrop:
            m_dropUntil = timers.Now() + x.a;
            break;
        case Act::LinkClosed:
            if (x.a) {
                m_closedForGood = true;
                engine.OnLinkClosed();
            } else {
                s.Connected = 0;
            }
            break;
        case Act::LinkBack:
            s.Connected = 1;
            m_closedForGood = false;
            break;
        case Act::Disconnect:
            // As the main window does: its timers stopped, the command given up.
            for (int id = 0; id <= 100; ++id)
                timers.KillTimer(id);
            engine.AbandonCommand();
            s.Connected = 0;
            m_closedForGood = false;
            break;
        case Act::Cancel:
            // Whatever ran, the console is the operator's again at once and
            // nothing of the cut-off command leaves afterwards (a frame
            // without a running command fails as it is sent).
            if (engine.Cancel()) {
                if (engine.ArmedSequence() != 0 || engine.Running() || s.ProtocolBusy != 0 ||
                    s.SequenceActive != 0 || s.SlideShowRunning != 0 || m_busyCursor ||
                    !m_mainEnabled)
                    Fail("cancel left the console busy or a sequence armed");
            }
            break;
        case Act::Reconnect:
            if (s.Connected == 1)
                break;
            s.Connected = 1;
            if (x.a) {
                MemoryStore store;
                store.SetInt(SectionConfig, "Xnum", m_session.xnum);
                store.SetInt(SectionConfig, "Ynum", m_session.ynum);
                store.SetInt(SectionConfig, "RtyNum", x.b);
                store.SetInt(SectionConfig, "DelayTime", x.c);
                ConfigFlags flags;
                RegisterLoad(s, store, flags);
                m_maxRtyNum = std::max(m_maxRtyNum, int(s.RtyNum));
            } else {
                GridReset(s, m_session.xnum, m_session.ynum, m_session.input);
                m_inStartupQuery = true;
                engine.SendStartupQuery();
                m_inStartupQuery = false;
            }
            break;
        }
    }

    void ToggleDialog(int which) {
        int32_t* flags[] = {&s.SheetOpen, &s.PictureOpen,  &s.TrackingOpen,
                            &s.BicOpen,   &s.DataViewOpen, &s.DvicOpen};
        int32_t& open = *flags[which];
        if (open == 1) {
            // The data view's timers go with the window; it is closed only
            // when no edit of its fields is pending.
            if (which == 4 && DataViewPending())
                return;
            open = 0;
            return;
        }
        open = 1;
        // Opening reads the dialog's values, as the dialogs do at start.
        if (which == 0)
            RefreshStatus();
        else if (which == 1)
            RefreshPicture();
        else if (which == 2)
            RefreshTracking();
    }

    std::optional<std::string> CheckIdle() {
        std::ostringstream o;
        std::vector<int> armed;
        for (int id = 0; id <= 100; ++id) {
            if (timers.IsArmed(id))
                armed.push_back(id);
        }
        if (!armed.empty()) {
            o << "never went quiet: timers";
            for (int id : armed)
                o << " " << id;
            o << " still armed after 20 minutes";
            return o.str();
        }
        auto flag = [&](const char* name, bool bad) {
            if (bad)
                o << " " << name;
        };
        flag("ProtocolBusy", s.ProtocolBusy != 0);
        flag("QuietCommand", s.QuietCommand != 0);
        flag("SequenceActive", s.SequenceActive != 0);
        flag("EngineHalt", s.EngineHalt != 0);
        flag("busy-cursor", m_busyCursor);
        flag("main-controls-disabled", !m_mainEnabled);
        flag("command-still-running", engine.Running().has_value());
        if (!o.str().empty())
            return "quiet at " + std::to_string(timers.Now()) + " ms but left with" + o.str();
        return std::nullopt;
    }

    const Session& m_session;
    std::optional<std::string> m_failure;
    int m_tick = -1;
    bool m_inStartupQuery = false;
    bool m_busyCursor = false;
    bool m_mainEnabled = true;
    int m_answerMode = 0;
    long m_answerDelay = 5;
    long m_answerCount = 0;
    std::set<int> m_silentUnits;
    long m_dropUntil = -1;
    bool m_closedForGood = false;
    int m_dataViewEdits[3] = {};
    bool m_dataViewPending[3] = {};
    int m_maxRtyNum = 1;
    Bytes m_lastRaw;
    std::map<uint32_t, int> m_framesOf;
    bool m_keepTrace = false;
    std::vector<std::string> m_trace;
};

inline std::optional<std::string> Play(const Session& session) {
    SessionRun run(session);
    return run.Play();
}

// The failing session with every action left out that is not needed for it
// to fail.
inline Session Shrink(Session session) {
    bool removed = true;
    while (removed) {
        removed = false;
        for (std::size_t i = session.actions.size(); i-- > 0;) {
            Session shorter = session;
            shorter.actions.erase(shorter.actions.begin() + long(i));
            if (Play(shorter)) {
                session = shorter;
                removed = true;
            }
        }
    }
    return session;
}

} // namespace novu::test::scenario
