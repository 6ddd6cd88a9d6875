/*
 * Collects incoming bytes in one buffer and cuts whole command frames off its front. Push and
 * Resync both end in Scan, which rejects a byte as soon as it can and holds back only a start that
 * may still become a frame. Between calls the buffer is therefore empty or begins with STX.
 * Skipped bytes add up until TakeSkipped or Clear resets the count.
 */
#include "protocol/CommandFrameParser.h"

namespace novu {

namespace {

constexpr uint8_t Stx = 0x02;
constexpr uint8_t Etx = 0x03;
constexpr uint8_t MinCommand = 0x40;

} // namespace

std::vector<CommandFrame> CommandFrameParser::Push(const uint8_t* bytes, std::size_t count) {
    if (bytes != nullptr && count > 0) {
        m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    }
    return Scan();
}

std::vector<CommandFrame> CommandFrameParser::Resync() {
    if (m_buffer.empty()) {
        return {};
    }
    // After a scan the first byte is the STX that stopped it, so erasing one byte lets the frames
    // behind it through.
    m_buffer.erase(m_buffer.begin());
    ++m_skipped;
    return Scan();
}

std::size_t CommandFrameParser::TakeSkipped() {
    const std::size_t skipped = m_skipped;
    m_skipped = 0;
    return skipped;
}

void CommandFrameParser::Clear() {
    m_buffer.clear();
    m_skipped = 0;
}

std::vector<CommandFrame> CommandFrameParser::Scan() {
    std::vector<CommandFrame> frames;
    std::size_t pos = 0;
    const std::size_t size = m_buffer.size();
    while (pos < size) {
        const std::size_t left = size - pos;
        if (m_buffer[pos] != Stx) {
            ++pos;
            ++m_skipped;
            continue;
        }
        // Decide as early as the bytes allow, so that garbage is dropped at
        // once and only a frame that can still be valid is held back.
        if (left >= 2 && m_buffer[pos + 1] < MinCommand) {
            ++pos;
            ++m_skipped;
            continue;
        }
        if (left >= 3) {
            const std::size_t len = m_buffer[pos + 2];
            if (len == 0 || len > MaxCommandLen) {
                ++pos;
                ++m_skipped;
                continue;
            }
            // The 4 extra bytes are STX, CMD, LEN and ETX: LEN 2 makes a frame of 6 bytes with its
            // ETX at pos + 5.
            const std::size_t total = len + 4;
            if (left >= total) {
                if (m_buffer[pos + total - 1] != Etx) {
                    // Only the start byte goes, not the whole candidate, because a real frame may
                    // begin inside it.
                    ++pos;
                    ++m_skipped;
                    continue;
                }
                frames.emplace_back(m_buffer.begin() + static_cast<std::ptrdiff_t>(pos),
                                    m_buffer.begin() + static_cast<std::ptrdiff_t>(pos + total));
                pos += total;
                continue;
            }
        }
        break; // a frame that may still complete
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(pos));
    return frames;
}

} // namespace novu
