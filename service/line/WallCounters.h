// What a wall has done since novud started, for a scraper: commands by how
// they ended, the line's traffic each way and how soon units answered. Only
// counted here; HealthMetrics writes it out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wall/WallControl.h"

namespace novu::service {

// How a command ended, as the metrics label it.
enum class CommandOutcome { Answered, Silent, Refused, Ended };
constexpr std::array<const char*, 4> CommandOutcomeLabels = {"answered", "silent", "refused",
                                                             "ended"};
// Every unit addressed answered; some stayed silent; refused before a
// frame went out; cut short (cancelled, the link lost, a reload).
CommandOutcome OutcomeOf(const wall::CommandResult& result);

// Upper bounds of the answer-time histogram, in seconds. A unit on a LAN
// converter answers in a few milliseconds, on a slow serial line in tens;
// beyond a second it is about to be given up on.
constexpr std::array<double, 7> AnswerBucketsSeconds = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1.0};

class WallCounters {
  public:
    void Command(const wall::CommandResult& result);
    void Sent(std::size_t bytes);
    // Bytes as they came off the line, in pieces of any size: whole answer
    // frames are counted as they complete.
    void Received(const uint8_t* bytes, std::size_t count);
    // The line went down: a frame cut in the middle is not finished later.
    void LineReset() { m_pending.clear(); }
    void AnswerTime(int64_t ms);

    uint64_t Commands(CommandOutcome outcome) const { return m_commands[std::size_t(outcome)]; }
    uint64_t FramesOut() const { return m_framesOut; }
    uint64_t FramesIn() const { return m_framesIn; }
    uint64_t BytesOut() const { return m_bytesOut; }
    uint64_t BytesIn() const { return m_bytesIn; }
    // Answers at or below each bound (cumulative, as the text format has it).
    const std::array<uint64_t, AnswerBucketsSeconds.size()>& AnswerBuckets() const {
        return m_answerBuckets;
    }
    uint64_t AnswerCount() const { return m_answerCount; }
    double AnswerSumSeconds() const { return double(m_answerSumMs) / 1000.0; }

  private:
    std::array<uint64_t, CommandOutcomeLabels.size()> m_commands{};
    uint64_t m_framesOut = 0;
    uint64_t m_framesIn = 0;
    uint64_t m_bytesOut = 0;
    uint64_t m_bytesIn = 0;
    std::vector<uint8_t> m_pending; // the start of a frame not yet complete
    std::array<uint64_t, AnswerBucketsSeconds.size()> m_answerBuckets{};
    uint64_t m_answerCount = 0;
    int64_t m_answerSumMs = 0;
};

} // namespace novu::service
