// Hexadecimal digits both ways: the value of one digit, and a byte as the
// two upper-case digits every code and frame byte is shown with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace novu {

inline std::optional<uint8_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return uint8_t(c - '0');
    }
    if (c >= 'A' && c <= 'F') {
        return uint8_t(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'f') {
        return uint8_t(c - 'a' + 10);
    }
    return std::nullopt;
}

// "4A"
inline void AppendHexByte(std::string& out, uint8_t value) {
    constexpr char Digits[] = "0123456789ABCDEF";
    out += Digits[value >> 4];
    out += Digits[value & 0x0F];
}

// "0x4A"
inline std::string HexCode(uint8_t value) {
    std::string text = "0x";
    AppendHexByte(text, value);
    return text;
}

} // namespace novu
