// One wall of the service: its link, its engine and everything that shares
// the line. The line carries one thing at a time: a command of a front end
// (run by the engine, one unit after another), a frame of a frame-port
// client (forwarded whole, its answer routed back), or a command of the
// wall's power timer. What waits is queued in arrival order, so no frame is
// ever cut by another and every sender gets its turn.
#pragma once

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PowerSchedule.h"
#include "engine/ProtocolEngine.h"
#include "engine/SessionState.h"
#include "formats/WallFile.h"
#include "platform/qt/LocalClock.h"
#include "platform/qt/QtFdWatcher.h"
#include "platform/qt/QtOwnerThread.h"
#include "platform/qt/QtTimerHost.h"
#include "service/WallControl.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliRunner.h"
#include "transport/LinkSession.h"

namespace novu::service {

// How long a client's frame holds the line for its answer. A unit answers
// within a few tens of milliseconds; a client that waits longer retries
// with a frame of its own, which then queues behind the others.
constexpr int ClientAnswerWindowMs = 300;
// How long the link waits before it is opened again, at first and at most.
constexpr int ReopenFirstMs = 500;
constexpr int ReopenMostMs = 8000;

// Where the wall says what it does (one line each, for the journal).
using Say = std::function<void(const std::string& line)>;

class ServiceWall final : public IWallControl {
  public:
    // index is the wall's place in the wall file, from 0.
    ServiceWall(const WallEntry& entry, int index, Say say, ILog* log = nullptr);
    ~ServiceWall() override;
    ServiceWall(const ServiceWall&) = delete;
    ServiceWall& operator=(const ServiceWall&) = delete;

    // Opens the link and starts the power timer, if the wall has entries.
    void Start();

    const WallEntry& Entry() const { return m_entry; }
    // Which wall object this is, unlike its address never used twice: a
    // front end keyed on it cannot take a rebuilt wall for the one it knew.
    uint64_t Generation() const { return m_generation; }
    int Index() const { return m_index; }
    const LinkStatus& Status() const { return m_links.Status(); }

    // IWallControl
    const std::string& Name() const override { return m_entry.name; }
    int Columns() const override { return m_entry.columns; }
    int Rows() const override { return m_entry.rows; }
    WallLink Link() const override { return m_link; }
    std::vector<UnitView> Units() const override;
    void Submit(const WallCommand& command,
                std::function<void(const CommandResult&)> done) override;
    int Subscribe(std::function<void(const WallEvent&)> listener) override;
    void Unsubscribe(int id) override;

    // Where the command or raw send of that tag is.
    enum class JobState { Unknown, Queued, OnLine };
    JobState StateOf(const std::string& tag) const;
    // Ends the command of that tag: one that waits is refused as cancelled,
    // one on the line stops as at a lost link (what it did not reach is
    // reported so). False when it is neither (a raw send on the line runs
    // out its short answer window).
    bool Cancel(const std::string& tag);

    // Raw bytes as they are (an admin's frame): the answer frames found in
    // what came back within the answer window.
    void SubmitRaw(std::vector<uint8_t> bytes, std::string tag,
                   std::function<void(const CommandResult&, std::vector<uint8_t> answer)> done);

    // The frame port's clients. answer receives the answer frames to the
    // client's own frames.
    int AddClient(std::function<void(const uint8_t*, std::size_t)> answer);
    void RemoveClient(int client);
    void ClientFrame(int client, std::vector<uint8_t> frame);

    // The power timer's view, for logs and the API.
    std::string TimerText() const;

  private:
    struct LineJob {
        enum class Kind { Command, Client, Raw };
        Kind kind = Kind::Command;
        WallCommand command;
        std::function<void(const CommandResult&)> done;
        int client = 0;
        std::vector<uint8_t> frame;
        std::function<void(const CommandResult&, std::vector<uint8_t>)> rawDone;
    };
    struct Running {
        LineJob job;
        cli::Plan plan;
        std::size_t next = 0;  // the plan's next job
        std::size_t first = 0; // the running plan job's first target
        std::vector<cli::TargetOutcome> targets;
        unsigned refusalsBefore = 0;
        cli::Reading reading = cli::Reading::Ack;
        std::vector<std::string> boxes;
    };
    // A client frame on the line, waiting for its answer.
    struct InFlight {
        int client = 0;
        std::vector<uint8_t> frame;
        std::vector<uint8_t> received;
        bool raw = false;
        std::function<void(const CommandResult&, std::vector<uint8_t>)> rawDone;
        std::string tag;
    };

    void Emit(const WallEvent& event);
    void SetLink(WallLink link);
    void OnStatus(const LinkStatus& status);
    void OnReceived(const uint8_t* bytes, std::size_t count, bool lan);
    void OnOwnTimer(int id);
    void Pump();
    void StartCommand(LineJob job);
    void StartPlanJob();
    void Advance();
    void FinishCommand();
    void StartClientFrame(LineJob job);
    void EndClientFrame();
    void RouteAnswer(const std::vector<uint8_t>& answer);
    void Refuse(const LineJob& job, const std::string& why);
    void Settle(cli::TargetOutcome& t, cli::TargetOutcome::State state);
    cli::TargetOutcome* FindTarget(int unit);
    void NoteAnswer(int unit);
    bool LineIdle() const { return !m_running && !m_inFlight; }
    ILink& ActivePort();
    void Trace(const char* way, const uint8_t* bytes, std::size_t count);
    bool TimerSend(uint8_t code);
    void Reopen();
    cli::RunSettings Settings() const;

    WallEntry m_entry;
    int m_index;
    uint64_t m_generation;
    Say m_say;
    SessionState m_s;
    QtOwnerThread m_owner;
    QtFdWatcher m_watcher;
    QtTimerHost m_engineTimerHost;
    cli::TrackedTimers m_timers{m_engineTimerHost};
    QtTimerHost m_ownTimers;
    cli::CliUi m_ui;
    LinkSession m_links;
    cli::TrafficSink m_sink;
    cli::TracingLink m_serialOut{m_links.SerialPort(), m_sink};
    cli::TracingLink m_lanOut{m_links.LanPort(), m_sink};
    ProtocolEngine m_engine{m_s, m_timers, m_serialOut, m_lanOut, m_ui};
    LocalClock m_clock;
    PowerTimer m_power{m_clock, m_ownTimers, [this](uint8_t code) { return TimerSend(code); }};

    WallLink m_link = WallLink::NoPeer;
    bool m_linkUp = false;
    int m_reopenMs = ReopenFirstMs;
    std::deque<LineJob> m_queue;
    std::optional<Running> m_running;
    std::optional<InFlight> m_inFlight;
    bool m_timerCommandQueued = false;
    std::map<int, UnitView> m_units;
    std::map<int, std::function<void(const WallEvent&)>> m_listeners;
    int m_nextListener = 1;
    std::map<int, std::function<void(const uint8_t*, std::size_t)>> m_clients;
    // Each client's last frame, for an answer that comes after its window.
    std::map<int, std::vector<uint8_t>> m_lastFrames;
    int m_nextClient = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Which client's frame an answer answers: the same command code (a status
// request is answered by 0x87 or 0x67) and the same unit.
bool AnswerMatches(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& answer);

} // namespace novu::service
