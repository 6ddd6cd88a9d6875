#include "tools/cli/CliRunner.h"

#include <algorithm>

#include "engine/GridLayout.h"
#include "protocol/FrameCodec.h"

namespace novu::cli {

void TrackedTimers::SetTimer(int id, int ms) {
    m_armed.insert(id);
    m_inner.SetTimer(id, ms);
}

void TrackedTimers::KillTimer(int id) {
    m_armed.erase(id);
    m_inner.KillTimer(id);
}

void TrackedTimers::SetHandler(std::function<void(int)> handler) {
    m_handler = std::move(handler);
    m_inner.SetHandler([this](int id) {
        m_armed.erase(id); // one-shot: it is no longer armed when it fires
        if (m_handler) {
            m_handler(id);
        }
    });
}

std::vector<std::vector<uint8_t>> FindFrames(const uint8_t* bytes, std::size_t count) {
    std::vector<std::vector<uint8_t>> frames;
    std::size_t offset = 0;
    while (offset < count) {
        const std::ptrdiff_t pos = FindAnswerFrame(bytes + offset, count - offset);
        if (pos == NoFrame) {
            break;
        }
        const std::size_t start = offset + std::size_t(pos);
        const std::size_t len = std::size_t(bytes[start + 2]) + 5;
        frames.emplace_back(bytes + start, bytes + start + len);
        offset = start + len;
    }
    return frames;
}

namespace {

// A layout big enough for cells of some size on every wall up to 15 x 15.
constexpr Rect VirtualGrid{0, 0, 600, 450};

} // namespace

CliRunner::CliRunner(SessionState& s, ProtocolEngine& engine, TrackedTimers& timers, CliUi& ui,
                     IEventPump& pump)
    : m_s(s), m_engine(engine), m_timers(timers), m_ui(ui), m_pump(pump) {
    m_s.GridRect = VirtualGrid;
    m_ui.onAnswered = [this](int unit) {
        if (TargetOutcome* t = Find({unit, -1})) {
            if (t->state == TargetOutcome::State::NotReached) {
                t->answer = CurrentAnswer();
                Settle(*t, TargetOutcome::State::Answered);
            }
        }
    };
    m_ui.onSilent = [this](int unit, uint8_t) {
        if (TargetOutcome* t = Find({unit, -1})) {
            if (t->state == TargetOutcome::State::NotReached) {
                Settle(*t, TargetOutcome::State::Silent);
            }
        }
    };
    m_ui.onBox = [this](const std::string& text) {
        if (m_out) {
            m_out->boxes.push_back(text);
        }
    };
}

TargetOutcome* CliRunner::Find(const Target& t) {
    if (m_out == nullptr || m_job == nullptr) {
        return nullptr;
    }
    for (std::size_t i = m_jobFirst; i < m_jobFirst + m_job->targets.size(); ++i) {
        if (m_out->targets[i].target == t) {
            return &m_out->targets[i];
        }
    }
    return nullptr;
}

void CliRunner::Settle(TargetOutcome& t, TargetOutcome::State state) {
    t.state = state;
    ++m_settled;
    if (m_progress) {
        m_progress(t, m_settled, int(m_out->targets.size()));
    }
}

std::vector<uint8_t> CliRunner::CurrentAnswer() const {
    if (m_s.RxFrame[0] != Stx) {
        return {};
    }
    const std::size_t len = std::min<std::size_t>(std::size_t(m_s.RxFrame[2]) + 5, RxFrameSize);
    return {m_s.RxFrame.begin(), m_s.RxFrame.begin() + long(len)};
}

void CliRunner::Deliver(const uint8_t* bytes, std::size_t count, bool lan) {
    if (m_traffic) {
        m_traffic(Direction::Received, bytes, count);
    }
    const bool before = m_s.AnswerReceived == 1;
    if (lan) {
        m_engine.OnLanData(bytes, count);
    } else {
        m_engine.OnSerialBatch(bytes, count);
    }
    if (m_out == nullptr || m_job == nullptr) {
        return;
    }
    if (m_job->entry == Job::Entry::Raw) {
        m_out->receivedBytes.insert(m_out->receivedBytes.end(), bytes, bytes + count);
        return;
    }
    // A converter answer is not reported by the engine; the channel byte of
    // the frame in flight tells which channel it answered.
    if (m_job->entry == Job::Entry::Converter && !before && m_s.AnswerReceived == 1) {
        if (TargetOutcome* t = Find({0, m_s.TxFrame[4]})) {
            if (t->state == TargetOutcome::State::NotReached) {
                t->answer = CurrentAnswer();
                Settle(*t, TargetOutcome::State::Answered);
            }
        }
    }
}

void CliRunner::LinkClosed(const std::string& why) {
    if (m_linkLost) {
        return;
    }
    m_linkLost = true;
    m_linkProblem = why;
    m_engine.OnLinkClosed();
}

void CliRunner::Stop(int signal, int timeLimitMs) {
    if (Stopped()) {
        return;
    }
    m_stopSignal = signal;
    m_stopTimeLimit = signal == 0 ? std::max(1, timeLimitMs) : 0;
    m_engine.OnLinkClosed();
}

RunOutcome CliRunner::Run(const Plan& plan, const RunSettings& settings, int rawWaitMs) {
    RunOutcome out;
    m_settings = &settings;
    for (const Target& t : plan.targets) {
        out.targets.push_back({t, TargetOutcome::State::NotReached, {}});
    }
    m_out = &out;
    m_settled = 0;
    std::size_t first = 0;
    for (const Job& job : plan.jobs) {
        if (m_linkLost || out.timedOut || Stopped()) {
            break;
        }
        m_jobFirst = first;
        m_job = &job;
        RunJob(job, out, rawWaitMs, &job == &plan.jobs.back());
        first += job.targets.size();
    }
    m_job = nullptr;
    m_out = nullptr;
    m_settings = nullptr;
    out.linkLost = m_linkLost;
    out.linkProblem = m_linkProblem;
    out.signal = m_stopSignal;
    if (m_stopTimeLimit != 0) {
        out.timedOut = true;
        out.timeLimitMs = m_stopTimeLimit;
    }
    return out;
}

void CliRunner::RunJob(const Job& job, RunOutcome& out, int rawWaitMs, bool last) {
    const RunSettings& settings = *m_settings;
    // A command runs once the one before has ended, as the console's
    // controls only work again then.
    const auto idle = [this] { return m_linkLost || Stopped() || m_timers.Idle(); };
    if (!m_pump.RunUntil(idle, 10000) || m_s.ProtocolBusy == 1) {
        out.timedOut = !m_linkLost && !Stopped();
        return;
    }
    if (m_linkLost || Stopped()) {
        return;
    }
    PrepareJob(job, m_s, settings);
    m_ui.input = job.input;
    switch (job.entry) {
    case Job::Entry::Display:
        m_engine.ProtocolFunc(job.code);
        break;
    case Job::Entry::Play:
        PlayPrepare(m_s, settings.columns, settings.rows, job.input);
        m_engine.ProtocolFunc(PlayCommand);
        break;
    case Job::Entry::UnitInput: {
        GridReset(m_s, settings.columns, settings.rows, job.input);
        // The cell of the unit, dragged over as the operator would.
        const DisplayRecord& d = m_s.Displays[std::size_t(job.unit)];
        const Rect cell{d.CellLeft + 1, d.CellTop + 1, d.CellRight - 1, d.CellBottom - 1};
        if (!CreateGroup(m_s, cell, job.input)) {
            out.boxes.push_back("no group for unit " + std::to_string(job.unit));
            return;
        }
        m_s.LayoutRefresh = 1;
        m_engine.ProtocolFunc(LayoutCommand);
        break;
    }
    case Job::Entry::Converter:
        m_engine.ProtocolFuncToDVI(job.code);
        break;
    case Job::Entry::Raw:
        m_engine.SendRaw(job.raw.data(), job.raw.size());
        // The data view ends a raw send 20 ms later.
        m_timers.SetTimer(TimerId::EndOfCommand, 20);
        break;
    }

    if (job.entry == Job::Entry::Raw) {
        const auto answered = [&] {
            return m_linkLost || Stopped() ||
                   !FindFrames(out.receivedBytes.data(), out.receivedBytes.size()).empty();
        };
        if (m_pump.RunUntil(answered, rawWaitMs) && !m_linkLost && !Stopped()) {
            // A little longer for anything that follows the first answer.
            m_pump.RunUntil([this] { return m_linkLost || Stopped(); }, 100);
        }
        m_pump.RunUntil(idle, 1000);
        out.frames = FindFrames(out.receivedBytes.data(), out.receivedBytes.size());
        return;
    }

    // The engine always ends by itself once the retries run out; the bound
    // only keeps a fault from hanging a script.
    const int transmissions = std::max<int>(1, int(job.targets.size())) * settings.retries;
    const int bound = transmissions * (std::max(settings.delay, 400) + 40) + 10000;
    // After the last job, once every target is settled and only the end of
    // command is still to come, nothing more will go out: the outcome is
    // certain and the run need not sit out that pause. A later command on
    // the same link still waits for it, so the spacing on the line holds.
    const auto certain = [&] {
        if (!last || !m_timers.OnlyArmed(TimerId::EndOfCommand)) {
            return false;
        }
        for (std::size_t i = m_jobFirst; i < m_jobFirst + job.targets.size(); ++i) {
            if (out.targets[i].state == TargetOutcome::State::NotReached) {
                return false;
            }
        }
        return true;
    };
    if (!m_pump.RunUntil([&] { return idle() || certain(); }, bound)) {
        out.timedOut = true;
        return;
    }
    if (m_linkLost || Stopped()) {
        return;
    }
    // Converter channels the engine gave up on, and any unit it never
    // reported although it ran to its end, stayed silent.
    for (std::size_t i = m_jobFirst; i < m_jobFirst + job.targets.size(); ++i) {
        if (out.targets[i].state == TargetOutcome::State::NotReached) {
            Settle(out.targets[i], TargetOutcome::State::Silent);
        }
    }
}

} // namespace novu::cli
