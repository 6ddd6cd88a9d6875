// The data view's log apart from its text: one line per entry with a time
// stamp, saved whole, captured line by line, nothing lost to "Clear".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/ProtocolEngine.h"
#include "engine/TrafficLog.h"

using namespace novu;

namespace {

std::string Hex(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> v(bytes);
    return FormatTraffic(v.data(), v.size(), true);
}

std::string Chars(std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> v(bytes);
    return FormatTraffic(v.data(), v.size(), false);
}

const LogStamp Stamp{2025, 3, 14, 9, 26, 53, 125};

struct EntryCase {
    const char* name;
    TrafficEntry entry;
    const char* line;
};

void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class TrafficLines : public ::testing::TestWithParam<EntryCase> {};

TEST_P(TrafficLines, OneLinePerEntry) {
    EXPECT_EQ(FormatEntry(GetParam().entry), GetParam().line);
}

// The log keeps hex items as bytes; what it writes is still the line of the
// text it was handed, whatever that text was.
TEST_P(TrafficLines, SavedAsTheLineOfTheEntry) {
    const TrafficEntry& e = GetParam().entry;
    TrafficLog log;
    log.Append(e.stamp, e.colour, e.text, e.hexView);
    // Cases run side by side: a file of their own each.
    const std::string path = ::testing::TempDir() + "line-" + GetParam().name + ".log";
    std::string error;
    ASSERT_TRUE(log.SaveTo(path, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string(GetParam().line) + "\n");
    EXPECT_EQ(FormatEntry(log.Entries()[0]), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    DataView, TrafficLines,
    ::testing::Values(
        EntryCase{"SentFrame",
                  {Stamp, ColourSent, Hex({2, 0x40, 2, 1, 1, 3}), true},
                  "2025-03-14 09:26:53.125 out 0x02 0x40 0x02 0x01 0x01 0x03"},
        // The view breaks after eight items; the file keeps the batch on one line.
        EntryCase{"ReceivedNineBytes",
                  {Stamp, ColourReceived, Hex({2, 0x40, 2, 1, 1, 0x40, 3, 0xAA, 0x55}), true},
                  "2025-03-14 09:26:53.125 in 0x02 0x40 0x02 0x01 0x01 0x40 0x03 0xAA 0x55"},
        EntryCase{
            "EmptyRawSend", {Stamp, ColourRawSent, "", true}, "2025-03-14 09:26:53.125 out raw"},
        EntryCase{"Setting",
                  {Stamp, ColourSettings, "Delay Timer = 50", true},
                  "2025-03-14 09:26:53.125 setting Delay Timer = 50"},
        EntryCase{"CharacterView",
                  {Stamp, ColourReceived, Chars({2, 'A', '\\', '\n', 0xE9, 0x85, 3}), false},
                  "2025-03-14 09:26:53.125 in \\x02A\\\\\\x0A\xC3\xA9\\x85\\x03"},
        EntryCase{"HexViewNote",
                  {Stamp, ColourReceived, "Buff Full: 3 chunks (12 bytes) lost", true},
                  "2025-03-14 09:26:53.125 in Buff Full: 3 chunks (12 bytes) lost"},
        EntryCase{"HexViewItemsNotAsTheEngineWritesThem",
                  {Stamp, ColourRawSent, "0x0a 0x1B  0x3\r\n", true},
                  "2025-03-14 09:26:53.125 out raw 0x0a 0x1B  0x3"},
        EntryCase{"PaddedStamp",
                  {{2026, 1, 2, 3, 4, 5, 6}, ColourSent, Hex({2}), true},
                  "2026-01-02 03:04:05.006 out 0x02"}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class TrafficLogFiles : public ::testing::Test {
  protected:
    std::string PathOf(const char* name) const { return ::testing::TempDir() + name; }
    LogStamp At(int ms) const { return LogStamp{2025, 3, 14, 9, 26, ms / 1000, ms % 1000}; }

    TrafficLog m_log;
    std::string m_error;
};

TEST_F(TrafficLogFiles, SaveWritesEveryEntryInOrder) {
    m_log.Append(At(10), ColourSent, Hex({2, 0x42, 2, 1, 1, 3}), true);
    m_log.Append(At(45), ColourReceived, Hex({2, 0x42, 2, 1, 1, 0x42, 3}), true);
    m_log.Append(At(1002), ColourSettings, "Retry Count = 20", true);
    const std::string path = PathOf("saved.log");
    ASSERT_TRUE(m_log.SaveTo(path, m_error)) << m_error;
    EXPECT_EQ(LinesOf(path), (std::vector<std::string>{
                                 "2025-03-14 09:26:00.010 out 0x02 0x42 0x02 0x01 0x01 0x03",
                                 "2025-03-14 09:26:00.045 in 0x02 0x42 0x02 0x01 0x01 0x42 0x03",
                                 "2025-03-14 09:26:01.002 setting Retry Count = 20"}));
}

TEST_F(TrafficLogFiles, CaptureHasTheBacklogAndEachLineAsItComes) {
    m_log.Append(At(1), ColourSent, Hex({2, 0x40, 2, 1, 1, 3}), true);
    const std::string path = PathOf("capture.log");
    ASSERT_TRUE(m_log.StartCapture(path, m_error)) << m_error;
    EXPECT_EQ(LinesOf(path).size(), 1u);
    EXPECT_TRUE(m_log.Append(At(2), ColourReceived, Hex({2, 0x40, 2, 1, 1, 0x40, 3}), true));
    // Already on disk while the capture is still open.
    EXPECT_EQ(LinesOf(path).size(), 2u);
    m_log.StopCapture();
    m_log.Append(At(3), ColourSent, Hex({2, 0x41, 2, 1, 1, 3}), true);
    EXPECT_EQ(LinesOf(path).size(), 2u);
    EXPECT_EQ(m_log.Entries().size(), 3u);
}

// Days of traffic must fit: a 20-byte frame costs about its bytes and a
// fixed record, not its text.
TEST_F(TrafficLogFiles, AnEntryOfHexItemsKeepsItsBytesOnly) {
    std::vector<uint8_t> frame(20, 0x5A);
    const std::string text = FormatTraffic(frame.data(), frame.size(), true);
    for (int i = 0; i < 10000; ++i) {
        m_log.Append(At(i), ColourReceived, text, true);
    }
    // The text alone is 100 bytes; room for growth is counted too.
    EXPECT_LT(m_log.MemoryBytes() / 10000, 96u);
}

TEST_F(TrafficLogFiles, UnwritablePlacesSayWhy) {
    const std::string missing = PathOf("no-such-folder/x.log");
    EXPECT_FALSE(m_log.SaveTo(missing, m_error));
    EXPECT_NE(m_error.find(missing), std::string::npos);
    m_error.clear();
    EXPECT_FALSE(m_log.StartCapture(missing, m_error));
    EXPECT_FALSE(m_log.Capturing());
    EXPECT_FALSE(m_error.empty());
}

TEST_F(TrafficLogFiles, CaptureThatCannotBeWrittenStopsAndSaysSo) {
    std::ifstream probe("/dev/full");
    if (!probe) {
        GTEST_SKIP() << "no /dev/full here";
    }
    ASSERT_TRUE(m_log.StartCapture("/dev/full", m_error)) << m_error;
    EXPECT_FALSE(m_log.Append(At(1), ColourSent, Hex({2, 0x40, 2, 1, 1, 3}), true));
    EXPECT_FALSE(m_log.Capturing());
    EXPECT_NE(m_log.CaptureError().find("/dev/full"), std::string::npos);
    // The entry itself is kept for a later save.
    EXPECT_EQ(m_log.Entries().size(), 1u);
}

// The log keeps the latest lines only, in a ring that wraps; what fell off
// is counted, and the capture still gets every line.
class TrafficRing : public ::testing::Test {
  protected:
    std::string PathOf(const char* name) const { return ::testing::TempDir() + name; }
    // Line n as the character view hands it in: its number, then filler to
    // length, so that long lines span records and records wrap round.
    static std::string Text(int n, std::size_t length) {
        std::string text = std::to_string(n) + ":";
        while (text.size() < length) {
            text.push_back(char('a' + n % 26));
        }
        return text;
    }
    void Append(int n, std::size_t length) {
        m_log.Append(LogStamp{2025, 3, 14, 9, 0, 0, n % 1000}, ColourReceived, Text(n, length),
                     false);
    }
    // The lines the log returns, oldest first.
    std::vector<std::string> Kept() const {
        std::vector<std::string> texts;
        for (const TrafficEntry& e : m_log.Entries()) {
            texts.push_back(e.text);
        }
        return texts;
    }

    TrafficLog m_log{FewestKeptLines};
    std::string m_error;
};

TEST_F(TrafficRing, KeepsTheNewestLinesAndCountsTheRest) {
    EXPECT_TRUE(Kept().empty()) << "a new log walks no entry";
    for (int n = 0; n < 250; ++n) {
        Append(n, 10);
    }
    const std::vector<std::string> kept = Kept();
    ASSERT_EQ(kept.size(), FewestKeptLines);
    EXPECT_EQ(kept.front(), Text(150, 10));
    EXPECT_EQ(kept.back(), Text(249, 10));
    EXPECT_EQ(m_log.Dropped(), 150u);

    const std::string path = PathOf("ring.log");
    ASSERT_TRUE(m_log.SaveTo(path, m_error)) << m_error;
    const std::vector<std::string> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), FewestKeptLines + 1);
    EXPECT_EQ(lines[0], "# 150 earlier lines fell off the log, which keeps the last 100");
    EXPECT_EQ(lines[1], "2025-03-14 09:00:00.150 in " + Text(150, 10));
}

// Lines of every length, long ones spanning records across the ring's end,
// read back exactly as they went in, the newest that fit.
TEST_F(TrafficRing, LongLinesWrapRoundIntact) {
    std::vector<std::string> appended;
    const std::size_t lengths[] = {1, 31, 32, 33, 64, 65, 200, 7};
    for (int n = 0; n < 400; ++n) {
        const std::size_t length = lengths[n % 8];
        Append(n, length);
        appended.push_back(Text(n, length));
        const std::vector<std::string> kept = Kept();
        ASSERT_FALSE(kept.empty());
        ASSERT_LE(kept.size(), appended.size());
        const std::vector<std::string> newest(appended.end() - long(kept.size()), appended.end());
        ASSERT_EQ(kept, newest) << "after line " << n;
        ASSERT_EQ(m_log.Dropped(), appended.size() - kept.size());
    }
}

TEST_F(TrafficRing, MemoryStopsGrowingOnceTheRingIsFull) {
    TrafficLog log(5000);
    const std::vector<uint8_t> frame(20, 0x5A);
    const std::string text = FormatTraffic(frame.data(), frame.size(), true);
    for (int i = 0; i < 5000; ++i) {
        log.Append(LogStamp{}, ColourReceived, text, true);
    }
    const std::size_t full = log.MemoryBytes();
    for (int i = 0; i < 50000; ++i) {
        log.Append(LogStamp{}, ColourReceived, text, true);
    }
    EXPECT_EQ(log.MemoryBytes(), full);
    EXPECT_EQ(log.Entries().size(), 5000u);
    EXPECT_EQ(log.Dropped(), 50000u);
}

TEST_F(TrafficRing, FewerKeptLinesKeepTheNewest) {
    TrafficLog log(1000);
    for (int n = 0; n < 600; ++n) {
        log.Append(LogStamp{}, ColourReceived, Text(n, 5), false);
    }
    log.SetKeptLines(200);
    EXPECT_EQ(log.KeptLines(), 200u);
    ASSERT_EQ(log.Entries().size(), 200u);
    EXPECT_EQ(log.Entries()[0].text, Text(400, 5));
    EXPECT_EQ(log.Dropped(), 400u);
    // A ring of room again keeps what it had and takes more.
    log.SetKeptLines(1000);
    log.Append(LogStamp{}, ColourReceived, Text(600, 5), false);
    EXPECT_EQ(log.Entries().size(), 201u);
    EXPECT_EQ(log.Entries()[200].text, Text(600, 5));
    log.SetKeptLines(1);
    EXPECT_EQ(log.KeptLines(), FewestKeptLines);
}

TEST_F(TrafficRing, CaptureGetsEveryLineTheRingLetsGo) {
    const std::string path = PathOf("ring-capture.log");
    ASSERT_TRUE(m_log.StartCapture(path, m_error)) << m_error;
    for (int n = 0; n < 300; ++n) {
        Append(n, 40);
    }
    m_log.StopCapture();
    const std::vector<std::string> lines = LinesOf(path);
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[0], "2025-03-14 09:00:00.000 in " + Text(0, 40));
    EXPECT_EQ(lines[299], "2025-03-14 09:00:00.299 in " + Text(299, 40));
    EXPECT_LT(m_log.Entries().size(), 300u);
}

} // namespace
