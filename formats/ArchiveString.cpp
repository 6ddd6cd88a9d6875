/*
 * Writes strings and numbers as counted character runs and reads them back in the same order. The
 * append functions add to the end of the caller's vector; the reader moves one offset through
 * bytes it does not own, so the buffer must outlive it. Numbers travel as decimal text through the
 * same string path. A read works on a copy of the offset and stores it only once the whole string
 * is there.
 */
#include "formats/ArchiveString.h"

#include "engine/ValueRow.h"

namespace novu {

namespace {

// These values are also the limits of the shorter count forms: a count equal to one of them would
// be read as an escape, so it has to take the next longer form.
constexpr uint8_t Escape = 0xFF;
constexpr uint32_t WideMarker = 0xFFFE;
constexpr uint32_t LongCount = 0xFFFF;

void AppendU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

} // namespace

// After the marker, 254 characters take the one-byte count FE, 255 take FF FF 00, and 65534
// already need the seven-byte form FF FF FF FE FF 00 00.
void AppendArchiveString(std::vector<uint8_t>& out, std::u16string_view text) {
    out.push_back(Escape);
    AppendU16(out, WideMarker);
    const std::size_t n = text.size();
    if (n < Escape) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < WideMarker) {
        out.push_back(Escape);
        AppendU16(out, static_cast<uint32_t>(n));
    } else {
        out.push_back(Escape);
        AppendU16(out, LongCount);
        AppendU16(out, static_cast<uint32_t>(n & 0xFFFF));
        AppendU16(out, static_cast<uint32_t>((n >> 16) & 0xFFFF));
    }
    for (char16_t c : text) {
        AppendU16(out, c);
    }
}

void AppendArchiveNumber(std::vector<uint8_t>& out, long long value) {
    AppendArchiveString(out, ToUtf16Ascii(std::to_string(value)));
}

bool ArchiveReader::ReadU8(std::size_t& pos, uint32_t& value) const {
    // Subtracting from the size cannot wrap, because the offset never passes m_size; the same
    // holds for the two-byte read.
    if (m_size - pos < 1) {
        return false;
    }
    value = m_data[pos];
    pos += 1;
    return true;
}

bool ArchiveReader::ReadU16(std::size_t& pos, uint32_t& value) const {
    if (m_size - pos < 2) {
        return false;
    }
    value = static_cast<uint32_t>(m_data[pos]) | (static_cast<uint32_t>(m_data[pos + 1]) << 8);
    pos += 2;
    return true;
}

bool ArchiveReader::ReadU32(std::size_t& pos, uint32_t& value) const {
    uint32_t low = 0, high = 0;
    // Both halves are read through a copy, so pos does not move when only the low half is present.
    std::size_t p = pos;
    if (!ReadU16(p, low) || !ReadU16(p, high)) {
        return false;
    }
    value = low | (high << 16);
    pos = p;
    return true;
}

std::optional<std::u16string> ArchiveReader::Next() {
    std::size_t pos = m_pos;
    bool wide = false;
    uint32_t count = 0;
    if (!ReadU8(pos, count)) {
        return std::nullopt;
    }
    // count is reused for each stage of the prefix. FF FE FF FF 2C 01 reads as escape, marker,
    // escape, then 0x012C, which is 300 wide characters.
    if (count == Escape) {
        if (!ReadU16(pos, count)) {
            return std::nullopt;
        }
        if (count == WideMarker) {
            // The marker, then the count again in the general form.
            wide = true;
            if (!ReadU8(pos, count)) {
                return std::nullopt;
            }
            if (count == Escape && !ReadU16(pos, count)) {
                return std::nullopt;
            }
        }
        if (count == LongCount && !ReadU32(pos, count)) {
            return std::nullopt;
        }
    }
    // The bytes left are divided by this width instead of multiplying the count, which could
    // overflow a 32-bit size_t. Five bytes left hold two wide characters.
    const std::size_t width = wide ? 2 : 1;
    // The count is checked against what is left before anything is taken.
    if (count > (m_size - pos) / width) {
        return std::nullopt;
    }
    std::u16string text;
    text.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (wide) {
            text.push_back(static_cast<char16_t>(m_data[pos] | (m_data[pos + 1] << 8)));
        } else {
            text.push_back(static_cast<char16_t>(m_data[pos]));
        }
        pos += width;
    }
    m_pos = pos;
    return text;
}

std::optional<long long> ArchiveReader::NextNumber() {
    const std::size_t start = m_pos;
    auto text = Next();
    if (!text) {
        return std::nullopt;
    }
    auto value = ParseDecimal(*text);
    if (!value) {
        // Next has already moved past the string, so the offset is put back and the same string
        // can still be read as text.
        m_pos = start;
        return std::nullopt;
    }
    return *value;
}

std::u16string ToUtf16Ascii(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) {
        // Going through unsigned char stops sign extension: byte E9 becomes 0x00E9, not 0xFFE9,
        // where char is signed.
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string ToAscii(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return out;
}

} // namespace novu
