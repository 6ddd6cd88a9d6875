// Virtual-time test host for the protocol core: a clock that tests advance,
// timers that fire in order of their due time, links that record what left
// and when, and a scripted wall that answers per unit after a delay.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/ProtocolEngine.h"
#include "engine/Seams.h"
#include "engine/SessionState.h"
#include "protocol/FrameCodec.h"

namespace novu::test {

using Bytes = std::vector<uint8_t>;

class VirtualTimerHost : public ITimerHost {
  public:
    struct Arm {
        long at;
        int id;
        int ms;
    };

    void SetTimer(int id, int ms) override {
        m_timers[id] = Due{m_now + ms, m_seq++};
        m_arms.push_back({m_now, id, ms});
    }
    void KillTimer(int id) override { m_timers.erase(id); }
    bool IsArmed(int id) const override { return m_timers.count(id) != 0; }
    void Pause(int ms) override {
        m_now += ms;
        m_pauses.push_back(ms);
    }
    void SetHandler(std::function<void(int)> handler) override { m_handler = std::move(handler); }

    // Something else that happens at a virtual time (an answer arriving).
    void At(long when, std::function<void()> what) { m_events.push_back({when, m_seq++, what}); }

    long Now() const { return m_now; }
    bool Armed(int id) const { return m_timers.count(id) != 0; }
    long DueOf(int id) const { return m_timers.at(id).at; }
    const std::vector<Arm>& Arms() const { return m_arms; }
    const std::vector<int>& Pauses() const { return m_pauses; }
    // The last arming of id, or nullptr.
    const Arm* LastArm(int id) const {
        for (auto it = m_arms.rbegin(); it != m_arms.rend(); ++it) {
            if (it->id == id)
                return &*it;
        }
        return nullptr;
    }

    // Runs everything due up to now + ms, in order of due time (then of arming).
    void Advance(long ms) { RunUntil(m_now + ms); }
    void RunUntil(long end) {
        for (;;) {
            bool found = false;
            long bestAt = 0;
            long bestSeq = 0;
            int bestTimer = -1;
            std::size_t bestEvent = SIZE_MAX;
            auto better = [&](long at, long seq) {
                return !found || at < bestAt || (at == bestAt && seq < bestSeq);
            };
            for (const auto& [id, due] : m_timers) {
                if (due.at <= end && better(due.at, due.seq)) {
                    found = true, bestAt = due.at, bestSeq = due.seq, bestTimer = id;
                    bestEvent = SIZE_MAX;
                }
            }
            for (std::size_t i = 0; i < m_events.size(); ++i) {
                const auto& e = m_events[i];
                if (e.at <= end && better(e.at, e.seq)) {
                    found = true, bestAt = e.at, bestSeq = e.seq, bestEvent = i, bestTimer = -1;
                }
            }
            if (!found)
                break;
            // A pause may have pushed the clock past a due time: it fires late.
            m_now = std::max(m_now, bestAt);
            if (bestEvent != SIZE_MAX) {
                auto what = m_events[bestEvent].what;
                m_events.erase(m_events.begin() + long(bestEvent));
                what();
            } else {
                // A one-shot timer: a window timer keeps firing until killed,
                // but every engine tick kills its own first, so one-shot it is.
                m_timers.erase(bestTimer);
                if (m_handler)
                    m_handler(bestTimer);
            }
        }
        m_now = std::max(m_now, end);
    }
    // Runs until nothing is armed or pending (bounded).
    void RunToIdle(long limit = 600000) {
        const long end = m_now + limit;
        while ((!m_timers.empty() || !m_events.empty()) && m_now < end) {
            long next = end;
            for (const auto& [id, due] : m_timers)
                next = std::min(next, due.at);
            for (const auto& e : m_events)
                next = std::min(next, e.at);
            RunUntil(std::max(next, m_now));
        }
    }

  private:
    struct Due {
        long at;
        long seq;
    };
    struct Event {
        long at;
        long seq;
        std::function<void()> what;
    };
    long m_now = 0;
    long m_seq = 0;
    std::map<int, Due> m_timers;
    std::vector<Event> m_events;
    std::vector<Arm> m_arms;
    std::vector<int> m_pauses;
    std::function<void(int)> m_handler;
};

struct Sent {
    long at;
    Bytes bytes;
};

class RecordingLink : public ILink {
  public:
    explicit RecordingLink(VirtualTimerHost& clock) : m_clock(clock) {}
    std::size_t Write(const uint8_t* data, std::size_t len) override {
        Bytes b(data, data + len);
        sent.push_back({m_clock.Now(), b});
        if (onWrite)
            onWrite(b);
        return len;
    }
    std::vector<Sent> sent;
    std::function<void(const Bytes&)> onWrite;

  private:
    VirtualTimerHost& m_clock;
};

// When each frame left.
inline std::vector<long> Times(const std::vector<Sent>& sent) {
    std::vector<long> out;
    for (const auto& f : sent)
        out.push_back(f.at);
    return out;
}

class FakeUi : public IConsoleUi {
  public:
    void SetBusyCursor(bool busy) override { calls.push_back(busy ? "busy" : "normal"); }
    void PushFields() override { ++pushes; }
    void PullFields() override { ++pulls; }
    void EnableMainControls(bool enable) override {
        calls.push_back(enable ? "enable" : "disable");
        if (onEnableMainControls)
            onEnableMainControls(enable);
    }
    int CheckedInput() override { return input; }
    void ShowMessageBox(const std::string& text) override { boxes.push_back(text); }
    void ShowMessage(int index) override {
        messages.push_back(index);
        if (onMessage)
            onMessage(index);
    }
    void RefreshStatus() override {
        calls.push_back("refresh-status");
        if (onRefreshStatus)
            onRefreshStatus();
    }
    void RefreshPicture() override {
        calls.push_back("refresh-picture");
        if (onRefreshPicture)
            onRefreshPicture();
    }
    void RefreshTracking() override {
        calls.push_back("refresh-tracking");
        if (onRefreshTracking)
            onRefreshTracking();
    }
    void LockDialog(ToolDialog dialog, bool lock) override { locks.push_back({dialog, lock}); }
    void AppendTraffic(const std::string& text, Rgb colour) override {
        traffic.push_back({text, colour});
    }
    void OnWindowTimer(int id) override { windowTimers.push_back(id); }
    void UnitSilent(int unit, uint8_t command) override { silentUnits.push_back({unit, command}); }
    void UnitAnswered(int unit) override { answeredUnits.push_back(unit); }

    int input = 0;
    int pushes = 0;
    int pulls = 0;
    std::vector<std::string> calls;
    std::vector<std::string> boxes;
    std::vector<int> messages;
    std::vector<std::pair<ToolDialog, bool>> locks;
    std::vector<std::pair<std::string, Rgb>> traffic;
    std::vector<int> windowTimers;
    std::vector<std::pair<int, int>> silentUnits; // unit, command byte
    std::vector<int> answeredUnits;
    std::function<void()> onRefreshStatus, onRefreshPicture, onRefreshTracking;
    // The message dialog is modal: a test can run the event loop it would run.
    std::function<void(int)> onMessage;
    std::function<void(bool)> onEnableMainControls;
};

// The engine wired to the virtual host. The scripted wall answers every frame
// addressed to a unit that is not silent, after `delay` ms, with an answer of
// the same code; on the serial link or the LAN link as the state says.
struct Bench {
    SessionState s;
    VirtualTimerHost timers;
    RecordingLink serial{timers};
    RecordingLink lan{timers};
    FakeUi ui;
    ProtocolEngine engine{s, timers, serial, lan, ui};

    std::set<int> silent;
    bool wallSilent = true;
    long delay = 5;

    Bench() {
        timers.SetHandler([this](int id) { engine.OnEngineTimer(id); });
        serial.onWrite = [this](const Bytes& b) { Answer(b); };
        lan.onWrite = [this](const Bytes& b) { Answer(b); };
        s.Connected = 1;
        s.LanMode = 1;
    }

    void Answering(std::set<int> silentUnits = {}) {
        wallSilent = false;
        silent = std::move(silentUnits);
    }

    // Frames that left, on whichever link is in use.
    const std::vector<Sent>& Frames() const { return s.LanMode == 1 ? lan.sent : serial.sent; }

    static Bytes AnswerFor(const Bytes& frame) {
        const uint8_t data[2] = {frame.size() > 3 ? frame[3] : uint8_t(0), 0x01};
        Bytes out(7);
        BuildAnswerFrame(frame[1], data, 2, out.data());
        return out;
    }

    void Deliver(const Bytes& bytes) {
        if (s.LanMode == 1) {
            engine.OnLanData(bytes.data(), bytes.size());
        } else {
            engine.OnSerialBatch(bytes.data(), bytes.size());
        }
    }

    void Answer(const Bytes& frame) {
        if (wallSilent || frame.size() < 4)
            return;
        if (frame[3] == 0 || silent.count(frame[3]))
            return; // broadcast or silent unit
        const Bytes answer = AnswerFor(frame);
        timers.At(timers.Now() + delay, [this, answer] { Deliver(answer); });
    }
};

inline Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v)
        out.push_back(uint8_t(x));
    return out;
}

} // namespace novu::test
