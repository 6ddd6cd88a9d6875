// The wall library on the console's engine in virtual time, with a scripted
// wall that answers per unit after a few milliseconds: a plan's frames, its
// spacing and what each unit is reported to have done can be checked without
// a socket.
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "SplitTimers.h"
#include "core/VirtualHost.h"
#include "fixtures/StatusAnswerData.h"
#include "protocol/FrameCodec.h"
#include "transport/OwnerThread.h"
#include "wall/Plan.h"
#include "wall/Runner.h"

namespace novu::wall::test {

using novu::test::Bytes;
using novu::test::RecordingLink;
using novu::test::SplitTimers;
using novu::test::VirtualTimerHost;

inline Bytes Answer(uint8_t code, const Bytes& data) {
    Bytes out(data.size() + 5);
    BuildAnswerFrame(code, data.data(), uint8_t(data.size()), out.data());
    return out;
}

// A status answer's data of unit id: power on, input byte and temperatures as
// given, 12 hours elapsed.
inline Bytes StatusData(uint8_t id, uint8_t input = 11, uint8_t t1 = 40, uint8_t t2 = 0x80) {
    return novu::test::StatusAnswerData({.id = id,
                                         .reserved1 = 1,
                                         .power = 1,
                                         .input = input,
                                         .resolution = 13,
                                         .temperature1 = t1,
                                         .temperature2 = t2,
                                         .fanHealth = '1',
                                         .firmware = {1, 0, 0, 7, 0, 3, 2},
                                         .ipSerial = {1, 2, 3, 4, 5, 6, 7, 8},
                                         .elapsed = {0, 0, 0, 0, 1, 2}});
}

inline Bytes StatusAnswer(uint8_t id, uint8_t input = 11, uint8_t t1 = 40, uint8_t t2 = 0x80) {
    return Answer(0x87, StatusData(id, input, t1, t2));
}

// Posted calls run on the virtual clock, right after the poster returns.
class ClockOwner : public IOwnerThread {
  public:
    explicit ClockOwner(VirtualTimerHost& clock) : m_clock(clock) {}
    void Post(std::function<void()> call) override { m_clock.At(m_clock.Now(), std::move(call)); }

  private:
    VirtualTimerHost& m_clock;
};

inline std::vector<TargetOutcome::State> States(const RunOutcome& out) {
    std::vector<TargetOutcome::State> states;
    for (const TargetOutcome& t : out.targets) {
        states.push_back(t.state);
    }
    return states;
}

// What the scripted wall sends back for a frame; nothing for a silent unit
// or a broadcast.
struct ScriptedWall {
    std::set<int> silent;
    std::optional<Bytes> Reply(const Bytes& frame) const {
        if (frame.size() < 5 || frame[3] == 0 || silent.count(frame[3]) != 0) {
            return std::nullopt;
        }
        if (frame[1] == 0x87 && frame[3] <= 100) {
            return StatusAnswer(frame[3]);
        }
        return Answer(frame[1], {frame[3], 0x01});
    }
};

struct WallBench {
    SessionState s;
    VirtualTimerHost clock;
    SplitTimers split{clock};
    TrackedTimers timers{split.First()};
    RecordingLink serial{clock};
    RecordingLink lan{clock};
    HeadlessConsole console;
    ProtocolEngine engine{s, timers, serial, lan, console};
    JobRunner runner{s, engine, timers, console, split.Second()};
    ScriptedWall wall;
    RunSettings settings;

    WallBench(int columns = 3, int rows = 1, int retries = 3) {
        settings.columns = columns;
        settings.rows = rows;
        settings.retries = retries;
        timers.SetHandler([this](int id) {
            engine.OnEngineTimer(id);
            runner.EngineTicked();
        });
        console.onAnswered = [this](int unit) { runner.UnitAnswered(unit); };
        console.onSilent = [this](int unit, uint8_t) { runner.UnitSilent(unit); };
        console.onBox = [this](const std::string& text) { runner.Box(text); };
        lan.onWrite = [this](const Bytes& frame) {
            if (const auto answer = wall.Reply(frame)) {
                clock.At(clock.Now() + 5,
                         [this, a = *answer] { runner.Deliver(a.data(), a.size(), true); });
            }
        };
        s.Connected = 1;
        s.LanMode = 1;
    }

    // Runs plan to its end (bounded), as a front end waits for it.
    RunOutcome Run(const Plan& plan, JobRunner::Options options = {}) {
        std::optional<RunOutcome> out;
        runner.Start(plan, settings, options, [&out](const RunOutcome& o) { out = o; });
        const long end = clock.Now() + 600000;
        while (!out && clock.Now() < end) {
            clock.Advance(1);
        }
        endedAt = clock.Now();
        return out.value_or(RunOutcome{});
    }

    std::vector<Bytes> Frames() const {
        std::vector<Bytes> frames;
        for (const auto& f : lan.sent) {
            frames.push_back(f.bytes);
        }
        return frames;
    }

    long endedAt = 0;
};

inline Aim AllUnits() {
    Aim aim;
    aim.addressing = Addressing::All;
    return aim;
}

inline Aim Units(std::vector<int> units) {
    Aim aim;
    aim.addressing = Addressing::Unit;
    aim.units = std::move(units);
    return aim;
}

inline Aim Broadcast() {
    Aim aim;
    aim.addressing = Addressing::Broadcast;
    return aim;
}

} // namespace novu::wall::test
