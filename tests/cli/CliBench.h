// novu-cli's runner on the real engine in virtual time, with a scripted wall
// that answers through the runner as the links do: what a parsed command
// puts on the wire can be checked byte by byte and millisecond by
// millisecond, without a socket.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "VirtualHost.h"
#include "fixtures/StatusAnswerData.h"
#include "protocol/FrameCodec.h"
#include "tools/cli/CliCommands.h"
#include "tools/cli/CliPlan.h"
#include "tools/cli/CliRunner.h"

namespace novu::cli::test {

using novu::test::Bytes;
using novu::test::RecordingLink;
using novu::test::VirtualTimerHost;

// A command line as the shell splits it (no quoting needed here).
inline std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < line.size();) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        if (end > start) {
            words.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

class VirtualPump : public IEventPump {
  public:
    explicit VirtualPump(VirtualTimerHost& clock) : m_clock(clock) {}
    bool RunUntil(const std::function<bool()>& done, int maxMs) override {
        const long end = m_clock.Now() + maxMs;
        while (!done()) {
            if (m_clock.Now() >= end) {
                return done();
            }
            m_clock.Advance(1);
        }
        return true;
    }

  private:
    VirtualTimerHost& m_clock;
};

// A status answer's 35 data bytes for unit id, power on, input DVI.
inline Bytes StatusData(uint8_t id) {
    return novu::test::StatusAnswerData({.id = id,
                                         .reserved1 = 1,
                                         .power = 1,
                                         .input = 11,
                                         .resolution = 13,
                                         .temperature1 = 40,
                                         .temperature2 = 0x80,
                                         .fanHealth = '1',
                                         .firmware = {1, 0, 0, 7, 0, 3, 2},
                                         .ipSerial = {1, 2, 3, 4, 5, 6, 7, 8},
                                         .elapsed = {0, 0, 0, 0, 0, 7}}); // 7 hours
}

inline Bytes Answer(uint8_t code, const Bytes& data) {
    Bytes out(data.size() + 5);
    BuildAnswerFrame(code, data.data(), uint8_t(data.size()), out.data());
    return out;
}

struct CliBench {
    SessionState s;
    VirtualTimerHost clock;
    TrackedTimers timers{clock};
    RecordingLink serial{clock};
    RecordingLink lan{clock};
    CliUi ui;
    ProtocolEngine engine{s, timers, serial, lan, ui};
    VirtualPump pump{clock};
    CliRunner runner{s, engine, timers, ui, pump};
    std::set<int> silent;     // units (or converter addresses) that never answer
    bool answerStatus = true; // 0x87 to a unit gets a whole status answer

    CliBench() {
        timers.SetHandler([this](int id) { engine.OnEngineTimer(id); });
        lan.onWrite = [this](const Bytes& b) { Respond(b); };
        s.Connected = 1;
        s.LanMode = 1;
    }

    void Respond(const Bytes& frame) {
        if (frame.size() < 5 || frame[3] == 0 || silent.count(frame[3])) {
            return;
        }
        const Bytes answer = frame[1] == 0x87 && frame[3] <= 100 && answerStatus
                                 ? Answer(0x87, StatusData(frame[3]))
                                 : Answer(frame[1], {frame[3], 0x01});
        clock.At(clock.Now() + 5,
                 [this, answer] { runner.Deliver(answer.data(), answer.size(), true); });
    }

    // Parses args, plans on a wall of the given size and runs it.
    RunOutcome Run(const std::vector<std::string>& args, int columns, int rows, int retries = 3) {
        const Parsed parsed = ParseArguments(args);
        if (parsed.outcome != ParseOutcome::Run) {
            ADD_FAILURE() << parsed.text;
            return {};
        }
        request = parsed.request;
        settings.columns = columns;
        settings.rows = rows;
        settings.retries = retries;
        plan = BuildPlan(request, settings);
        if (!plan.error.empty()) {
            ADD_FAILURE() << plan.error;
            return {};
        }
        const RunOutcome out =
            runner.Run(plan, settings, request.waitMs.value_or(DefaultRawWaitMs));
        // The program may end before the engine's end of command; the engine
        // is let finish here, so that whatever it would still send is seen.
        returnedAt = clock.Now();
        sentBeforeReturn = lan.sent.size() + serial.sent.size();
        pump.RunUntil([this] { return timers.Idle(); }, 60000);
        idleAt = clock.Now();
        return out;
    }

    long returnedAt = 0;
    long idleAt = 0; // when the engine had ended the command
    std::size_t sentBeforeReturn = 0;

    Request request;
    RunSettings settings;
    Plan plan;
};

} // namespace novu::cli::test
