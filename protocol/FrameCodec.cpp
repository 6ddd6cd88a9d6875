#include "protocol/FrameCodec.h"

#include <cstring>

#include "protocol/WireFormat.h"

namespace novu {

uint8_t FrameChecksum(const uint8_t* bytes, std::size_t count) {
    uint32_t s = 0;
    for (std::size_t i = 0; i < count; ++i) {
        s += bytes[i];
    }
    uint32_t t = (s & 0xFF) + (s >> 8);
    t = t + (t >> 8);
    return static_cast<uint8_t>(~t & 0xFF);
}

FrameSearch FindAnswerFrameEx(const uint8_t* buffer, std::size_t count) {
    FrameSearch result;
    if (buffer == nullptr || count < 2) {
        return result;
    }
    // Positions up to count - 2 can hold STX and a command byte; anything
    // later has no room for a frame at all. memchr skips the bytes between
    // start bytes, which is nearly all of ordinary traffic.
    const uint8_t* const end = buffer + (count - 1);
    for (const uint8_t* p = buffer; p < end; ++p) {
        p = static_cast<const uint8_t*>(std::memchr(p, Stx, std::size_t(end - p)));
        if (p == nullptr) {
            break;
        }
        const std::size_t i = std::size_t(p - buffer);
        if (buffer[i + 1] < 0x40) {
            continue;
        }
        if (i + 2 >= count) {
            break;
        }
        const uint8_t len = buffer[i + 2];
        result.lastLen = len;
        const std::size_t etx = i + 4 + len;
        if (etx >= count || buffer[etx] != Etx) {
            continue;
        }
        if (len > MaxAnswerLen) {
            continue; // would not fit RxFrame: rejected
        }
        if (buffer[i + 3 + len] == FrameChecksum(buffer + i, std::size_t(len) + 3)) {
            result.pos = static_cast<std::ptrdiff_t>(i);
            return result;
        }
    }
    return result;
}

std::size_t BuildAnswerFrame(uint8_t code, const uint8_t* data, uint8_t len, uint8_t* out) {
    out[0] = Stx;
    out[1] = code;
    out[2] = len;
    for (std::size_t k = 0; k < len; ++k) {
        out[3 + k] = data[k];
    }
    out[3 + len] = FrameChecksum(out, std::size_t(len) + 3);
    out[4 + len] = Etx;
    return std::size_t(len) + 5;
}

} // namespace novu
