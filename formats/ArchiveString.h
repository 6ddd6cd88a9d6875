// Strings as the console's data files store them (picture data ".pdt",
// slide data ".ssd"): an optional wide-text marker FF FE FF, a character
// count of one, three or seven bytes, then the characters (UTF-16
// little-endian after the marker, one byte each without it).
//
// The reader trusts nothing it reads: a count that reaches past the bytes
// that are there ends the read, and nothing is allocated beyond the bytes
// present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace novu {

// Appends text as a wide string (the form this console writes).
void AppendArchiveString(std::vector<uint8_t>& out, std::u16string_view text);
// Appends the decimal text of value ("%d") as a wide string: 10 becomes
// FF FE FF 02 31 00 30 00.
void AppendArchiveNumber(std::vector<uint8_t>& out, long long value);

class ArchiveReader {
  public:
    ArchiveReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit ArchiveReader(const std::vector<uint8_t>& bytes)
        : ArchiveReader(bytes.data(), bytes.size()) {}

    // The next string (8-bit characters widened as Latin-1), or nullopt when
    // the bytes end before the string does; after nullopt the reader stays
    // where it was.
    std::optional<std::u16string> Next();
    // The next string read as a number: decimal digits with an optional
    // leading '-', nothing else; nullopt for a missing string or any other text.
    std::optional<long long> NextNumber();

    bool AtEnd() const { return m_pos >= m_size; }
    std::size_t Offset() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }

  private:
    bool ReadU8(std::size_t& pos, uint32_t& value) const;
    bool ReadU16(std::size_t& pos, uint32_t& value) const;
    bool ReadU32(std::size_t& pos, uint32_t& value) const;

    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

std::u16string ToUtf16Ascii(std::string_view text);
// The text with every character above 0x7F replaced by '?'.
std::string ToAscii(std::u16string_view text);

} // namespace novu
