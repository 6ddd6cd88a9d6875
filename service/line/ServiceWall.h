// One wall of the service: its link, its engine and everything that shares
// the line. The line is lent for one frame and its answer window, never for
// a whole command (wall/LineArbiter): the engine runs one command of a front
// end or of the power timer at a time, and in the pauses between its frames
// the frame-port clients' frames go out, each client in its turn. Commands
// that wait for the engine are queued in arrival order, up to a bound.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PowerSchedule.h"
#include "formats/WallFile.h"
#include "service/line/WallCounters.h"
#include "service/line/WallPlatform.h"
#include "wall/DesignWatch.h"
#include "wall/DueTimers.h"
#include "wall/LineArbiter.h"
#include "wall/Plan.h"
#include "wall/Runner.h"
#include "wall/Session.h"
#include "wall/WallControl.h"

namespace novu::service {

// The wall library's vocabulary, as the service's front ends use it.
using wall::CommandResult;
using wall::DesignGroup;
using wall::IWallControl;
using wall::IWallDirectory;
using wall::ShownGroup;
using wall::Targets;
using wall::UnitAnswer;
using wall::UnitView;
using wall::WallCommand;
using wall::WallEvent;
using wall::WallLink;
using wall::WallLinkText;

// Commands a wall keeps waiting behind the one that runs by default;
// beyond, a front end is told to come back later.
constexpr std::size_t WallQueueLimit = 256;

// What one wall holds for its front ends.
struct WallLimits {
    std::size_t queue = WallQueueLimit;
    // Frames a frame-port client may have waiting; beyond, its oldest go.
    std::size_t clientFrames = LineSettings{}.clientQueueLimit;
};
// How long the link waits before it is opened again, at first and at most.
constexpr int ReopenFirstMs = 500;
constexpr int ReopenMostMs = 8000;

// The first of the line's two timer IDs among the wall's own.
constexpr int LineTimerBase = 110;

// Where the wall says what it does (one line each, for the journal).
using Say = std::function<void(const std::string& line)>;

class QtWallPlatform;

class ServiceWall final : public IWallControl {
  public:
    // index is the wall's place in the wall file, from 0. The wall runs on
    // Qt's event loop.
    ServiceWall(const WallEntry& entry, int index, Say say, ILog* log = nullptr);
    // The same on the platform given, which outlives the wall; the wall
    // leaves its timer hosts with no handler when it goes.
    ServiceWall(const WallEntry& entry, int index, Say say, ILog* log,
                const WallPlatform& platform);
    ~ServiceWall() override;
    ServiceWall(const ServiceWall&) = delete;
    ServiceWall& operator=(const ServiceWall&) = delete;

    // Opens the link and starts the power timer, if the wall has entries.
    void Start();
    // Before Start: the bounds of its queue and of its frame-port clients.
    void SetLimits(const WallLimits& limits);

    const WallEntry& Entry() const { return m_entry; }
    // Which wall object this is, unlike its address never used twice: a
    // front end keyed on it cannot take a rebuilt wall for the one it knew.
    uint64_t Generation() const { return m_generation; }
    int Index() const { return m_index; }
    const LinkStatus& Status() const { return m_session.Status(); }

    // IWallControl
    const std::string& Name() const override { return m_entry.name; }
    int Columns() const override { return m_entry.columns; }
    int Rows() const override { return m_entry.rows; }
    WallLink Link() const override { return m_link; }
    std::vector<UnitView> Units() const override;
    bool Busy() const override { return m_running.has_value() || m_line.ClientOnLine(); }
    int Waiting() const override { return int(m_queue.size() + m_line.Waiting()); }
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
    // The client has as many frames waiting as it may.
    bool ClientBacklogged(int client) const { return m_line.Full(client); }

    // The power timer's view, for logs and the API.
    std::string TimerText() const;
    // The times the power timer runs on: the wall file's, or what replaced
    // them. Replacing them starts the timer afresh, as the timer control's
    // "Start" does (an entry of this minute fires at once); the same times
    // again change nothing.
    const PowerTimes& Times() const { return m_times; }
    void SetTimes(const PowerTimes& times);
    // The groups the wall shows, as the line has told them since the link came up.
    std::vector<ShownGroup> Design() const { return m_design.Groups(); }

    // What waits: commands behind the running one, and whether one runs.
    std::size_t QueueLength() const { return m_queue.size(); }
    bool QueueFull() const { return m_queue.size() >= m_limits.queue; }
    // When a front end refused for a full queue may try again, in seconds.
    int RetryAfterSeconds() const;
    const LineArbiter& Line() const { return m_line; }
    const WallCounters& Counters() const { return m_counters; }

    // Ends the running and the queued commands with a result "ended: why"
    // and takes no more; for a wall a reload rebuilds or removes.
    void End(const std::string& why);

  private:
    struct LineJob {
        WallCommand command;
        std::function<void(const CommandResult&)> done;
        std::function<void(const CommandResult&, std::vector<uint8_t>)> rawDone;
    };
    struct Running {
        LineJob job;
        wall::Plan plan;
    };
    ServiceWall(const WallEntry& entry, int index, Say say, ILog* log, const WallPlatform* given,
                std::unique_ptr<QtWallPlatform> qt);
    void Emit(const WallEvent& event);
    void SetLink(WallLink link);
    void OnStatus(const LinkStatus& status);
    void OnReceived(const uint8_t* bytes, std::size_t count, bool lan);
    void OnOwnTimer(int id);
    void Pump();
    void StartCommand(LineJob job);
    void FinishCommand(const wall::RunOutcome& outcome);
    void WireLine();
    void Refuse(const LineJob& job, const std::string& why);
    void NoteAnswer(int unit);
    void NoteSilent(int unit);
    ILink& ActivePort();
    void Trace(const char* way, const uint8_t* bytes, std::size_t count);
    bool TimerSend(uint8_t code);
    // Nothing heard counts any longer (the link went, or came up afresh).
    void ForgetUnits();
    // Every unit's status, read one unit at a time while the line is free.
    void QueueReadBack();
    // The next unit's read-back, when one waits: the queue's commands go first.
    void StartReadBack();
    void Reopen();
    void StartTimer();
    // The design watch saw the groups change.
    void DesignChanged();
    wall::RunSettings Settings() const;

    WallEntry m_entry;
    PowerTimes m_times{FilePowerTimes(m_entry)};
    wall::DesignWatch m_design{m_entry.columns, m_entry.rows};
    int m_index;
    uint64_t m_generation;
    Say m_say;
    std::unique_ptr<QtWallPlatform> m_qt; // when no platform was given
    WallPlatform m_platform;
    DueTimers m_dueTimers{m_platform.engineTimers, m_platform.lineMs};
    // Before the session: its engine writes to the line's engine port.
    LineArbiter m_line{m_platform.ownTimers, m_platform.lineMs, m_dueTimers, LineSettings{},
                       LineTimerBase};
    wall::WallSession m_session;
    PowerTimer m_power{m_platform.localTime, m_platform.ownTimers,
                       [this](uint8_t code) { return TimerSend(code); }};

    WallLink m_link = WallLink::NoPeer;
    bool m_linkUp = false;
    int m_reopenMs = ReopenFirstMs;
    WallLimits m_limits;
    std::deque<LineJob> m_queue;
    std::optional<Running> m_running;
    int64_t m_runningSinceMs = 0;
    int64_t m_recentCommandMs = 0; // how long the last command ran, for Retry-After
    std::string m_endedWhy;        // set once End ran: nothing starts any more
    bool m_timerCommandQueued = false;
    bool m_started = false; // Start ran: new times restart the timer
    // Units waiting for a read-back. Each goes only when nothing else waits,
    // one unit's read at a time, so a command never waits behind more.
    std::deque<int> m_readBack;
    bool m_cancelling = false; // Cancel is ending the running command
    std::map<int, UnitView> m_units;
    std::map<int, std::function<void(const WallEvent&)>> m_listeners;
    int m_nextListener = 1;
    WallCounters m_counters;
    int64_t m_sentAtMs = -1; // line clock of the last frame out, for answer times
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

using novu::AnswerMatches;

} // namespace novu::service
