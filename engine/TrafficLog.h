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
// A console left logging for days keeps hundreds of thousands of entries, so
// an entry is kept small: its time stamp packed into one word, and a line of
// hexadecimal items as the bytes they stand for, turned back into text only
// when a file is written.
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

class TrafficLog {
  public:
    TrafficLog() = default;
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
        std::size_t size() const { return m_log->m_entries.size(); }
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
    // What the log holds, in bytes (entries and their payload).
    std::size_t MemoryBytes() const;

    // The whole log into path, replacing the file. On failure error says why.
    bool SaveTo(const std::string& path, std::string& error) const;

    // Opens path (replacing it), writes the log so far, then every entry as it
    // comes. Any earlier capture is closed first.
    bool StartCapture(const std::string& path, std::string& error);
    void StopCapture();
    bool Capturing() const { return m_capture != nullptr; }
    const std::string& CapturePath() const { return m_capturePath; }
    const std::string& CaptureError() const { return m_captureError; }

  private:
    // One entry: where its payload sits in m_payload and what it is.
    struct Stored {
        uint64_t stamp = 0;
        uint64_t offset = 0;
        uint32_t length = 0;
        Rgb colour;
        // The payload is the bytes of hexadecimal items, not the text itself.
        bool hexBytes = false;
        bool hexView = false;
    };
    std::string LineOf(const Stored& entry) const;
    bool WriteLine(std::FILE* file, const Stored& entry) const;

    std::vector<Stored> m_entries;
    std::string m_payload;
    std::FILE* m_capture = nullptr;
    std::string m_capturePath;
    std::string m_captureError;
};

} // namespace novu
