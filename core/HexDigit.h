// The value of one hexadecimal digit, 0-9, A-F or a-f.
#pragma once

#include <cstdint>
#include <optional>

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

} // namespace novu
