// Who may put a frame on a wall's line, and whose answer comes back. The
// engine (the service's commands, the power timer's firings) and any number
// of clients (the console or scripts through the frame port, an admin's raw
// frame) share one line; it is lent for one frame and that frame's answer
// window, never for a whole command.
//
// - A frame goes out when the line is free: no frame is on it, or the one
//   on it was answered or let its window pass. Nobody waits for a frame
//   that has not gone out yet: the pauses inside a command (a read's wait
//   after its answer, the spacing of the power steps) are free line time.
// - The engine's frame that comes while a client's frame is on the line
//   waits for that frame's answer or the end of its window, and goes before
//   any other client's. Meanwhile the engine's timers stand still, so that
//   its frame gets its whole answer wait from when it went out: its retries
//   and its silent units come out as they would on a line of its own.
// - Clients take turns in a round; each keeps a bounded queue, oldest
//   dropped first. A resend of a frame the client already waits on joins it,
//   and its answer reaches the client once.
// - An answer goes to the client whose frame it answers (same command code,
//   same unit), else to the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Seams.h"
#include "wall/DueTimers.h"

namespace novu {

using LineFrame = std::vector<uint8_t>;

// Whether answer answers frame: the same command code (a status request is
// also answered by the short status 0x67) and the same unit.
bool AnswerMatches(const LineFrame& frame, const LineFrame& answer);

struct LineSettings {
    // How long a client's frame holds the line for its answer, at least. A
    // unit answers within a few milliseconds; the console resends every
    // 50 ms (its shortest delay is 40), and its answer must be back before
    // its next tick looks, or the resend and the late answer confuse it.
    int clientWindowMs = 30;
    // Units that answer slowly stretch the windows to twice the time the
    // line's answers took of late, up to this.
    int maxWindowMs = 300;
    // Fitted to a client's own rhythm: at most this share (percent) of the
    // spacing of its resends, and never below minWindowMs.
    int clientWindowShare = 60;
    int minWindowMs = 10;
    // How long the engine's frame holds the line for its answer, at least.
    // The engine itself waits longer (until its next tick); the rest is
    // free line time.
    int engineWindowMs = 40;
    // A raw frame's window: everything that comes back within it is its.
    int rawWindowMs = 300;
    // Frames a client may have waiting; beyond, its oldest are dropped.
    std::size_t clientQueueLimit = 8;
};

struct LineClientOptions {
    // Takes every answer while its frame is on the line, and keeps the line
    // for its whole window (an admin's raw frame).
    bool raw = false;
};

class LineArbiter {
  public:
    // timers: the arbiter's own (two IDs, from timerBase). nowMs: the same
    // clock engineTimers counts on; they are held while the engine's frame
    // waits for the line.
    LineArbiter(ITimerHost& timers, std::function<int64_t()> nowMs, DueTimers& engineTimers,
                LineSettings settings = {}, int timerBase = 1);
    LineArbiter(const LineArbiter&) = delete;
    LineArbiter& operator=(const LineArbiter&) = delete;

    // Frames a client may have waiting from now on (LineSettings).
    void SetClientQueueLimit(std::size_t frames) { m_settings.clientQueueLimit = frames; }
    // Where frames go; null while there is no line.
    void SetLine(ILink* line) { m_line = line; }
    // The engine's answers, whole frames.
    void SetEngineAnswer(std::function<void(const uint8_t*, std::size_t)> deliver) {
        m_engineAnswer = std::move(deliver);
    }
    // One line for the journal (a client's dropped frames).
    void SetSay(std::function<void(const std::string&)> say) { m_say = std::move(say); }
    // The engine writes here instead of the line.
    ILink& EnginePort() { return m_enginePort; }

    // answer receives the answers to the client's frames; ended runs when a
    // frame's window closed (answered or not).
    int AddClient(std::function<void(const uint8_t*, std::size_t)> answer,
                  LineClientOptions options = {},
                  std::function<void(const LineFrame&, bool answered)> ended = {});
    void RemoveClient(int client);
    void ClientFrame(int client, LineFrame frame);

    // Bytes from the line, in whatever pieces they came.
    void OnReceived(const uint8_t* bytes, std::size_t count);
    // Looks again whether something may go out (after the engine was given
    // a command outside one of its ticks).
    void Pump();
    // The line is gone: what waits and what is on the line is dropped.
    void Reset();

    // Handles the arbiter's own timers; the owner routes their IDs here.
    void OnTimer(int id);
    bool OwnsTimer(int id) const { return id == m_windowTimer || id == m_wakeTimer; }

    struct Counts {
        uint64_t engineFrames = 0;
        uint64_t engineHeld = 0; // engine frames that waited for a client's answer
        uint64_t clientFrames = 0;
        uint64_t joined = 0;  // resends that joined a waiting frame
        uint64_t dropped = 0; // client frames dropped beyond a queue's limit
        uint64_t clientAnswers = 0;
    };
    const Counts& Stats() const { return m_counts; }
    // Frames waiting, over every client; whether one client's queue is full.
    std::size_t Waiting() const;
    bool Full(int client) const;
    bool ClientOnLine() const { return m_onLine.has_value(); }
    bool EngineAwaiting() const;
    // The window a client's frames get now, and the engine's.
    int WindowOf(int client) const;
    int EngineWindow() const;
    // How long answers took of late, in ms (a decaying maximum).
    int AnswerTime() const { return m_answerMs; }

  private:
    class EnginePortImpl final : public ILink {
      public:
        explicit EnginePortImpl(LineArbiter& a) : m_a(a) {}
        std::size_t Write(const uint8_t* data, std::size_t len) override;

      private:
        LineArbiter& m_a;
    };
    struct Client {
        std::function<void(const uint8_t*, std::size_t)> answer;
        std::function<void(const LineFrame&, bool)> ended;
        LineClientOptions options;
        std::deque<LineFrame> queue;
        bool dropping = false; // within a burst of drops, already said
        // The last frame that arrived, for the spacing of its resends.
        LineFrame lastArrived;
        int64_t lastArrivedAt = 0;
        int resendMs = 0; // 0: not seen yet
        // The last frames whose windows closed without an answer: a late
        // answer still finds its frame.
        struct Late {
            LineFrame frame;
            int64_t sentAt = 0;
        };
        std::deque<Late> late;
    };
    struct OnLine {
        int client = 0;
        LineFrame frame;
        int64_t sentAt = 0;
        bool answered = false;
    };

    std::size_t EngineWrite(const uint8_t* data, std::size_t len);
    void SendEngine(LineFrame frame);
    void EndClientFrame();
    void Route(const LineFrame& answer);
    void ToEngine(const LineFrame& answer);
    void ToClient(Client& c, const LineFrame& answer);
    void NoteAnswerTime(int64_t sentAt);
    bool TryClient(int id, Client& c, int64_t now);
    int64_t Now() const { return m_now(); }

    ITimerHost& m_timers;
    std::function<int64_t()> m_now;
    DueTimers& m_engineTimers;
    LineSettings m_settings;
    int m_windowTimer;
    int m_wakeTimer;
    ILink* m_line = nullptr;
    EnginePortImpl m_enginePort{*this};
    std::function<void(const uint8_t*, std::size_t)> m_engineAnswer;
    std::function<void(const std::string&)> m_say;

    std::map<int, Client> m_clients;
    int m_nextClient = 1;
    int m_lastServed = 0; // the round's place
    std::optional<OnLine> m_onLine;
    std::optional<LineFrame> m_engineHeld;
    LineFrame m_engineLast;
    LineFrame m_engineUnanswered; // the engine's last frame whose window passed unanswered
    int64_t m_engineSentAt = 0;
    int m_answerMs = 0;
    int64_t m_engineAwaitUntil = 0; // 0: not awaiting
    std::vector<uint8_t> m_rx;      // received bytes not yet a whole frame
    bool m_pumping = false;
    bool m_pumpAgain = false;
    Counts m_counts;
};

} // namespace novu
