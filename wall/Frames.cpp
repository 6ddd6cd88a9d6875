/*
 * Converts between bytes and hex text, and cuts answer frames out of a run of received bytes.
 * Parsing is all or nothing: the first bad token ends it with a message in error, which stays
 * untouched on success.
 */
#include "wall/Frames.h"

#include <algorithm>
#include <string_view>

#include "protocol/FrameCodec.h"
#include "protocol/HexDigit.h"

namespace novu::wall {

std::string HexText(const uint8_t* bytes, std::size_t len) {
    std::string out;
    for (std::size_t i = 0; i < len; ++i) {
        if (i != 0) {
            out += ' ';
        }
        AppendHexByte(out, bytes[i]);
    }
    return out;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(const std::vector<std::string>& tokens,
                                                  std::string& error) {
    std::vector<uint8_t> bytes;
    for (const std::string& token : tokens) {
        std::string_view digits = token;
        // The prefix goes only when something follows it, so a bare 0x keeps its x and is refused
        // below as not hexadecimal.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            digits.remove_prefix(2);
        }
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                           [](char c) { return HexDigitValue(c).has_value(); })) {
            error = "'" + token + "' is not hexadecimal";
            return std::nullopt;
        }
        if (digits.size() == 1) {
            bytes.push_back(*HexDigitValue(digits[0]));
            continue;
        }
        // With three digits or more, an odd count leaves open which byte is short, so 123 is
        // refused while a lone 7 is the byte 0x07.
        if (digits.size() % 2 != 0) {
            error = "'" + token + "' has an odd number of hex digits";
            return std::nullopt;
        }
        // Every digit was checked above, so both lookups hold a value: 4F gives 4 * 16 + 15 = 79.
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            bytes.push_back(
                uint8_t(*HexDigitValue(digits[i]) * 16 + *HexDigitValue(digits[i + 1])));
        }
    }
    if (bytes.empty()) {
        error = "raw needs the bytes to send";
        return std::nullopt;
    }
    if (bytes.size() > 255) {
        error = "raw sends at most 255 bytes";
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::vector<uint8_t>> FindFrames(const uint8_t* bytes, std::size_t count) {
    std::vector<std::vector<uint8_t>> frames;
    std::size_t offset = 0;
    while (offset < count) {
        // pos counts from offset, not from the start of bytes.
        const std::ptrdiff_t pos = FindAnswerFrame(bytes + offset, count - offset);
        if (pos == NoFrame) {
            break;
        }
        const std::size_t start = offset + std::size_t(pos);
        // The length byte counts the data alone; five more bytes frame it, so a length of 2 makes
        // 7 bytes.
        const std::size_t len = std::size_t(bytes[start + 2]) + 5;
        frames.emplace_back(bytes + start, bytes + start + len);
        offset = start + len;
    }
    return frames;
}

} // namespace novu::wall
