// The link to one wall: the serial line and the LAN socket, of which one is
// in use at a time, with one status for the operator's view. Whatever the
// links learn reaches the owner on the owner's thread, so that the engine
// and the views behind the handlers never see another thread. A program may
// hold several sessions (one per wall), on one loop or on several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/LinkStatus.h"
#include "engine/Log.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "protocol/ReceiveRing.h"
#include "transport/CSerialLink.h"
#include "transport/FdWatcher.h"
#include "transport/LanLink.h"
#include "transport/OwnerThread.h"

namespace novu {

class LinkSession {
  public:
    // The wall's serial line: 115200 baud, 8 data bits, one stop bit, no parity.
    static constexpr uint32_t SerialBaud = 115200;

    // Every handler runs on the owner's thread; any may be left empty.
    struct Handlers {
        // One LAN receive: count bytes, then zero bytes up to the receive area's end.
        std::function<void(const uint8_t* received, std::size_t count)> lanData;
        // Serial bytes wait in the ring. The handler takes what it takes (a
        // working buffer at most); while the ring still holds bytes it is
        // called again, soon, without waiting for the line to bring more.
        std::function<void(ReceiveRing& ring)> serialData;
        // What the link in use is doing, on every change.
        std::function<void(const LinkStatus& status)> status;
        // The watch thread could not start, in the serial link's words.
        std::function<void(const std::string& text)> serialError;
        // A chunk was lost to a full ring (the Buff Full text). Reception goes
        // on; call AcknowledgeBuffFull once the operator has seen it.
        std::function<void(const std::string& text)> buffFull;
    };

    // portMap resolves "COM" n to a device (null: the on-board UARTs); log
    // may be null.
    LinkSession(SessionState& state, IFdWatcher& watcher, IOwnerThread& owner,
                IKeyValueStore* portMap, ILog* log = nullptr);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    void SetHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    // Opens "COM" n (or a device path) with the wall's line format; the
    // status says SerialOpen, or SerialFailed with the reason.
    bool OpenSerial(const std::string& portName);
    // Closes the line; the status goes back to Down.
    void CloseSerial();
    // The main socket to IPaddress:LanPort; the outcome comes as statuses.
    void OpenLan();
    // Releases the socket in use; the status goes back to Down.
    void ReleaseLan();

    // What the watch thread's notification runs on the owner's thread: the
    // ring goes to the serialData handler, again while it holds bytes.
    void TakeSerialData();

    // The status of the link in use (the latest either link reported).
    const LinkStatus& Status() const { return m_status; }
    // The box for a Buff Full is closed: what was lost while it was up.
    CSerialLink::Overflow AcknowledgeBuffFull() { return m_serial.AcknowledgeBuffFull(); }

    // The engine's two ways out.
    ILink& SerialPort() { return m_serialPort; }
    ILink& LanPort() { return m_lanPort; }

    CSerialLink& Serial() { return m_serial; }
    LanLink& Lan() { return m_lan; }

  private:
    void Report(const LinkStatus& status);
    // Runs call on the owner's thread, unless the session has gone by then.
    void PostToOwner(std::function<void()> call);
    void OnSerialHangUp();

    IOwnerThread& m_owner;
    ILog* m_log;
    Handlers m_handlers;
    LinkStatus m_status;
    CSerialLink m_serial;
    LanLink m_lan;
    SerialLinkPort m_serialPort{m_serial};
    LanLinkPort m_lanPort{m_lan};
    // Posted calls hold it weakly: one that arrives after the session went
    // (a wall dropped from a running service) finds it expired and does nothing.
    std::shared_ptr<LinkSession*> m_alive;
};

} // namespace novu
