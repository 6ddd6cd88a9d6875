#include "transport/LinkSession.h"

namespace novu {

LinkSession::LinkSession(SessionState& state, IFdWatcher& watcher, IOwnerThread& owner,
                         IKeyValueStore* portMap, ILog* log)
    : m_owner(owner), m_log(log), m_serial(portMap), m_lan(state, watcher),
      m_alive(std::make_shared<LinkSession*>(this)) {
    // The serial callbacks run on the watch thread: each only posts.
    m_serial.SetNotify([this] { PostToOwner([this] { TakeSerialData(); }); });
    m_serial.SetHangUpHandler([this] { PostToOwner([this] { OnSerialHangUp(); }); });
    m_serial.SetBuffFullHandler([this](const std::string& text) {
        PostToOwner([this, text] {
            LogLine(m_log, LogTopic::Link, [&] { return m_serial.PortName() + ": " + text; });
            if (m_handlers.buffFull) {
                m_handlers.buffFull(text);
            }
        });
    });
    m_serial.SetErrorHandler([this](const std::string& text) {
        PostToOwner([this, text] {
            LogLine(m_log, LogTopic::Link, [&] { return text; });
            if (m_handlers.serialError) {
                m_handlers.serialError(text);
            }
        });
    });
    // The LAN link already runs on the owner's thread (its loop watches the sockets).
    m_lan.SetReceiveHandler([this](const uint8_t* received, std::size_t count) {
        if (m_handlers.lanData) {
            m_handlers.lanData(received, count);
        }
    });
    m_lan.SetStatusHandler([this](const LinkStatus& status) { Report(status); });
}

LinkSession::~LinkSession() {
    // The watch thread ends here; what it posted finds the session gone.
    m_alive.reset();
    m_serial.Close();
    m_lan.SetReceiveHandler(nullptr);
    m_lan.SetStatusHandler(nullptr);
}

void LinkSession::PostToOwner(std::function<void()> call) {
    std::weak_ptr<LinkSession*> alive = m_alive;
    m_owner.Post([alive = std::move(alive), call = std::move(call)] {
        if (alive.lock()) {
            call();
        }
    });
}

void LinkSession::Report(const LinkStatus& status) {
    m_status = status;
    LogLine(m_log, LogTopic::Link, [&] {
        std::string line = LinkStatusText(status);
        if (!status.peer.empty() && line.find(status.peer) == std::string::npos) {
            line += " [" + status.peer + "]";
        }
        return line;
    });
    if (m_handlers.status) {
        m_handlers.status(m_status);
    }
}

bool LinkSession::OpenSerial(const std::string& portName) {
    const bool opened = m_serial.Open(portName, SerialBaud, 8, 0, 0);
    // A name that maps to no device has no path to show: show the name.
    const std::string device = m_serial.PortName().empty() ? portName : m_serial.PortName();
    if (!opened) {
        Report({LinkPhase::SerialFailed, device, LinkReason(m_serial.OpenError())});
        return false;
    }
    Report({LinkPhase::SerialOpen, device, {}});
    return true;
}

void LinkSession::CloseSerial() {
    m_serial.Close();
    Report({});
}

void LinkSession::OpenLan() {
    m_lan.OpenMain();
}

void LinkSession::ReleaseLan() {
    m_lan.Release();
}

void LinkSession::TakeSerialData() {
    if (!m_handlers.serialData) {
        return;
    }
    m_handlers.serialData(m_serial.Ring());
    // One run takes at most one working buffer and the ring holds more than
    // that. The rest goes in a run of its own, soon, not only when the line
    // brings more: it may hold the answer the owner waits for.
    if (m_serial.Ring().Held() > 0) {
        PostToOwner([this] { TakeSerialData(); });
    }
}

void LinkSession::OnSerialHangUp() {
    // Not for a device closed (or opened anew) since it hung up.
    if (m_serial.IsOpen() && m_serial.DeviceLost()) {
        Report({LinkPhase::SerialHungUp, m_serial.PortName(), {}});
    }
}

} // namespace novu
