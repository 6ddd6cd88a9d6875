#include "service/line/WallCounters.h"

#include "protocol/FrameCodec.h"

namespace novu::service {

namespace {

// The most of an unfinished frame kept: the longest answer frame, so that
// noise on the line cannot grow it.
constexpr std::size_t PendingMost = 256 + 5;

} // namespace

CommandOutcome OutcomeOf(const wall::CommandResult& result) {
    if (!result.accepted) {
        // A command waiting when its wall was ended never ran either, but
        // it was cut short rather than turned away.
        return result.text.rfind("ended: ", 0) == 0 || result.refusal == "cancelled"
                   ? CommandOutcome::Ended
                   : CommandOutcome::Refused;
    }
    if (!result.notReached.empty() || result.text.find("ended: ") != std::string::npos) {
        return CommandOutcome::Ended;
    }
    return result.silent.empty() ? CommandOutcome::Answered : CommandOutcome::Silent;
}

void WallCounters::Command(const wall::CommandResult& result) {
    ++m_commands[std::size_t(OutcomeOf(result))];
}

void WallCounters::Sent(std::size_t bytes) {
    // The line is written one whole frame at a time.
    ++m_framesOut;
    m_bytesOut += bytes;
}

void WallCounters::Received(const uint8_t* bytes, std::size_t count) {
    m_bytesIn += count;
    m_pending.insert(m_pending.end(), bytes, bytes + count);
    std::size_t at = 0;
    while (at < m_pending.size()) {
        const std::ptrdiff_t pos = FindAnswerFrame(m_pending.data() + at, m_pending.size() - at);
        if (pos == NoFrame) {
            break;
        }
        const std::size_t start = at + std::size_t(pos);
        ++m_framesIn;
        at = start + std::size_t(m_pending[start + 2]) + 5;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(at));
    if (m_pending.size() > PendingMost) {
        m_pending.erase(m_pending.begin(),
                        m_pending.begin() + std::ptrdiff_t(m_pending.size() - PendingMost));
    }
}

void WallCounters::AnswerTime(int64_t ms) {
    ++m_answerCount;
    m_answerSumMs += ms;
    for (std::size_t i = 0; i < AnswerBucketsSeconds.size(); ++i) {
        if (double(ms) / 1000.0 <= AnswerBucketsSeconds[i]) {
            ++m_answerBuckets[i];
        }
    }
}

} // namespace novu::service
