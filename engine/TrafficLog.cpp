/*
 * Keeps the latest traffic lines in a ring of fixed-size records and writes them out as text, on
 * request or line by line to a capture file. Append packs the stamp, reduces hex view text to its
 * bytes where that loses nothing, and has Store place the payload in one or more consecutive
 * records. A second ring, m_lines, holds the index of each line's first record; reading starts
 * there and undoes the packing. Both rings wrap at m_capacity, so positions are valid only for the
 * capacity they were stored under.
 */
#include "engine/TrafficLog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "protocol/HexDigit.h"

namespace novu {

namespace {

// Hex view items end in a blank and break the line after every eighth; on
// file one entry is one line.
std::string HexLine(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line break turns into a single blank, and into none where the item before it already
        // ended in one, so items stay one blank apart.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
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
        // The backslash is doubled so that a logged one can't be mistaken for the start of an \x
        // escape.
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || (b >= 0x7F && b < 0xA0)) {
            out += "\\x";
            AppendHexByte(out, b);
        } else if (b < 0x80) {
            out.push_back(c);
        } else {
            // Latin-1 from 0xA0 up becomes two UTF-8 bytes: 0xE9 gives 0xC3 0xA9.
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

// Lower case digits are refused, because HexItems writes upper case and the text could not be
// rebuilt as it came.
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
        // The index steps past the separator inside the test; at the end of the line there is none
        // to step past.
        if (i < line.size() && line[i++] != ' ') {
            return false;
        }
    }
    // LineOf later writes the line from the bytes alone, so they count only if they give back the
    // very same line. An empty text passes, with no bytes.
    return HexItems(bytes) == line;
}

// Fifty bits in all, the year on top and the milliseconds at the bottom. A value too wide for its
// field loses its high bits instead of spilling into the next one. UnpackStamp must use the same
// shifts and widths.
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

// Reads errno, so call it before anything else, such as fclose, can change it.
std::string Why(const std::string& path) {
    return path + ": " + std::strerror(errno);
}

} // namespace

std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView) {
    std::string text;
    text.reserve(hexView ? len * 6 : len);
    for (std::size_t i = 0; i < len; ++i) {
        if (hexView) {
            // The break goes before an item, not after it: nine bytes get one break, eight get
            // none.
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
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", s.year, s.month, s.day,
                  s.hour, s.minute, s.second, s.millisecond);
    return text;
}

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
    // An entry without text ends after its direction, with no trailing blank.
    if (!shown.empty()) {
        line += " " + shown;
    }
    return line;
}

TrafficLog::TrafficLog(std::size_t keptLines) : m_capacity(std::max(keptLines, FewestKeptLines)) {}

TrafficLog::~TrafficLog() {
    StopCapture();
}

std::size_t TrafficLog::RecordsFor(std::size_t length) {
    // Rounds up: one byte more than RecordPayload takes two records. An empty line still takes
    // one, which holds its stamp, colour and flags.
    return std::max<std::size_t>(1, (length + RecordPayload - 1) / RecordPayload);
}

const TrafficLog::Record& TrafficLog::RecordAt(std::size_t ringIndex) const {
    return m_records[ringIndex % m_capacity];
}

std::string TrafficLog::PayloadOf(std::size_t line) const {
    const std::size_t first = m_lines[(m_lineHead + line) % m_capacity];
    const Record& head = m_records[first];
    std::string payload;
    payload.reserve(head.length);
    // Only the first record knows the length; the following ones are read on, round the ring's end
    // if need be, until that many bytes are together.
    for (std::size_t r = 0; payload.size() < head.length; ++r) {
        const std::size_t take = std::min(RecordPayload, head.length - payload.size());
        payload.append(RecordAt(first + r).payload, take);
    }
    return payload;
}

TrafficEntry TrafficLog::EntryAt(std::size_t index) const {
    const Record& e = m_records[m_lines[(m_lineHead + index) % m_capacity]];
    const std::string payload = PayloadOf(index);
    // A line stored as bytes comes back as blank-separated items on one line, without the view's
    // line breaks.
    return TrafficEntry{UnpackStamp(e.stamp), e.colour,
                        (e.flags & HexBytesFlag) != 0 ? HexItems(payload) : payload,
                        (e.flags & HexViewFlag) != 0};
}

std::size_t TrafficLog::MemoryBytes() const {
    return m_records.capacity() * sizeof(Record) + m_lines.capacity() * sizeof(uint32_t);
}

std::string TrafficLog::DroppedNote() const {
    if (m_dropped == 0) {
        return {};
    }
    return "# " + std::to_string(m_dropped) +
           " earlier lines fell off the log, which keeps the last " + std::to_string(m_capacity);
}

std::string TrafficLog::LineOf(std::size_t line) const {
    const Record& e = m_records[m_lines[(m_lineHead + line) % m_capacity]];
    // Lines kept as text go through FormatEntry; for bytes the same line is built directly,
    // without making hex text only to tidy it again.
    if ((e.flags & HexBytesFlag) == 0) {
        return FormatEntry(EntryAt(line));
    }
    std::string text = FormatStamp(UnpackStamp(e.stamp)) + " " + DirectionOf(e.colour);
    if (e.length > 0) {
        // Two appends, not " " + hex: GCC 12 warns falsely (-Wrestrict) on
        // the insert at the front.
        text += ' ';
        text += HexItems(PayloadOf(line));
    }
    return text;
}

bool TrafficLog::WriteLine(std::FILE* file, std::size_t line) const {
    const std::string text = LineOf(line) + "\n";
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

bool TrafficLog::WriteAll(std::FILE* file) const {
    // The note comes first, so a reader of the file knows that the beginning is gone.
    if (const std::string note = DroppedNote(); !note.empty()) {
        const std::string text = note + "\n";
        if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            return false;
        }
    }
    for (std::size_t line = 0; line < m_lineCount; ++line) {
        if (!WriteLine(file, line)) {
            return false;
        }
    }
    return true;
}

// Needs at least one line in the log. Nothing is erased: the heads move on, and Store overwrites
// the freed places later.
void TrafficLog::DropOldest() {
    const Record& head = m_records[m_recordHead];
    const std::size_t records = RecordsFor(head.length);
    // With a capacity of 1000, a three-record line at 998 moves the head to 1.
    m_recordHead = (m_recordHead + records) % m_capacity;
    m_recordCount -= records;
    m_lineHead = (m_lineHead + 1) % m_capacity;
    --m_lineCount;
    ++m_dropped;
}

namespace {

// Grows a ring's storage by half again, never past its capacity: the ring
// costs what it holds until it is full, and not a record more after.
template <class T>
void PutAt(std::vector<T>& ring, std::size_t index, const T& value, std::size_t capacity) {
    // Places are filled in order from 0, so an index not yet stored equals the ring's size and
    // push_back puts the value exactly there.
    if (index < ring.size()) {
        ring[index] = value;
        return;
    }
    if (ring.size() == ring.capacity()) {
        // Explicit, because push_back's own growth could reserve past the capacity. From 1024
        // entries the next step is 1536, or 1200 if that is the capacity.
        ring.reserve(
            std::min(capacity, std::max<std::size_t>(1024, ring.size() + ring.size() / 2)));
    }
    ring.push_back(value);
}

} // namespace

void TrafficLog::Store(const Record& head, const std::string& payload) {
    std::size_t length = payload.size();
    std::size_t records = RecordsFor(length);
    if (records > m_capacity) {
        // A line longer than the whole ring keeps what the ring can hold.
        records = m_capacity;
        length = records * RecordPayload;
    }
    // Whole lines go, oldest first, until the new one fits. This ends because the new line needs
    // no more records than the ring has.
    while (m_recordCount + records > m_capacity) {
        DropOldest();
    }
    const std::size_t first = (m_recordHead + m_recordCount) % m_capacity;
    for (std::size_t r = 0; r < records; ++r) {
        // Continuation records carry payload alone; stamp, colour, flags and length stand in the
        // first.
        Record record = r == 0 ? head : Record{};
        if (r == 0) {
            // Set here and not by the caller, since the line may just have been cut.
            record.length = uint32_t(length);
        }
        const std::size_t from = r * RecordPayload;
        if (from < length) {
            std::memcpy(record.payload, payload.data() + from,
                        std::min(RecordPayload, length - from));
        }
        PutAt(m_records, (first + r) % m_capacity, record, m_capacity);
    }
    m_recordCount += records;
    PutAt(m_lines, (m_lineHead + m_lineCount) % m_capacity, uint32_t(first), m_capacity);
    ++m_lineCount;
}

void TrafficLog::SetKeptLines(std::size_t lines) {
    lines = std::max(lines, FewestKeptLines);
    if (lines == m_capacity) {
        return;
    }
    // The newest lines that fit the new ring, oldest first.
    std::size_t keep = 0, records = 0;
    while (keep < m_lineCount) {
        const Record& e = m_records[m_lines[(m_lineHead + m_lineCount - 1 - keep) % m_capacity]];
        // Store cuts an overlong line to the ring's size, so it is counted here at that size too.
        const std::size_t need = std::min(RecordsFor(e.length), lines);
        // Stops at the first line that does not fit, even if an older one would, so the kept lines
        // have no gap.
        if (records + need > lines) {
            break;
        }
        records += need;
        ++keep;
    }
    struct Kept {
        Record head;
        std::string payload;
    };
    // Lines are copied out before anything is reset: PayloadOf finds its records through the old
    // capacity.
    std::vector<Kept> kept;
    kept.reserve(keep);
    for (std::size_t line = m_lineCount - keep; line < m_lineCount; ++line) {
        Record head = m_records[m_lines[(m_lineHead + line) % m_capacity]];
        kept.push_back({head, PayloadOf(line)});
    }
    const uint64_t dropped = m_dropped + (m_lineCount - keep);
    m_capacity = lines;
    m_records = {};
    m_lines = {};
    m_recordHead = m_recordCount = m_lineHead = m_lineCount = 0;
    for (const Kept& k : kept) {
        Store(k.head, k.payload);
    }
    // Lines left behind count as dropped too. The loop above drops none itself, as the kept lines
    // were chosen to fit.
    m_dropped = dropped;
}

// False means that the capture failed; the line itself is in the log either way, and later calls
// go on without a capture.
bool TrafficLog::Append(const LogStamp& stamp, Rgb colour, const std::string& text, bool hexView) {
    Record head;
    head.stamp = PackStamp(stamp);
    head.colour = colour;
    std::string bytes;
    // Settings lines are words, whatever the view shows bytes as.
    const bool hexBytes = hexView && !(colour == ColourSettings) && BytesOfHexText(text, bytes);
    head.flags = uint8_t((hexBytes ? HexBytesFlag : 0) | (hexView ? HexViewFlag : 0));
    Store(head, hexBytes ? bytes : text);
    if (m_capture == nullptr) {
        return true;
    }
    // Flushed per line: a capture is for sessions that may end badly.
    if (!WriteLine(m_capture, m_lineCount - 1) || std::fflush(m_capture) != 0) {
        // The reason is taken first, as closing the file may change errno.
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
    bool ok = WriteAll(file);
    if (!ok) {
        // Kept as the reported reason even if fclose fails as well.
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
    // An earlier capture ends here, even when the new file then can't be opened.
    StopCapture();
    m_captureError.clear();
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        error = Why(path);
        return false;
    }
    // The capture begins with the lines already logged; Append adds the later ones.
    if (!WriteAll(file) || std::fflush(file) != 0) {
        error = Why(path);
        std::fclose(file);
        return false;
    }
    // Set only once that start is written, so Append never meets a capture that failed to begin.
    m_capture = file;
    m_capturePath = path;
    return true;
}

void TrafficLog::StopCapture() {
    if (m_capture != nullptr) {
        std::fclose(m_capture);
        // With the pointer cleared, another call does nothing; the destructor relies on this after
        // a capture has already ended.
        m_capture = nullptr;
    }
}

} // namespace novu
