#include "wall/LineArbiter.h"

#include <algorithm>

#include "protocol/FrameCodec.h"
#include "protocol/StatusAnswer.h"
#include "protocol/WireFormat.h"

namespace novu {

namespace {

// A late answer to a client's frame still reaches it this long after it went
// out, and this many of its unanswered frames are remembered.
constexpr int LateAnswerMs = 2000;
constexpr std::size_t LateKept = 4;
// Received bytes kept while they may still become a frame: the longest answer.
constexpr std::size_t RxKeep = MaxAnswerLen + 5;

bool Addressed(const LineFrame& frame) {
    // A frame to address 0 goes to every unit and none answers.
    return frame.size() > 3 && frame[3] != 0;
}

} // namespace

bool AnswerMatches(const LineFrame& frame, const LineFrame& answer) {
    if (frame.size() < 4 || answer.size() < 5) {
        return false;
    }
    const bool sameCode = answer[1] == frame[1] ||
                          (frame[1] == StatusRequestCode && answer[1] == StatusAnswerAltCode);
    return sameCode && answer[3] == frame[3];
}

LineArbiter::LineArbiter(ITimerHost& timers, std::function<int64_t()> nowMs,
                         DueTimers& engineTimers, LineSettings settings, int timerBase)
    : m_timers(timers), m_now(std::move(nowMs)), m_engineTimers(engineTimers), m_settings(settings),
      m_windowTimer(timerBase), m_wakeTimer(timerBase + 1) {}

std::size_t LineArbiter::EnginePortImpl::Write(const uint8_t* data, std::size_t len) {
    return m_a.EngineWrite(data, len);
}

std::size_t LineArbiter::EngineWrite(const uint8_t* data, std::size_t len) {
    if (m_line == nullptr) {
        return 0;
    }
    LineFrame frame(data, data + len);
    if (m_onLine) {
        // Only until the client's answer or the end of its window; a second
        // frame of the same tick replaces the first. The engine's time
        // stands still until it goes.
        if (!m_engineHeld) {
            ++m_counts.engineHeld;
        }
        m_engineHeld = std::move(frame);
        m_engineTimers.Hold();
        return len;
    }
    SendEngine(std::move(frame));
    return len;
}

void LineArbiter::SendEngine(LineFrame frame) {
    ++m_counts.engineFrames;
    m_line->Write(frame.data(), frame.size());
    m_engineSentAt = Now();
    if (Addressed(frame)) {
        // A unit that let the last window pass is resent to: it holds the
        // line only as long as an answer takes of late. Should it answer
        // after all, the answer still finds the engine by its frame.
        const int window = frame == m_engineUnanswered
                               ? std::min(EngineWindow(), 2 * m_answerMs + 5)
                               : EngineWindow();
        m_engineAwaitUntil = m_engineSentAt + window;
        m_timers.SetTimer(m_wakeTimer, window);
    } else {
        m_engineAwaitUntil = 0;
    }
    m_engineLast = std::move(frame);
}

bool LineArbiter::EngineAwaiting() const {
    return m_engineAwaitUntil != 0 && Now() < m_engineAwaitUntil;
}

int LineArbiter::AddClient(std::function<void(const uint8_t*, std::size_t)> answer,
                           LineClientOptions options,
                           std::function<void(const LineFrame&, bool)> ended) {
    const int id = m_nextClient++;
    Client& c = m_clients[id];
    c.answer = std::move(answer);
    c.ended = std::move(ended);
    c.options = options;
    return id;
}

void LineArbiter::RemoveClient(int client) {
    m_clients.erase(client);
    // A frame of its on the line runs out its window; what answers it is dropped.
}

int LineArbiter::WindowOf(int client) const {
    const auto it = m_clients.find(client);
    if (it == m_clients.end()) {
        return m_settings.clientWindowMs;
    }
    const Client& c = it->second;
    if (c.options.raw) {
        return m_settings.rawWindowMs;
    }
    const int wanted = std::max(m_settings.clientWindowMs, 2 * m_answerMs + 5);
    const int most = c.resendMs > 0 ? std::max(m_settings.minWindowMs,
                                               c.resendMs * m_settings.clientWindowShare / 100)
                                    : m_settings.maxWindowMs;
    return std::min({wanted, most, m_settings.maxWindowMs});
}

int LineArbiter::EngineWindow() const {
    return std::min(std::max(m_settings.engineWindowMs, 2 * m_answerMs + 5),
                    m_settings.maxWindowMs);
}

void LineArbiter::NoteAnswerTime(int64_t sentAt) {
    const int took = int(std::clamp<int64_t>(Now() - sentAt, 0, 10000));
    // Slow answers count at once, quick ones bring the figure down slowly.
    m_answerMs = took >= m_answerMs ? took : (7 * m_answerMs + took) / 8;
}

void LineArbiter::ClientFrame(int client, LineFrame frame) {
    const auto it = m_clients.find(client);
    if (it == m_clients.end() || frame.empty()) {
        return;
    }
    Client& c = it->second;
    const int64_t now = Now();
    // A resend is the frame the client sent last, again; on, off, on is
    // three frames, however alike the first and the last.
    const bool resend = !c.lastArrived.empty() && frame == c.lastArrived;
    if (resend) {
        // Its spacing is the client's rhythm.
        const int64_t spacing = now - c.lastArrivedAt;
        if (spacing > 0 && spacing < 10000) {
            c.resendMs = int(spacing);
        }
    }
    c.lastArrived = frame;
    c.lastArrivedAt = now;
    if (resend && !c.options.raw) {
        const bool onLine = m_onLine && m_onLine->client == client && m_onLine->frame == frame;
        const bool queued = !c.queue.empty() && c.queue.back() == frame;
        if (onLine || queued) {
            ++m_counts.joined;
            return;
        }
    }
    c.queue.push_back(std::move(frame));
    if (c.queue.size() > m_settings.clientQueueLimit) {
        const std::size_t over = c.queue.size() - m_settings.clientQueueLimit;
        c.queue.erase(c.queue.begin(), c.queue.begin() + long(over));
        m_counts.dropped += over;
        if (!c.dropping && m_say) {
            m_say("frame port: client " + std::to_string(client) +
                  " sends faster than the line carries; its oldest frames are dropped (" +
                  std::to_string(m_settings.clientQueueLimit) + " may wait)");
        }
        c.dropping = true;
    }
    Pump();
}

std::size_t LineArbiter::Waiting() const {
    std::size_t n = 0;
    for (const auto& [id, c] : m_clients) {
        n += c.queue.size();
    }
    return n;
}

bool LineArbiter::Full(int client) const {
    const auto it = m_clients.find(client);
    return it != m_clients.end() && it->second.queue.size() >= m_settings.clientQueueLimit;
}

void LineArbiter::Pump() {
    if (m_pumping) {
        m_pumpAgain = true;
        return;
    }
    m_pumping = true;
    do {
        m_pumpAgain = false;
        if (m_line == nullptr || m_onLine) {
            break;
        }
        if (m_engineHeld) {
            // Its turn comes before any other client's.
            LineFrame frame = std::move(*m_engineHeld);
            m_engineHeld.reset();
            SendEngine(std::move(frame));
            m_engineTimers.Release();
        }
        const int64_t now = Now();
        if (EngineAwaiting()) {
            break; // the wake timer is armed for the end of its window
        }
        if (m_engineAwaitUntil != 0) {
            m_engineUnanswered = m_engineLast; // its window ended without an answer
        }
        m_engineAwaitUntil = 0;
        // The round goes on after the client served last.
        std::vector<int> order;
        for (auto it = m_clients.upper_bound(m_lastServed); it != m_clients.end(); ++it) {
            order.push_back(it->first);
        }
        for (auto it = m_clients.begin(); it != m_clients.end() && it->first <= m_lastServed;
             ++it) {
            order.push_back(it->first);
        }
        for (const int id : order) {
            auto it = m_clients.find(id);
            if (it != m_clients.end() && TryClient(id, it->second, now)) {
                break;
            }
        }
    } while (m_pumpAgain);
    m_pumping = false;
}

bool LineArbiter::TryClient(int id, Client& c, int64_t now) {
    if (c.queue.empty()) {
        c.dropping = false; // the burst is over
        return false;
    }
    const int window = WindowOf(id);
    OnLine on;
    on.client = id;
    on.frame = c.queue.front();
    on.sentAt = now;
    c.queue.pop_front();
    m_lastServed = id;
    ++m_counts.clientFrames;
    m_onLine = std::move(on);
    m_line->Write(m_onLine->frame.data(), m_onLine->frame.size());
    if (!c.options.raw && !Addressed(m_onLine->frame)) {
        // Nothing answers a broadcast: the line is free again at once.
        EndClientFrame();
        return false;
    }
    m_timers.SetTimer(m_windowTimer, window);
    return true;
}

void LineArbiter::EndClientFrame() {
    m_timers.KillTimer(m_windowTimer);
    OnLine on = std::move(*m_onLine);
    m_onLine.reset();
    const auto it = m_clients.find(on.client);
    if (it != m_clients.end()) {
        Client& c = it->second;
        if (!on.answered) {
            c.late.push_back({on.frame, on.sentAt});
            if (c.late.size() > LateKept) {
                c.late.pop_front();
            }
        }
        if (c.ended) {
            // May remove the client; nothing of it is used afterwards.
            const auto ended = c.ended;
            ended(on.frame, on.answered);
        }
    }
    Pump();
}

void LineArbiter::OnTimer(int id) {
    if (id == m_windowTimer && m_onLine) {
        EndClientFrame();
        return;
    }
    if (id == m_wakeTimer) {
        Pump();
    }
}

void LineArbiter::Reset() {
    m_timers.KillTimer(m_windowTimer);
    m_timers.KillTimer(m_wakeTimer);
    m_engineHeld.reset();
    m_engineTimers.Release(); // what the engine waits for now comes as it would
    m_engineAwaitUntil = 0;
    m_rx.clear();
    std::vector<std::function<void()>> ends;
    if (m_onLine) {
        if (const auto it = m_clients.find(m_onLine->client);
            it != m_clients.end() && it->second.ended) {
            ends.push_back(
                [ended = it->second.ended, on = *m_onLine] { ended(on.frame, on.answered); });
        }
        m_onLine.reset();
    }
    for (auto& [id, c] : m_clients) {
        for (const LineFrame& frame : c.queue) {
            if (c.ended) {
                ends.push_back([ended = c.ended, frame] { ended(frame, false); });
            }
        }
        c.queue.clear();
    }
    for (const auto& end : ends) {
        end();
    }
}

void LineArbiter::OnReceived(const uint8_t* bytes, std::size_t count) {
    m_rx.insert(m_rx.end(), bytes, bytes + count);
    std::size_t from = 0;
    std::vector<LineFrame> frames;
    while (from < m_rx.size()) {
        const std::ptrdiff_t pos = FindAnswerFrame(m_rx.data() + from, m_rx.size() - from);
        if (pos == NoFrame) {
            break;
        }
        const std::size_t start = from + std::size_t(pos);
        const std::size_t len = std::size_t(m_rx[start + 2]) + 5;
        frames.emplace_back(m_rx.begin() + long(start), m_rx.begin() + long(start + len));
        from = start + len;
    }
    // What follows the last frame may be the start of the next one.
    const auto stx = std::find(m_rx.begin() + long(from), m_rx.end(), Stx);
    m_rx.erase(m_rx.begin(), stx);
    if (m_rx.size() > RxKeep) {
        m_rx.erase(m_rx.begin(), m_rx.end() - long(RxKeep));
    }
    for (const LineFrame& f : frames) {
        Route(f);
    }
}

void LineArbiter::Route(const LineFrame& answer) {
    if (m_onLine) {
        const auto it = m_clients.find(m_onLine->client);
        if (it != m_clients.end() && it->second.options.raw) {
            // A raw frame takes whatever comes back while it holds the line.
            ToClient(it->second, answer);
            m_onLine->answered = true;
            return;
        }
    }
    // Of the frames this could answer (on the line, the engine's last, a
    // client's that went unanswered in its window), the wall answers the
    // one asked first: two clients asking one unit the same thing each get
    // one answer.
    const int64_t now = Now();
    enum class Owner { None, OnLine, Engine, Late } owner = Owner::None;
    int64_t first = 0;
    Client* lateClient = nullptr;
    std::deque<Client::Late>::iterator late;
    const auto consider = [&](Owner who, int64_t sentAt) {
        if (owner == Owner::None || sentAt < first) {
            owner = who;
            first = sentAt;
            return true;
        }
        return false;
    };
    if (m_onLine && AnswerMatches(m_onLine->frame, answer)) {
        consider(Owner::OnLine, m_onLine->sentAt);
    }
    if (!m_engineLast.empty() && AnswerMatches(m_engineLast, answer)) {
        consider(Owner::Engine, m_engineSentAt);
    }
    for (auto& [id, c] : m_clients) {
        for (auto l = c.late.begin(); l != c.late.end(); ++l) {
            if (now - l->sentAt < LateAnswerMs && AnswerMatches(l->frame, answer) &&
                consider(Owner::Late, l->sentAt)) {
                lateClient = &c;
                late = l;
            }
        }
    }
    switch (owner) {
    case Owner::OnLine: {
        NoteAnswerTime(m_onLine->sentAt);
        if (const auto it = m_clients.find(m_onLine->client); it != m_clients.end()) {
            ToClient(it->second, answer);
        }
        m_onLine->answered = true;
        EndClientFrame();
        return;
    }
    case Owner::Engine:
        NoteAnswerTime(m_engineSentAt);
        m_engineLast.clear(); // answered: a second answer like it is not the engine's
        m_engineUnanswered.clear();
        ToEngine(answer);
        return;
    case Owner::Late:
        NoteAnswerTime(late->sentAt);
        lateClient->late.erase(late);
        ToClient(*lateClient, answer);
        return;
    case Owner::None:
        break;
    }
    if (m_onLine && !EngineAwaiting()) {
        // Nobody's frame matches (a converter's answer, say): the frame on
        // the line is the one it can answer.
        if (const auto it = m_clients.find(m_onLine->client); it != m_clients.end()) {
            ToClient(it->second, answer);
        }
        m_onLine->answered = true;
        EndClientFrame();
        return;
    }
    ToEngine(answer);
}

void LineArbiter::ToEngine(const LineFrame& answer) {
    const bool wasAwaiting = EngineAwaiting();
    m_engineAwaitUntil = 0;
    if (m_engineAnswer) {
        m_engineAnswer(answer.data(), answer.size());
    }
    if (wasAwaiting) {
        // The answer ends its window early: the rest of the engine's wait is free.
        m_timers.KillTimer(m_wakeTimer);
        Pump();
    }
}

void LineArbiter::ToClient(Client& c, const LineFrame& answer) {
    ++m_counts.clientAnswers;
    if (c.answer) {
        c.answer(answer.data(), answer.size());
    }
}

} // namespace novu
