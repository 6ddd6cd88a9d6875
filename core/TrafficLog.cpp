/*
 * Stores logged traffic compactly and writes it out as text, one line per entry. Append puts the
 * text of every entry into one shared string, m_payload, while a small record in m_entries holds
 * its offset, length, packed time and colour. Hex view text is reduced to its bytes where it can
 * be rebuilt, and EntryAt and LineOf expand it again. SaveTo writes all entries at once; a capture
 * first writes the existing ones, then follows each Append until it is stopped or a write fails.
 */
#include "core/TrafficLog.h"

#include <cerrno>
#include <cstring>

#include "core/HexDigit.h"

namespace novu {

namespace {

// Hex view items end in a blank and break the line after every eighth; on
// file one entry is one line.
std::string HexLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            // The view's items already end in a blank, so one is added only where it is missing:
            // "0x02 \r\n0x40 " becomes "0x02 0x40".
            if (!out.empty() && out.back() != ' ') {
                out.push_back(' ');
            }
            continue;
        }
        out.push_back(text[i]);
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// Character view: each byte is the Latin-1 character the view shows; in a
// UTF-8 text file control bytes would break lines or vanish.
std::string CharacterLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Doubling the backslash keeps a literal "\x" in the traffic distinct from the escapes
        // written below.
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
            out += "\\x";
            AppendHexByte(out, b);
        } else if (b < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 codes from 0xA0 up take two bytes in UTF-8: 0xE9 becomes 0xC3 0xA9.
            out.push_back(char(0xC0 | (b >> 6)));
            out.push_back(char(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

// The log line of hexadecimal items: "0x02 0x40 0x03".
std::string HexItems(const std::string& bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 5);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) {
            out.push_back(' ');
        }
        out += "0x";
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0x0F]);
    }
    return out;
}

// Lower-case digits are refused because HexItems writes capitals, so such text could not be
// rebuilt exactly.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The bytes a hex view text stands for, when its log line is exactly the
// line of those bytes; otherwise nothing, and the text is kept as it came.
bool BytesOfHexText(const std::string& text, std::string& bytes) {
    // Empty text succeeds with no bytes. On failure bytes may hold the items parsed so far, so the
    // caller must not use it.
    const std::string line = HexLine(text);
    bytes.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (i + 4 > line.size() || line[i] != '0' || line[i + 1] != 'x') {
            return false;
        }
        const int high = HexValue(line[i + 2]);
        const int low = HexValue(line[i + 3]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes.push_back(char(high * 16 + low));
        i += 4;
        // Steps over the single blank between items; the last item has none, since HexLine trimmed
        // it.
        if (i < line.size() && line[i++] != ' ') {
            return false;
        }
    }
    return HexItems(bytes) == line;
}

// Packs the time into 50 bits, largest unit first; 1 second and 5 milliseconds give 1 << 10 | 5 =
// 1029. The mask cuts an oversized value to its own bits, so that it cannot spill into the
// neighbouring field. UnpackStamp must use the same shifts and widths.
uint64_t PackStamp(const LogStamp& s) {
    const auto field = [](int value, int bits) {
        return uint64_t(value) & ((uint64_t(1) << bits) - 1);
    };
    return field(s.year, 14) << 36 | field(s.month, 4) << 32 | field(s.day, 5) << 27 |
           field(s.hour, 5) << 22 | field(s.minute, 6) << 16 | field(s.second, 6) << 10 |
           field(s.millisecond, 10);
}

LogStamp UnpackStamp(uint64_t v) {
    const auto field = [v](int shift, int bits) {
        return int((v >> shift) & ((uint64_t(1) << bits) - 1));
    };
    return LogStamp{field(36, 14), field(32, 4), field(27, 5), field(22, 5),
                    field(16, 6),  field(10, 6), field(0, 10)};
}

// Reads errno, so it has to run right after the failed call, before an fclose can overwrite the
// reason.
std::string Why(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView) {
    std::string text;
    // An item takes five characters; the sixth leaves room for the line breaks.
    text.reserve(hexView ? len * 6 : len);
    for (std::size_t i = 0; i < len; ++i) {
        if (hexView) {
            if (i != 0 && i % 8 == 0) {
                text += "\r\n";
            }
            text += HexCode(data[i]);
            text += ' ';
        } else {
            text += char(data[i]);
        }
    }
    return text;
}

std::string FormatStamp(const LogStamp& s) {
    // A usual stamp has 23 characters. Even the widest fields UnpackStamp can return, year 16383
    // and millisecond 1023, make only 25.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second, s.millisecond);
    return text;
}

// The direction is not stored with an entry but read from its colour, so a new kind of traffic
// needs its own colour and a case here, or it is logged as "note".
std::string DirectionOf(Rgb colour) {
    if (colour == ColourSent) {
        return "out";
    }
    if (colour == ColourRawSent) {
        return "out raw";
    }
    if (colour == ColourReceived) {
        return "in";
    }
    if (colour == ColourSettings) {
        return "setting";
    }
    return "note";
}

std::string FormatEntry(const TrafficEntry& entry) {
    // Settings lines are words, whatever the view shows bytes as.
    const bool hexItems = entry.hexView && !(entry.colour == ColourSettings);
    const std::string shown = hexItems ? HexLine(entry.text) : CharacterLine(entry.text);
    std::string line = FormatStamp(entry.stamp) + " " + DirectionOf(entry.colour);
    if (!shown.empty()) {
        line += " " + shown;
    }
    return line;
}

TrafficLog::~TrafficLog() {
    StopCapture();
}

// The index is not checked and must be below the number of entries. Text kept as bytes comes back
// as a single line, without the view's line breaks.
TrafficEntry TrafficLog::EntryAt(std::size_t index) const {
    const Stored& e = m_entries[index];
    const std::string payload = m_payload.substr(e.offset, e.length);
    return TrafficEntry{UnpackStamp(e.stamp), e.colour, e.hexBytes ? HexItems(payload) : payload,
                        e.hexView};
}

// Counts reserved capacity rather than used size, as that is what the two containers hold on to.
std::size_t TrafficLog::MemoryBytes() const {
    return m_entries.capacity() * sizeof(Stored) + m_payload.capacity();
}

std::string TrafficLog::LineOf(const Stored& e) const {
    if (!e.hexBytes) {
        // The index comes from the entry's address, so the reference must be to an element of
        // m_entries; a copy would give a meaningless index.
        return FormatEntry(EntryAt(std::size_t(&e - m_entries.data())));
    }
    // Gives the same line as FormatEntry would, without expanding the bytes to text and parsing
    // that again. A change to the line format must be made in both.
    std::string line = FormatStamp(UnpackStamp(e.stamp)) + " " + DirectionOf(e.colour);
    if (e.length > 0) {
        // Two appends, not " " + text: GCC 12 warns falsely (-Wrestrict) on
        // the insert at the front.
        line += ' ';
        line += HexItems(m_payload.substr(e.offset, e.length));
    }
    return line;
}

// Success means only that the stream took the line; buffered data can still fail later, so callers
// also check the flush or the close.
bool TrafficLog::WriteLine(std::FILE* file, const Stored& entry) const {
    const std::string line = LineOf(entry) + "\n";
    return std::fwrite(line.data(), 1, line.size(), file) == line.size();
}

bool TrafficLog::Append(const LogStamp& stamp, Rgb colour, const std::string& text, bool hexView) {
    Stored entry;
    entry.stamp = PackStamp(stamp);
    entry.colour = colour;
    entry.hexView = hexView;
    entry.offset = m_payload.size();
    std::string bytes;
    // Settings lines are words, whatever the view shows bytes as.
    entry.hexBytes = hexView && !(colour == ColourSettings) && BytesOfHexText(text, bytes);
    // For "0x02 0x40 " two bytes are stored instead of ten characters. The length below is taken
    // from the growth of m_payload and so fits either form.
    m_payload += entry.hexBytes ? bytes : text;
    entry.length = uint32_t(m_payload.size() - entry.offset);
    m_entries.push_back(entry);
    if (m_capture == nullptr) {
        return true;
    }
    // Flushed per line: a capture is for sessions that may end badly.
    if (!WriteLine(m_capture, m_entries.back()) || std::fflush(m_capture) != 0) {
        // The entry is already in memory, so false reports only the lost capture. Later calls
        // return true again, while m_captureError keeps the reason until the next StartCapture.
        m_captureError = Why(m_capturePath);
        StopCapture();
        return false;
    }
    return true;
}

bool TrafficLog::SaveTo(const std::string& path, std::string& error) const {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = Why(path);
        return false;
    }
    bool ok = true;
    for (const Stored& entry : m_entries) {
        if (!WriteLine(file, entry)) {
            ok = false;
            break;
        }
    }
    if (!ok) {
        error = Why(path);
    }
    // A full disk may only show when the last buffer goes out.
    if (std::fclose(file) != 0 && ok) {
        error = Why(path);
        ok = false;
    }
    return ok;
}

bool TrafficLog::StartCapture(const std::string& path, std::string& error) {
    // A running capture ends even if the new file then cannot be opened.
    StopCapture();
    m_captureError.clear();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = Why(path);
        return false;
    }
    for (const Stored& entry : m_entries) {
        if (!WriteLine(file, entry)) {
            error = Why(path);
            std::fclose(file);
            return false;
        }
    }
    if (std::fflush(file) != 0) {
        error = Why(path);
        std::fclose(file);
        return false;
    }
    // Set only once the existing entries are written and flushed, so a failed start leaves no
    // capture active. The path is kept for the message of a later write error.
    m_capture = file;
    m_capturePath = path;
    return true;
}

void TrafficLog::StopCapture() {
    if (m_capture != nullptr) {
        std::fclose(m_capture);
        // Clearing the pointer lets this be called repeatedly, as from the destructor after a
        // failed Append, without closing the file twice.
        m_capture = nullptr;
    }
}

} // namespace novu
