// One wall of the service in process, on the virtual clock of the core
// tests: its three timer hosts are views of one VirtualTimerHost, its posted
// calls run on that clock, its time of day is the clock's, and its link is a
// real loopback socket whose descriptor the test watches and reads. A
// scripted wall at the socket's other end answers each frame a few virtual
// milliseconds after it left, unless its unit is silent; so what goes out,
// when, and what each command's sender hears can be checked to the
// millisecond without waiting for any of it.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/VirtualHost.h"
#include "service/line/ServiceWall.h"
#include "transport/test_lan_helpers.h"
#include "wall/SplitTimers.h"
#include "wall/WallBench.h"

namespace novu::service::test {

using novu::test::Bytes;
using novu::test::LoopbackServer;
using novu::test::Sent;
using novu::test::SplitTimers;
using novu::test::VirtualTimerHost;

// How long a descriptor may take to become ready: only a fault waits so long.
constexpr int ReadyBoundMs = 10000;

// Descriptor watches the test runs itself: Fire waits until the descriptor
// watched for an event is ready and runs its callback, at the virtual time
// the test is at.
class DrivenWatcher : public IFdWatcher {
  public:
    void Watch(int fd, FdEvent event, std::function<void()> onEvent) override {
        m_watches[{fd, event}] = std::move(onEvent);
    }
    void Unwatch(int fd, FdEvent event) override { m_watches.erase({fd, event}); }
    int Watched(FdEvent event) const {
        for (const auto& [key, callback] : m_watches) {
            if (key.second == event) {
                return key.first;
            }
        }
        return -1;
    }
    // False when nothing is watched for event or it never became ready.
    bool Fire(FdEvent event) {
        const int fd = Watched(event);
        if (fd < 0) {
            return false;
        }
        pollfd p{fd, short(event == FdEvent::Readable ? POLLIN : POLLOUT), 0};
        if (poll(&p, 1, ReadyBoundMs) != 1) {
            return false;
        }
        auto callback = m_watches.at({fd, event}); // it may unwatch itself
        callback();
        return true;
    }

  private:
    std::map<std::pair<int, FdEvent>, std::function<void()>> m_watches;
};

// The local date and time: a given time of day on day 100 at virtual time 0.
class DayClock : public IClock {
  public:
    DayClock(VirtualTimerHost& clock, int hour, int minute, int second)
        : m_clock(clock), m_startMs((hour * 3600L + minute * 60L + second) * 1000L) {}
    TimeOfDay Now() override { return NowInstant().time; }
    LocalInstant NowInstant() override {
        constexpr long DayMs = 86400000;
        const long ms = m_startMs + m_clock.Now();
        const long inDay = ms % DayMs;
        return {100 + ms / DayMs,
                {int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60)},
                int(inDay % 1000)};
    }

  private:
    VirtualTimerHost& m_clock;
    long m_startMs;
};

// What a command's sender heard, and when.
struct Heard {
    std::optional<CommandResult> result;
    long at = -1;
};

// Engine log lines with the virtual time they were written at.
struct TimedLog : ILog {
    explicit TimedLog(VirtualTimerHost& clock) : clock(clock) {}
    bool Enabled(LogTopic topic) const override { return topic == LogTopic::Engine; }
    void Write(LogTopic, const std::string& line) override { lines.push_back({clock.Now(), line}); }
    // When the first line containing part was written; -1 when none was.
    long When(const std::string& part) const {
        for (const auto& [at, line] : lines) {
            if (line.find(part) != std::string::npos) {
                return at;
            }
        }
        return -1;
    }
    VirtualTimerHost& clock;
    std::vector<std::pair<long, std::string>> lines;
};

struct WallOnClock {
    VirtualTimerHost clock;
    SplitTimers hosts{clock, 3};
    DrivenWatcher watcher;
    wall::test::ClockOwner owner{clock};
    DayClock day{clock, 7, 59, 50};
    static constexpr int64_t EpochAtZeroMs = 1800000000000;
    WallPlatform platform{hosts.Host(0),
                          hosts.Host(1),
                          hosts.Host(2),
                          watcher,
                          owner,
                          day,
                          [this] { return int64_t(clock.Now()); },
                          [this] { return EpochAtZeroMs + clock.Now(); }};
    TimedLog log{clock};
    LoopbackServer listener;
    WallEntry entry;
    wall::test::ScriptedWall script; // which units stay silent
    long answerMs = 5;               // how long a unit takes to answer
    std::unique_ptr<ServiceWall> wall;
    int peer = -1;            // the scripted wall's end of the link
    std::vector<Sent> frames; // what reached the scripted wall, and when it left
    std::vector<std::pair<long, std::string>> said;
    std::vector<WallEvent> events;
    std::map<std::string, Heard> heard; // by tag
    std::vector<std::string> endings;   // tags, in the order their results came

    explicit WallOnClock(int columns, int rows = 1, int retries = 2) {
        entry.name = "lobby";
        entry.host = "127.0.0.1";
        entry.port = listener.Port();
        entry.columns = columns;
        entry.rows = rows;
        entry.retries = retries;
    }
    ~WallOnClock() {
        wall.reset();
        ClosePeer();
    }

    // Builds the wall of entry and opens its link; true once it is connected.
    bool Start() {
        wall = std::make_unique<ServiceWall>(
            entry, 0,
            [this](const std::string& line) {
                said.push_back({clock.Now(), line});
            },
            &log, platform);
        wall->Subscribe([this](const WallEvent& e) { OnEvent(e); });
        wall->Start();
        return Connect();
    }

    // The connect under way completes: connected (the scripted wall takes
    // the connection) or refused. True when connected.
    bool Connect() {
        const uint64_t before = wall->Counters().BytesOut();
        if (!watcher.Fire(FdEvent::Writable) || wall->Link() != WallLink::Connected) {
            return false;
        }
        ClosePeer();
        peer = listener.Accept(ReadyBoundMs);
        m_outRead = before;
        m_partial.clear();
        return peer >= 0;
    }

    // The scripted wall goes: its end of the link closes, and the wall
    // reads the end of the stream.
    void Hangup() {
        ClosePeer();
        EXPECT_TRUE(watcher.Fire(FdEvent::Readable));
    }

    std::string Submit(WallCommand command, std::string tag) {
        command.tag = tag;
        wall->Submit(command, [this, tag](const CommandResult& r) {
            heard[tag] = {r, clock.Now()};
            endings.push_back(tag);
        });
        return tag;
    }

    // Runs the clock until done() holds, in steps of a millisecond, at most
    // limitMs; true when done() held.
    bool RunUntil(const std::function<bool()>& done, long limitMs = 600000) {
        const long end = clock.Now() + limitMs;
        while (!done()) {
            if (clock.Now() >= end) {
                return false;
            }
            clock.Advance(1);
        }
        return true;
    }
    bool RunUntilHeard(const std::string& tag, long limitMs = 600000) {
        return RunUntil([&] { return heard.count(tag) != 0; }, limitMs);
    }

    // When said lines containing part were said.
    std::vector<long> SaidAt(const std::string& part) const {
        std::vector<long> at;
        for (const auto& [when, line] : said) {
            if (line.find(part) != std::string::npos) {
                at.push_back(when);
            }
        }
        return at;
    }
    // The frames of that code that left, as (time, unit).
    std::vector<std::pair<long, int>> FramesOf(uint8_t code, long from = 0) const {
        std::vector<std::pair<long, int>> out;
        for (const Sent& f : frames) {
            if (f.at >= from && f.bytes.size() > 3 && f.bytes[1] == code) {
                out.push_back({f.at, f.bytes[3]});
            }
        }
        return out;
    }

    // The scripted wall sends bytes; the wall reads them as its socket says.
    void PeerSends(const Bytes& bytes) {
        if (peer < 0 || write(peer, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            return;
        }
        const uint64_t target = wall->Counters().BytesIn() + bytes.size();
        for (int reads = 0; wall->Counters().BytesIn() < target; ++reads) {
            if (reads == 100 || !watcher.Fire(FdEvent::Readable)) {
                ADD_FAILURE() << "the wall did not read what its peer sent";
                return;
            }
        }
    }

  private:
    void OnEvent(const WallEvent& e) {
        events.push_back(e);
        if (e.kind == WallEvent::Kind::Traffic && e.text.rfind("out ", 0) == 0) {
            // The event comes before the bytes are written: they are read
            // off the socket once the write has returned, at the same time.
            clock.At(clock.Now(), [this] { TakeFrames(); });
        }
    }

    void TakeFrames() {
        while (peer >= 0 && m_outRead < wall->Counters().BytesOut()) {
            pollfd p{peer, POLLIN, 0};
            uint8_t buf[4096];
            const std::size_t want =
                std::min<std::size_t>(sizeof buf, wall->Counters().BytesOut() - m_outRead);
            const ssize_t n = poll(&p, 1, ReadyBoundMs) == 1 ? read(peer, buf, want) : -1;
            if (n <= 0) {
                ADD_FAILURE() << "what the wall sent did not arrive";
                return;
            }
            m_outRead += uint64_t(n);
            m_partial.insert(m_partial.end(), buf, buf + n);
        }
        // Command frames: STX, code, LEN, unit, LEN - 1 data bytes, ETX.
        while (m_partial.size() >= 4) {
            const std::size_t len = m_partial[0] == 0x02 ? m_partial[2] + 4u : m_partial.size();
            if (m_partial.size() < len) {
                break;
            }
            const Bytes frame(m_partial.begin(), m_partial.begin() + long(len));
            m_partial.erase(m_partial.begin(), m_partial.begin() + long(len));
            frames.push_back({clock.Now(), frame});
            if (const auto answer = script.Reply(frame)) {
                clock.At(clock.Now() + answerMs, [this, a = *answer] { PeerSends(a); });
            }
        }
    }

    void ClosePeer() {
        if (peer >= 0) {
            listener.CloseOrderly(peer);
        }
        peer = -1;
    }

    uint64_t m_outRead = 0; // bytes of the wall's read off the peer's end
    Bytes m_partial;        // the start of a frame still to come
};

inline WallCommand Status(std::vector<int> units = {}) {
    WallCommand c;
    c.kind = WallCommand::Kind::Status;
    if (!units.empty()) {
        c.targets.kind = Targets::Kind::Units;
        c.targets.units = std::move(units);
    }
    return c;
}

inline WallCommand Power(bool on, Targets::Kind targets = Targets::Kind::All) {
    WallCommand c;
    c.kind = WallCommand::Kind::Power;
    c.on = on;
    c.targets.kind = targets;
    return c;
}

} // namespace novu::service::test
