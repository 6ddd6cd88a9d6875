// Display frames: command frames carry no checksum, answer frames carry one
// byte of checksum in front of ETX. This is pure logic, shared by the console
// and the wall simulator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace novu {

// No frame found.
constexpr std::ptrdiff_t NoFrame = -1;

// Checksum of count bytes: one's complement of the end-around-carry sum.
uint8_t FrameChecksum(const uint8_t* bytes, std::size_t count);

// Result of a search. lastLen is the LEN byte of the last position that passed
// the STX and command-byte tests (0 when none did).
struct FrameSearch {
    std::ptrdiff_t pos = NoFrame;
    uint8_t lastLen = 0;
};

// First valid answer frame in buffer[0..count). A candidate longer than the
// answer buffer (LEN above 251) is rejected, never accepted.
FrameSearch FindAnswerFrameEx(const uint8_t* buffer, std::size_t count);

inline std::ptrdiff_t FindAnswerFrame(const uint8_t* buffer, std::size_t count) {
    return FindAnswerFrameEx(buffer, count).pos;
}

// Builds a checksummed answer frame (STX, code, LEN, data, CHK, ETX) into out,
// which must hold len + 5 bytes. Returns the frame length.
std::size_t BuildAnswerFrame(uint8_t code, const uint8_t* data, uint8_t len, uint8_t* out);

} // namespace novu
