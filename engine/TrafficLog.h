// Everything the data view has logged since it opened, kept apart from the
// view's own text so that "Clear" loses nothing: saved to a text file on
// request, and written line by line to a capture file while one is open.
//
// One line per entry:
//
//   2025-03-14 09:26:53.125 out 0x02 0x40 0x02 0x01 0x01 0x03
//
// local time to the millisecond, the direction ("out" for the engine's
// frames, "out raw" for the view's own sends, "in" for what arrived,
// "setting" for the view's settings lines) and the bytes as the view shows
// them, on one line. In character view a byte that is no printable character
// is written as \xNN and a backslash as \\.
//
// A console left logging for days would keep every line it ever saw, so the
// log keeps the latest lines only, in a ring of fixed-size records that is
// allocated as it fills and then reused: memory stops growing once the ring
// is full, and what fell off is counted and said. A line of hexadecimal
// items is kept as the bytes they stand for (a frame fits one record), its
// time stamp packed into one word; the text is rebuilt only when read.
// "Capture to file" writes every line as it comes, so nothing need be kept
// in memory to be kept at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/SessionState.h"

namespace novu {

struct LogStamp {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

struct TrafficEntry {
    LogStamp stamp;
    Rgb colour;
    std::string text; // as the engine handed it to the view
    bool hexView = true;
};

// Formats bytes for the traffic log: "0x%02X " per byte with a line break
// before every ninth, or the characters themselves.
std::string FormatTraffic(const uint8_t* data, std::size_t len, bool hexView);

// "2025-03-14 09:26:53.125"
std::string FormatStamp(const LogStamp& stamp);
// "out", "out raw", "in", "setting"; "note" for a colour of no known kind.
std::string DirectionOf(Rgb colour);
std::string FormatEntry(const TrafficEntry& entry);

// The lines the log keeps unless told otherwise, and the fewest it may keep.
constexpr std::size_t DefaultKeptLines = 100000;
constexpr std::size_t FewestKeptLines = 100;
// Payload bytes one record holds; a longer line takes one more record per
// as many bytes, and so the room of that many short lines.
constexpr std::size_t RecordPayload = 32;

class TrafficLog {
  public:
    explicit TrafficLog(std::size_t keptLines = DefaultKeptLines);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Keeps the entry and, while capturing, writes its line at once. False
    // when the capture could not be written; the capture is then closed and
    // CaptureError says why.
    bool Append(const LogStamp& stamp, Rgb colour, const std::string& text, bool hexView);

    // The entries as they were appended, each rebuilt on reading (its text
    // may differ from the one handed in, its line never does).
    class EntryList {
      public:
        class Iterator {
          public:
            TrafficEntry operator*() const { return m_log->EntryAt(m_index); }
            Iterator& operator++() {
                ++m_index;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

          private:
            friend class EntryList;
            Iterator(const TrafficLog* log, std::size_t index) : m_log(log), m_index(index) {}
            const TrafficLog* m_log;
            std::size_t m_index;
        };
        std::size_t size() const { return m_log->m_lineCount; }
        bool empty() const { return size() == 0; }
        TrafficEntry operator[](std::size_t index) const { return m_log->EntryAt(index); }
        Iterator begin() const { return Iterator(m_log, 0); }
        Iterator end() const { return Iterator(m_log, size()); }

      private:
        friend class TrafficLog;
        explicit EntryList(const TrafficLog* log) : m_log(log) {}
        const TrafficLog* m_log;
    };
    EntryList Entries() const { return EntryList(this); }
    TrafficEntry EntryAt(std::size_t index) const;
    // What the log holds, in bytes (records and the index of their lines).
    std::size_t MemoryBytes() const;

    // How many lines the log keeps at most (fewer when lines are long), and
    // how many older ones fell off to make room since it was made.
    std::size_t KeptLines() const { return m_capacity; }
    void SetKeptLines(std::size_t lines);
    uint64_t Dropped() const { return m_dropped; }
    // The note that heads a saved file when lines fell off; empty otherwise.
    std::string DroppedNote() const;

    // The lines the log keeps into path, replacing the file, headed by the
    // note of what fell off. On failure error says why.
    bool SaveTo(const std::string& path, std::string& error) const;

    // Opens path (replacing it), writes the log so far, then every entry as it
    // comes. Any earlier capture is closed first.
    bool StartCapture(const std::string& path, std::string& error);
    void StopCapture();
    bool Capturing() const { return m_capture != nullptr; }
    const std::string& CapturePath() const { return m_capturePath; }
    const std::string& CaptureError() const { return m_captureError; }

  private:
    // One record of the ring. A line's first record holds its stamp, kind and
    // length and the first RecordPayload bytes; the records after it (as many
    // as the length needs, following on round the ring) hold the rest in
    // their payload, their other fields unused.
    struct Record {
        uint64_t stamp = 0;
        uint32_t length = 0;
        Rgb colour;
        uint8_t flags = 0;
        char payload[RecordPayload] = {};
    };
    static constexpr uint8_t HexBytesFlag = 1; // the payload is the bytes of hex items
    static constexpr uint8_t HexViewFlag = 2;

    static std::size_t RecordsFor(std::size_t length);
    const Record& RecordAt(std::size_t ringIndex) const;
    std::string PayloadOf(std::size_t line) const;
    std::string LineOf(std::size_t line) const;
    bool WriteLine(std::FILE* file, std::size_t line) const;
    bool WriteAll(std::FILE* file) const;
    void DropOldest();
    void Store(const Record& head, const std::string& payload);

    std::size_t m_capacity;
    // Records, grown as the log fills up to m_capacity, then reused round.
    std::vector<Record> m_records;
    std::size_t m_recordHead = 0; // the oldest line's first record
    std::size_t m_recordCount = 0;
    // Where each kept line starts in m_records, oldest first, also a ring.
    std::vector<uint32_t> m_lines;
    std::size_t m_lineHead = 0;
    std::size_t m_lineCount = 0;
    uint64_t m_dropped = 0;
    std::FILE* m_capture = nullptr;
    std::string m_capturePath;
    std::string m_captureError;
};

} // namespace novu
