// One wall's session: its state, its link, the console's protocol engine on
// it with a console that has no windows, and the runner that carries out
// plans. The platform is passed in (the engine's timer host, the runner's,
// the descriptor watcher and the owner thread), so that the same assembly
// runs on the CLI's poll loop, on the service's Qt loop and in the tests on
// a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/LinkStatus.h"
#include "engine/Log.h"
#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "transport/FdWatcher.h"
#include "transport/LinkSession.h"
#include "transport/OwnerThread.h"
#include "wall/Runner.h"

namespace novu::wall {

enum class Direction { Sent, Received };
using TrafficSink = std::function<void(Direction, const uint8_t*, std::size_t)>;

// An ILink that shows the traffic sink what leaves before it leaves.
class TracingLink : public ILink {
  public:
    TracingLink(ILink& inner, const TrafficSink& sink) : m_inner(inner), m_sink(sink) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        if (m_sink)
            m_sink(Direction::Sent, data, len);
        return m_inner.Write(data, len);
    }

  private:
    ILink& m_inner;
    const TrafficSink& m_sink;
};

// Why a link closed for good: "the connection to 127.0.0.1:9761 was closed: ...".
std::string LinkLostText(const LinkStatus& status);

struct SessionPlatform {
    ITimerHost& engineTimers;
    ITimerHost& runnerTimers;
    IFdWatcher& watcher;
    IOwnerThread& owner;
    IKeyValueStore* portMap = nullptr; // "COM" n to a device; null: the on-board UARTs
    ILog* log = nullptr;
    // Where the engine's frames go instead of straight to the link: the
    // owner's port (a line shared with others), which writes them to Port().
    ILink* engineOut = nullptr;
};

class WallSession {
  public:
    // What the session's owner hears; any may be left empty. Without a
    // received handler the bytes go to the runner.
    struct Handlers {
        std::function<void(const uint8_t*, std::size_t, bool lan)> received;
        std::function<void(const LinkStatus&)> status;
        // What the link has to say to a person: a Buff Full, a watch thread
        // that could not start.
        std::function<void(const std::string&)> note;
        // A unit answered, or stayed silent, while the runner ran its plan.
        std::function<void(int unit)> answered;
        std::function<void(int unit)> silent;
    };

    explicit WallSession(SessionPlatform platform);
    ~WallSession();
    WallSession(const WallSession&) = delete;
    WallSession& operator=(const WallSession&) = delete;

    void SetHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    void SetTraffic(TrafficSink sink) { m_sink = std::move(sink); }

    // Opens the link of settings: the socket (its outcome comes as statuses)
    // or the serial line (false when it would not open).
    void OpenLan(const std::string& host, uint16_t port);
    bool OpenSerial(const std::string& portName);

    // The link's reports, as the link session hands them on; public so that
    // a test can play a link.
    void Received(const uint8_t* bytes, std::size_t count, bool lan);
    void StatusChanged(const LinkStatus& status);

    // The way out for frames of the session's owner (traced like the engine's).
    ILink& Port(bool lan) { return lan ? static_cast<ILink&>(m_lanOut) : m_serialOut; }

    SessionState& State() { return m_s; }
    TrackedTimers& Timers() { return m_timers; }
    JobRunner& Runner() { return m_runner; }
    LinkSession& Links() { return m_links; }
    const LinkStatus& Status() const { return m_links.Status(); }

  private:
    SessionState m_s;
    TrackedTimers m_timers;
    HeadlessConsole m_console;
    LinkSession m_links;
    TrafficSink m_sink;
    TracingLink m_serialOut{m_links.SerialPort(), m_sink};
    TracingLink m_lanOut{m_links.LanPort(), m_sink};
    ProtocolEngine m_engine;
    JobRunner m_runner;
    Handlers m_handlers;
};

} // namespace novu::wall
