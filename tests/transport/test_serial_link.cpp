// The serial link against a real pseudo-terminal: the test holds the master,
// the link opens the slave through the COM mapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "protocol/FrameCodec.h"
#include "protocol/ReceiveRing.h"
#include "test_serial_helpers.h"
#include "transport/CSerialLink.h"

namespace novu {
namespace {

using test::WaitFor;

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = uint8_t(seed + i * 7);
    }
    return v;
}

std::vector<uint8_t> DrainAll(ReceiveRing& ring) {
    std::vector<uint8_t> out(ReceiveRing::Capacity);
    out.resize(ring.Drain(out.data(), out.size()));
    return out;
}

class SerialLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.Ok());
        m_store.SetText("Ports", "COM3", m_pty.SlavePath());
        m_link.SetNotify([this] { ++m_notifies; });
        m_link.SetBuffFullHandler([this](const std::string& text) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_boxes.push_back(text);
        });
    }

    bool OpenCom3() { return m_link.Open("COM3", 115200, 8, 0, 0); }

    std::size_t Boxes() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes.size();
    }

    // Feeds a burst and waits until the watch thread has handled it.
    void FeedAndWait(const std::vector<uint8_t>& bytes) {
        const int before = m_notifies.load();
        ASSERT_TRUE(m_pty.WriteAll(bytes));
        ASSERT_TRUE(WaitFor([&] { return m_notifies.load() > before; }));
    }

    test::PtyPair m_pty;
    test::MemoryStore m_store;
    CSerialLink m_link{&m_store};
    std::atomic<int> m_notifies{0};
    std::mutex m_mutex;
    std::vector<std::string> m_boxes;
};

TEST_F(SerialLinkTest, OpensTheDeviceTheComNameIsMappedTo) {
    ASSERT_TRUE(OpenCom3());
    EXPECT_TRUE(m_link.IsOpen());
    EXPECT_EQ(m_link.PortName(), m_pty.SlavePath());
    EXPECT_TRUE(WaitFor([&] { return m_link.WatchThreadTid() != 0; }));
}

struct OpenFailureCase {
    const char* name;
    std::string path; // what COM4 is mapped to; empty: the pty slave
    uint32_t baud;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialOpenFailureTest : public SerialLinkTest,
                              public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(SerialOpenFailureTest, FailsAndHoldsNothing) {
    const OpenFailureCase& c = GetParam();
    char regularFile[] = "/tmp/novu-serial-XXXXXX";
    const int fileFd = mkstemp(regularFile);
    ASSERT_GE(fileFd, 0);
    close(fileFd);
    std::string path = c.path;
    if (path == "regular") {
        path = regularFile;
    } else if (path.empty()) {
        path = m_pty.SlavePath();
    }
    m_store.SetText("Ports", "COM4", path);

    const int descriptorsBefore = test::OpenDescriptorCount();
    EXPECT_FALSE(m_link.Open("COM4", c.baud, 8, 0, 0));
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.WatchThreadTid(), 0);
    EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore);
    EXPECT_EQ(m_link.Write(reinterpret_cast<const uint8_t*>("x"), 1), 0u);
    unlink(regularFile);

    // A failed attempt leaves the link usable.
    EXPECT_TRUE(OpenCom3());
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialOpenFailureTest,
                         ::testing::Values(OpenFailureCase{"Missing", "/nonexistent/ttyNOVU",
                                                           115200},
                                           OpenFailureCase{"NotATerminal", "regular", 115200},
                                           OpenFailureCase{"UnsupportedBaud", "", 12345}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialLinkTest, ControlBytesPassUnchangedBothWays) {
    // Frame delimiters, CR/LF, XON/XOFF, the interrupt and EOF characters:
    // any line discipline left on would eat or translate one of them.
    const std::vector<uint8_t> bytes{0x02, 0x03, 0x0D, 0x0A, 0x11, 0x13, 0x04,
                                     0x1A, 0x7F, 0x00, 0xFF, 0x1C, 0x15, 0x03};
    ASSERT_TRUE(OpenCom3());

    FeedAndWait(bytes);
    EXPECT_EQ(DrainAll(m_link.Ring()), bytes);

    SerialLinkPort port(m_link);
    EXPECT_EQ(port.Write(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(m_pty.Read(bytes.size(), 2000), bytes);
}

TEST_F(SerialLinkTest, OneNotificationPerBurst) {
    ASSERT_TRUE(OpenCom3());
    FeedAndWait(Pattern(300, 1));
    // Give a second, spurious notification the time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(m_notifies.load(), 1);
    EXPECT_EQ(m_link.Ring().Held(), 300);
}

TEST_F(SerialLinkTest, FullRingDropsTheChunkAndReadsOnWithTheBoxUp) {
    ASSERT_TRUE(OpenCom3());
    FeedAndWait(Pattern(2000, 1));
    FeedAndWait(Pattern(2000, 2));
    ASSERT_EQ(m_link.Ring().Held(), 4000);
    EXPECT_EQ(Boxes(), 0u);

    // 192 bytes are free: a 1000-byte chunk is lost whole.
    ASSERT_TRUE(m_pty.WriteAll(Pattern(1000, 3)));
    ASSERT_TRUE(WaitFor([&] { return Boxes() == 1; }));
    EXPECT_EQ(m_boxes[0], "ThreadWatchComm() : Buff Full!");
    EXPECT_EQ(m_link.Ring().Held(), 4000);
    EXPECT_EQ(DrainAll(m_link.Ring()).size(), 4000u);

    // The box is still up; what comes now is read and stored all the same.
    const auto late = Pattern(10, 4);
    ASSERT_TRUE(m_pty.WriteAll(late));
    ASSERT_TRUE(WaitFor([&] { return m_link.Ring().Held() == 10; }));
    EXPECT_EQ(DrainAll(m_link.Ring()), late);

    // Another loss while the box is up is counted, not shown.
    FeedAndWait(Pattern(2100, 5));
    FeedAndWait(Pattern(2000, 6));
    // The thread tells the dispatcher, gives it time to make room (it makes
    // none here), reads, loses the chunk and ends the drain.
    const int before = m_notifies.load();
    ASSERT_TRUE(m_pty.WriteAll(Pattern(700, 7)));
    ASSERT_TRUE(WaitFor([&] { return m_notifies.load() >= before + 2; }));
    EXPECT_EQ(m_link.Ring().Held(), 4100);
    EXPECT_EQ(Boxes(), 1u);

    const CSerialLink::Overflow lost = m_link.AcknowledgeBuffFull();
    EXPECT_EQ(lost.chunks, 2);
    EXPECT_EQ(lost.bytes, 1700u);
    EXPECT_EQ(CSerialLink::OverflowText(lost), "Buff Full: 2 chunks (1700 bytes) lost");

    // Once it is closed, the next loss raises a box again.
    ASSERT_TRUE(m_pty.WriteAll(Pattern(500, 8)));
    ASSERT_TRUE(WaitFor([&] { return Boxes() == 2; }));
}

// Noise without an STX (0x02) in it, in which any 16 bytes say where they
// were: 4-byte counters in base 240, each digit offset by 0x10.
std::vector<uint8_t> Noise(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t word = uint32_t(i / 4);
        for (std::size_t digit = 3 - i % 4; digit > 0; --digit) {
            word /= 240;
        }
        v[i] = uint8_t(0x10 + word % 240);
    }
    return v;
}

// True when got is sent with whole pieces left out: its bytes appear in sent
// in the same order, in runs, each run unchanged.
bool IsSentWithPiecesLeftOut(const std::vector<uint8_t>& sent, const std::vector<uint8_t>& got,
                             std::string& why) {
    std::size_t from = 0;
    std::size_t at = 0;
    while (at < got.size()) {
        const std::size_t probe = std::min<std::size_t>(16, got.size() - at);
        const auto it =
            std::search(sent.begin() + std::ptrdiff_t(from), sent.end(),
                        got.begin() + std::ptrdiff_t(at), got.begin() + std::ptrdiff_t(at + probe));
        if (it == sent.end()) {
            why = "byte " + std::to_string(at) + " received is not in what was sent after byte " +
                  std::to_string(from);
            return false;
        }
        std::size_t pos = std::size_t(it - sent.begin());
        while (at < got.size() && pos < sent.size() && got[at] == sent[pos]) {
            ++at;
            ++pos;
        }
        from = pos;
    }
    return true;
}

TEST_F(SerialLinkTest, MegabyteOfNoiseThenAnAnswer) {
    // The dispatcher as the main window runs it: one drain of at most 4096
    // bytes per notification.
    std::mutex gotMutex;
    std::condition_variable notified;
    int notifies = 0;
    std::vector<uint8_t> got;
    std::atomic<bool> stop{false};
    m_link.SetNotify([&] {
        std::lock_guard<std::mutex> lock(gotMutex);
        ++notifies;
        notified.notify_all();
    });
    std::thread dispatcher([&] {
        int seen = 0;
        std::vector<uint8_t> batch(4096);
        while (!stop) {
            {
                std::unique_lock<std::mutex> lock(gotMutex);
                notified.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return notifies != seen || stop; });
                seen = notifies;
            }
            const std::size_t n = m_link.Ring().Drain(batch.data(), batch.size());
            std::lock_guard<std::mutex> lock(gotMutex);
            got.insert(got.end(), batch.begin(), batch.begin() + std::ptrdiff_t(n));
        }
    });
    ASSERT_TRUE(OpenCom3());

    const uint8_t data[] = {0x05, 0x00};
    std::vector<uint8_t> answer(16);
    answer.resize(BuildAnswerFrame(0xE3, data, sizeof data, answer.data()));
    std::vector<uint8_t> sent = Noise(1 << 20);
    sent.insert(sent.end(), answer.begin(), answer.end());
    std::thread writer([&] { m_pty.WriteAll(sent, stop); });

    const bool answered = WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(gotMutex);
            return got.size() >= answer.size() &&
                   std::equal(answer.begin(), answer.end(),
                              got.end() - std::ptrdiff_t(answer.size()));
        },
        10000);
    stop = true;
    writer.join();
    dispatcher.join();
    m_link.Close();

    EXPECT_TRUE(answered) << got.size() << " bytes received, " << Boxes() << " boxes";
    EXPECT_EQ(Boxes(), 1u);
    std::string why;
    EXPECT_TRUE(IsSentWithPiecesLeftOut(sent, got, why)) << why;
    // Every byte not received was counted as lost.
    const CSerialLink::Overflow lost = m_link.AcknowledgeBuffFull();
    EXPECT_GE(lost.chunks, 1);
    EXPECT_EQ(lost.bytes + got.size(), sent.size());
    RecordProperty("LostChunks", lost.chunks);
}

TEST_F(SerialLinkTest, CloseDoesNotWaitForAnOpenBox) {
    ASSERT_TRUE(OpenCom3());
    FeedAndWait(Pattern(2048, 1));
    FeedAndWait(Pattern(2048, 2));
    ASSERT_TRUE(m_pty.WriteAll(Pattern(200, 3)));
    ASSERT_TRUE(WaitFor([&] { return Boxes() == 1; }));
    // The operator never closes the box; disconnecting must still end the thread.
    m_link.Close();
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.WatchThreadTid(), 0);
}

TEST_F(SerialLinkTest, HangUpStopsWatchingWithoutSpinning) {
    ASSERT_TRUE(OpenCom3());
    ASSERT_TRUE(WaitFor([&] { return m_link.WatchThreadTid() != 0; }));
    const pid_t tid = m_link.WatchThreadTid();
    m_pty.CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return m_link.DeviceLost(); }));

    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    const int notifiesBefore = m_notifies.load();
    const long before = test::ThreadCpuTicks(tid);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = test::ThreadCpuTicks(tid) - before;
    // A thread polling a hung-up descriptor would use the whole second.
    EXPECT_LT(used, ticksPerSecond / 5);
    // Nor may it keep telling the UI thread about a line that is gone.
    EXPECT_EQ(m_notifies.load(), notifiesBefore);

    const uint8_t frame[] = {0x02, 0x42, 0x02, 0x01, 0x01, 0x03};
    EXPECT_EQ(m_link.Write(frame, sizeof frame), 0u);
    m_link.Close();
    EXPECT_EQ(m_link.WatchThreadTid(), 0);
}

TEST_F(SerialLinkTest, CloseIsHarmlessWhenNeverOpenedAndTwice) {
    m_link.Close();
    ASSERT_TRUE(OpenCom3());
    m_link.Close();
    m_link.Close();
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.WatchThreadTid(), 0);
    // The port is free again.
    EXPECT_TRUE(OpenCom3());
}

TEST_F(SerialLinkTest, WriteAfterCloseSendsNothing) {
    ASSERT_TRUE(OpenCom3());
    m_link.Close();
    const uint8_t frame[] = {0x02, 0x40, 0x02, 0x01, 0x01, 0x03};
    EXPECT_EQ(m_link.Write(frame, sizeof frame), 0u);
    SerialLinkPort port(m_link);
    EXPECT_EQ(port.Write(frame, sizeof frame), 0u);
    EXPECT_TRUE(m_pty.Read(1, 200).empty());
}

TEST_F(SerialLinkTest, SecondOpenOfTheSamePortIsRefused) {
    ASSERT_TRUE(OpenCom3());
    EXPECT_FALSE(m_link.Open("COM3", 115200, 8, 0, 0));
    EXPECT_TRUE(m_link.IsOpen());
    if (geteuid() == 0) {
        GTEST_SKIP() << "root opens an exclusive terminal all the same";
    }
    CSerialLink other(&m_store);
    EXPECT_FALSE(other.Open("COM3", 115200, 8, 0, 0));
}

// The advisory lock binds root too, names the holder, and a refused open
// leaves the holder's line as it was.
TEST_F(SerialLinkTest, ALineInUseIsRefusedWithTheHoldersPid) {
    ASSERT_TRUE(OpenCom3());
    ASSERT_TRUE(m_pty.WriteAll({0x02, 0x40}));
    CSerialLink other(&m_store);
    EXPECT_FALSE(other.Open("COM3", 115200, 8, 0, 0));
    EXPECT_EQ(other.OpenError(), EBUSY);
    EXPECT_EQ(other.LockHolder(), getpid());
    EXPECT_FALSE(other.IsOpen());
    FeedAndWait({0x03});
    uint8_t got[8];
    EXPECT_EQ(m_link.Ring().Drain(got, sizeof got), 3u); // nothing flushed by the refusal
    m_link.Close();
    EXPECT_EQ(SerialLockHolder(m_pty.SlavePath()), 0);
    EXPECT_TRUE(other.Open("COM3", 115200, 8, 0, 0));
}

} // namespace
} // namespace novu
