// Fuzzes the frame port's parser: the input is what a client sends, cut
// into pieces where the first byte says. Every frame it gives is a whole
// command frame (start, code, length, data, end), the same bytes come out
// however they were cut, and nothing is held back beyond one frame.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/CommandFrameParser.h"

using namespace novu;

namespace {

std::vector<std::vector<uint8_t>> Frames(const uint8_t* data, std::size_t size, std::size_t step) {
    CommandFrameParser parser;
    std::vector<std::vector<uint8_t>> out;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = at + step <= size ? step : size - at;
        for (CommandFrame& f : parser.Push(data + at, n)) {
            out.push_back(std::vector<uint8_t>(f.begin(), f.end()));
        }
        // A frame is at most 3 + 255 + 1 bytes: more held back is a leak.
        if (parser.Pending() > 259) {
            __builtin_trap();
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = std::size_t(data[0] % 16) + 1;
    const auto whole = Frames(data + 1, size - 1, size);
    const auto pieces = Frames(data + 1, size - 1, step);
    if (whole != pieces) {
        __builtin_trap();
    }
    for (const auto& f : whole) {
        if (f.size() < 4 || f.front() != 0x02 || f.back() != 0x03 || f[2] + 4u != f.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
