// The wall's line: who may send, what waits, and how a wall ends. The
// commands themselves are built and run in ServiceWall.cpp.
#include <algorithm>

#include "service/line/QtWallPlatform.h"
#include "service/line/ServiceWall.h"
#include "wall/Frames.h"

namespace novu::service {

namespace {

// Refused before anything went out: the queue is full or the wall is gone.
CommandResult Refusal(const std::string& tag, const std::string& why) {
    CommandResult r;
    r.accepted = false;
    r.refusal = why;
    r.text = "refused: " + why;
    r.tag = tag;
    return r;
}

} // namespace

void ServiceWall::WireLine() {
    m_line.SetLine(&ActivePort());
    m_line.SetSay(m_say);
    m_line.SetEngineAnswer([this](const uint8_t* bytes, std::size_t count) {
        if (m_running) {
            m_session.Runner().Deliver(bytes, count, m_entry.link == WallEntry::Link::Lan);
        }
    });
    // After each of the engine's ticks the line may have become free (its
    // frame's window over) for a waiting client.
    m_dueTimers.SetAfterExpiry([this] { m_line.Pump(); });
}

ServiceWall::~ServiceWall() {
    End("the service stopped");
    *m_alive = false;
    m_power.Stop();
    m_listeners.clear();
    m_dueTimers.SetAfterExpiry(nullptr);
    m_session.SetHandlers({});
    // A platform given to the wall outlives it: what is still armed there
    // must find no handler of the wall's.
    for (ITimerHost* host :
         {&m_platform.engineTimers, &m_platform.runnerTimers, &m_platform.ownTimers}) {
        host->SetHandler(nullptr);
    }
}

void ServiceWall::End(const std::string& why) {
    if (!m_endedWhy.empty()) {
        return;
    }
    m_endedWhy = why;
    m_power.Stop();
    const std::string text = "ended: " + why;
    // What waits never started; it ends all the same, so that no front end
    // keeps it "running".
    std::deque<LineJob> queued = std::move(m_queue);
    m_queue.clear();
    for (LineJob& job : queued) {
        CommandResult r = Refusal(job.command.tag, why);
        r.text = text;
        if (job.done) {
            job.done(r);
        }
    }
    if (m_running) {
        // No further frame of it leaves; its result says why it ended.
        m_session.Runner().Box(text);
        m_session.Runner().Abandon();
    }
    // A raw frame on the line or waiting hears of it through its end.
    m_line.Reset();
}

int ServiceWall::RetryAfterSeconds() const {
    // The queue frees a place when the running command ends: about as long
    // as the last one took, or as the running one has taken so far; at
    // least a second.
    const int64_t running = m_running ? m_platform.lineMs() - m_runningSinceMs : 0;
    const int64_t ms = std::max<int64_t>({m_recentCommandMs, running, 1000});
    return int((ms + 999) / 1000);
}

void ServiceWall::Submit(const WallCommand& command,
                         std::function<void(const CommandResult&)> done) {
    LineJob job;
    job.command = command;
    job.done = [this, done = std::move(done)](const CommandResult& r) {
        m_counters.Command(r);
        if (done) {
            done(r);
        }
    };
    if (!m_endedWhy.empty()) {
        Refuse(job, "ended: " + m_endedWhy);
        return;
    }
    if (!m_linkUp) {
        Refuse(job, "the link to the wall is " + std::string(WallLinkText(m_link)));
        return;
    }
    if (QueueFull()) {
        Refuse(job, "the wall is busy: " + std::to_string(m_queue.size()) +
                        " commands wait; try again in " + std::to_string(RetryAfterSeconds()) +
                        " s");
        return;
    }
    m_queue.push_back(std::move(job));
    Pump();
}

ServiceWall::JobState ServiceWall::StateOf(const std::string& tag) const {
    if (m_running && m_running->job.command.tag == tag) {
        return JobState::OnLine;
    }
    for (const LineJob& job : m_queue) {
        if (job.command.tag == tag) {
            return JobState::Queued;
        }
    }
    return JobState::Unknown;
}

bool ServiceWall::Cancel(const std::string& tag) {
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->command.tag == tag) {
            const LineJob job = std::move(*it);
            m_queue.erase(it);
            Refuse(job, "cancelled");
            return true;
        }
    }
    if (m_running && m_running->job.command.tag == tag) {
        m_cancelling = true;
        m_session.Runner().Abandon(); // ends in FinishCommand
        m_cancelling = false;
        return true;
    }
    return false;
}

void ServiceWall::SubmitRaw(std::vector<uint8_t> bytes, std::string tag,
                            std::function<void(const CommandResult&, std::vector<uint8_t>)> done) {
    if (!m_endedWhy.empty() || !m_linkUp) {
        const std::string why =
            !m_endedWhy.empty() ? "ended: " + m_endedWhy
                                : "the link to the wall is " + std::string(WallLinkText(m_link));
        done(Refusal(tag, why), {});
        return;
    }
    // A raw frame is a client of its own for one frame: it takes every
    // answer that comes back within its window.
    auto received = std::make_shared<std::vector<uint8_t>>();
    auto id = std::make_shared<int>(0);
    *id =
        m_line.AddClient([received](const uint8_t* b,
                                    std::size_t n) { received->insert(received->end(), b, b + n); },
                         LineClientOptions{.raw = true},
                         [this, id, received, tag, done = std::move(done)](const LineFrame&, bool) {
                             m_line.RemoveClient(*id);
                             CommandResult r;
                             r.accepted = true;
                             r.tag = tag;
                             const auto frames =
                                 wall::FindFrames(received->data(), received->size());
                             r.text = "RAW: " + std::to_string(frames.size()) + " answer frame" +
                                      (frames.size() == 1 ? "" : "s");
                             if (!m_endedWhy.empty()) {
                                 r.text += "; ended: " + m_endedWhy;
                             }
                             done(r, *received);
                         });
    m_line.ClientFrame(*id, std::move(bytes));
}

int ServiceWall::AddClient(std::function<void(const uint8_t*, std::size_t)> answer) {
    return m_line.AddClient(std::move(answer));
}

void ServiceWall::RemoveClient(int client) {
    m_line.RemoveClient(client);
}

void ServiceWall::ClientFrame(int client, std::vector<uint8_t> frame) {
    if (!m_linkUp || !m_endedWhy.empty()) {
        // Nothing can go out; the client hears silence, as from a wall
        // that is switched off, and retries as it always does.
        return;
    }
    m_line.ClientFrame(client, std::move(frame));
}

void ServiceWall::Refuse(const LineJob& job, const std::string& why) {
    const CommandResult r = Refusal(job.command.tag, why);
    if (job.done) {
        job.done(r);
    }
    if (job.rawDone) {
        job.rawDone(r, {});
    }
}

void ServiceWall::Pump() {
    while (!m_running && m_linkUp && m_endedWhy.empty() && !m_queue.empty()) {
        LineJob job = std::move(m_queue.front());
        m_queue.pop_front();
        // How long commands take, for a front end told to come back later.
        const int64_t started = m_platform.lineMs();
        m_runningSinceMs = started;
        job.done = [this, started, done = std::move(job.done)](const CommandResult& r) {
            m_recentCommandMs = m_platform.lineMs() - started;
            if (done) {
                done(r);
            }
        };
        StartCommand(std::move(job));
    }
    if (!m_running && m_linkUp && m_endedWhy.empty() && m_queue.empty()) {
        StartReadBack();
    }
    m_line.Pump();
}

void ServiceWall::OnReceived(const uint8_t* bytes, std::size_t count, bool) {
    m_line.OnReceived(bytes, count);
}

// --- the power timer -------------------------------------------------------

bool ServiceWall::TimerSend(uint8_t code) {
    const char* what = code == PowerOnCommand ? "ON" : "OFF";
    if (!m_linkUp || m_timerCommandQueued || !m_endedWhy.empty()) {
        // Refused: the timer tries again within the entry's minute.
        return false;
    }
    if (QueueFull()) {
        // Taken as fired: trying again within the minute would find the
        // same queue.
        m_say(std::string("timer: power ") + what + " skipped: " + std::to_string(m_queue.size()) +
              " commands wait");
        return true;
    }
    m_timerCommandQueued = true;
    m_say(std::string("timer: power ") + what + " fires");
    LineJob job;
    job.command.kind = WallCommand::Kind::Power;
    job.command.on = code == PowerOnCommand;
    job.command.targets.kind = Targets::Kind::All;
    job.command.tag = "timer";
    job.done = [this](const CommandResult& r) {
        m_timerCommandQueued = false;
        m_counters.Command(r);
        m_say("timer: " + r.text);
    };
    // The schedule goes before what waits: its minute is short.
    m_queue.push_front(std::move(job));
    Pump();
    return true;
}

} // namespace novu::service
