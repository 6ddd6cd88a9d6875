// Cuts command frames (02 CMD LEN DATA 03, no checksum) out of a byte stream
// that may arrive in arbitrary pieces and may carry garbage between frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace novu {

// The console never builds a command frame longer than its 32-byte send
// buffer, so a larger LEN is garbage, and refusing it early keeps a stray STX
// from holding back the frames behind it.
constexpr std::size_t MaxCommandLen = 32 - 4;

using CommandFrame = std::vector<uint8_t>;

class CommandFrameParser {
  public:
    // Appends bytes and returns every frame they complete, in order.
    std::vector<CommandFrame> Push(const uint8_t* bytes, std::size_t count);

    // A start byte whose frame never completes would hold back everything
    // after it. The caller calls this once the line has been quiet for a
    // while: the stuck start byte is dropped and the rest scanned again.
    std::vector<CommandFrame> Resync();

    // Bytes held back waiting for the rest of a frame.
    std::size_t Pending() const { return m_buffer.size(); }

    // Bytes skipped as garbage since the last call; the counter is reset.
    std::size_t TakeSkipped();

    void Clear();

  private:
    std::vector<CommandFrame> Scan();

    std::vector<uint8_t> m_buffer;
    std::size_t m_skipped = 0;
};

} // namespace novu
