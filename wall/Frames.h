// Bytes as people and front ends write them, and the answer frames found in
// what a link delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace novu::wall {

// "02 42 02 01 01 03"
std::string HexText(const uint8_t* bytes, std::size_t len);
inline std::string HexText(const std::vector<uint8_t>& bytes) {
    return HexText(bytes.data(), bytes.size());
}

// "02 42 02 01 01 03", "024202010103", "0x02 0x42": whitespace-separated
// tokens of hex digits, optionally prefixed 0x; a token of one digit is one
// byte, longer tokens need an even number of digits. Nothing on any fault.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::vector<std::string>& tokens,
                                                  std::string& error);

// Unit IDs stop at 100; addresses 101..109 are the DVI converters 1..9.
inline bool IsConverterAddress(uint8_t address) {
    return address > 100 && address <= 109;
}

// Every answer frame in bytes, in order.
std::vector<std::vector<uint8_t>> FindFrames(const uint8_t* bytes, std::size_t count);

} // namespace novu::wall
