// The protocol core of the main window: the command entries (ProtocolFunc,
// ProtocolFuncToDVI, the start-up query), the receive entries and send
// operations, and the timer-driven command engine. It owns nothing but
// references; the main window (or a test) wires it to its platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ReceiveRing.h"
#include "core/Seams.h"
#include "core/SessionState.h"

namespace novu {

// Main-window timer IDs.
namespace TimerId {
constexpr int Grid = 1;
constexpr int ConverterStatus = 5;
constexpr int StepColourTemp = 10;
constexpr int DeferredSheet = 18;
constexpr int DeferredPicture = 19;
constexpr int Request = 60;
constexpr int Layout = 61;
constexpr int Single = 62;
constexpr int Stepped = 63;
constexpr int Input = 64;
constexpr int Power = 65;
constexpr int Pattern = 68;
constexpr int FrameListSeq = 70;
constexpr int SlideLayout = 76;
constexpr int ConverterCh1 = 80;
constexpr int ConverterCh0 = 81;
constexpr int ConverterBoth = 82;
constexpr int Cascade = 85;
constexpr int DeferredTracking = 87;
constexpr int EndOfCommand = 95;
constexpr int UnlockTools = 96;
} // namespace TimerId

// Formats bytes for the traffic log: "0x%02X " per byte with a line break
// before every ninth, or the characters themselves.
std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView);

// Frame length of a converter command: 6 without a value, 7 with one, 0 for a
// code the converter does not know.
int ConverterFrameLength(uint8_t code);

// RefreshChain code for the open dialogs (sheet, picture, tracking).
uint8_t RefreshChainFor(const SessionState& s);

class ProtocolEngine {
  public:
    ProtocolEngine(SessionState& state, ITimerHost& timers, ILink& serial, ILink& lan,
                   IConsoleUi& ui);

    // Command entries.
    void ProtocolFunc(uint8_t code);
    void ProtocolFuncToDVI(uint8_t code);
    void SendStartupQuery();

    // Receive entries. The serial entry drains at most one working buffer
    // (4096 bytes) from the ring; further bytes stay for the next call.
    int OnSerialData(ReceiveRing& ring);
    // The serial entry on an already drained batch (at most 4096 bytes are used).
    void OnSerialBatch(const uint8_t* batch, std::size_t count);
    // The LAN entry: the bytes of one receive (up to 1000); the first 255
    // land in LanRxBuffer, which is searched whole.
    void OnLanData(const uint8_t* received, std::size_t count);

    // Send operations. SendFrame takes the length modulo 256.
    void SendFrame(const uint8_t* bytes, std::size_t length);
    void SendRaw(const uint8_t* bytes, std::size_t length);

    // The main window's timer handler.
    void OnEngineTimer(int id);

    // The link is closed for good (the peer closed or reset it, or the
    // serial device hung up): a command still running ends now through the
    // end step instead of retrying every remaining unit into nothing.
    // Nothing happens while no command runs.
    void OnLinkClosed();

  private:
    void Send(const uint8_t* bytes, std::size_t length, bool raw);
    void AcceptAnswer(const uint8_t* frame);
    void RunFollowUp();
    void Log(const uint8_t* bytes, std::size_t len, Rgb colour);

    void EndAfter(int ms);
    void SendTx();
    void SendLayoutFrame(int id);
    // State of the selected unit, or 0xFF when CurrentPDPID names no unit.
    uint8_t SelectedState() const;
    // Units a sequence may address: 1 .. this.
    int UnitsInUse() const;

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
    void EndOfCommand();
    void UnlockTools();
    // Called as a tick begins: a unit that answered, or that has no retry
    // left, is done with, and the console UI hears which.
    void ReportUnit(int unit, uint8_t command);

    SessionState& m_s;
    ITimerHost& m_timers;
    ILink& m_serial;
    ILink& m_lan;
    IConsoleUi& m_ui;
};

} // namespace novu
