/*
 * Joins one wall's link, protocol engine and runner through callbacks. Received bytes go to the
 * traffic sink, then to the owner's handler if there is one, else to the runner, which feeds the
 * engine. Engine timers, unit reports and link statuses reach the runner before the owner hears of
 * them.
 */
#include "wall/Session.h"

namespace novu::wall {

std::string LinkLostText(const LinkStatus& status) {
    if (status.phase == LinkPhase::SerialHungUp) {
        return "the serial device " + status.peer + " hung up";
    }
    return "the connection to " + status.peer + " was " +
           (status.phase == LinkPhase::Lost ? "closed" : "refused") +
           (status.reason.empty() ? "" : ": " + status.reason);
}

// With engineOut given, both of the engine's ways out lead there, and the traced ports serve only
// callers of Port().
WallSession::WallSession(SessionPlatform p)
    : m_timers(p.engineTimers), m_links(m_s, p.watcher, p.owner, p.portMap, p.log),
      m_engine(m_s, m_timers, p.engineOut ? *p.engineOut : static_cast<ILink&>(m_serialOut),
               p.engineOut ? *p.engineOut : static_cast<ILink&>(m_lanOut), m_console),
      m_runner(m_s, m_engine, m_timers, m_console, p.runnerTimers) {
    m_engine.SetLog(p.log);
    m_timers.SetHandler([this](int id) {
        m_engine.OnEngineTimer(id);
        m_runner.EngineTicked();
    });
    m_console.onAnswered = [this](int unit) {
        m_runner.UnitAnswered(unit);
        if (m_handlers.answered) {
            m_handlers.answered(unit);
        }
    };
    m_console.onSilent = [this](int unit, uint8_t) {
        m_runner.UnitSilent(unit);
        if (m_handlers.silent) {
            m_handlers.silent(unit);
        }
    };
    m_console.onBox = [this](const std::string& text) { m_runner.Box(text); };

    LinkSession::Handlers handlers;
    handlers.lanData = [this](const uint8_t* area, std::size_t count) {
        Received(area, count, true);
    };
    handlers.serialData = [this](ReceiveRing& ring) {
        uint8_t batch[SerialBatchSize];
        // Takes one batch per call; an empty drain is not passed on.
        const std::size_t count = ring.Drain(batch, sizeof batch);
        if (count > 0) {
            Received(batch, count, false);
        }
    };
    handlers.status = [this](const LinkStatus& status) { StatusChanged(status); };
    handlers.buffFull = [this](const std::string& text) {
        if (m_handlers.note) {
            m_handlers.note(text);
        }
        // Acknowledged even when nobody listens for notes.
        m_links.AcknowledgeBuffFull();
    };
    handlers.serialError = [this](const std::string& text) {
        if (m_handlers.note) {
            m_handlers.note(text);
        }
    };
    m_links.SetHandlers(std::move(handlers));
}

// Handlers go first, so that closing the links calls back into neither the owner nor the runner;
// the command is abandoned while its links still exist.
WallSession::~WallSession() {
    m_handlers = {};
    m_links.SetHandlers({});
    m_engine.AbandonCommand();
    m_links.CloseSerial();
    m_links.ReleaseLan();
}

void WallSession::OpenLan(const std::string& host, uint16_t port) {
    m_links.ReleaseLan();
    // The address goes into the state first, as the link's OpenLan takes no arguments. Connected
    // is set without waiting for the outcome, which arrives as a status.
    m_s.IPaddress = host;
    m_s.LanPort = port;
    m_s.ComPort = 0;
    m_s.LanMode = 1;
    m_links.OpenLan();
    m_s.Connected = 1;
}

bool WallSession::OpenSerial(const std::string& portName) {
    m_links.CloseSerial();
    // On failure the mode and Connected keep their old values, though the earlier serial line is
    // already closed.
    if (!m_links.OpenSerial(portName)) {
        return false;
    }
    m_s.LanMode = 0;
    m_s.Connected = 1;
    return true;
}

void WallSession::Received(const uint8_t* bytes, std::size_t count, bool lan) {
    if (m_sink) {
        m_sink(Direction::Received, bytes, count);
    }
    if (m_handlers.received) {
        // An owner with this handler takes the bytes over entirely; the runner sees them only if
        // the owner delivers them.
        m_handlers.received(bytes, count, lan);
        return;
    }
    m_runner.Deliver(bytes, count, lan);
}

void WallSession::StatusChanged(const LinkStatus& status) {
    // Phases that are neither a final close nor an open link leave the runner as it is.
    if (LinkClosedForGood(status.phase)) {
        m_runner.LinkClosed(LinkLostText(status));
    } else if (status.phase == LinkPhase::Connected || status.phase == LinkPhase::SerialOpen) {
        m_runner.LinkOpened();
    }
    if (m_handlers.status) {
        m_handlers.status(status);
    }
}

} // namespace novu::wall
