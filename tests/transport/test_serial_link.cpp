// The serial link against a real pseudo-terminal: the test holds the master,
// the link opens the slave through the COM mapping.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "core/ReceiveRing.h"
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

TEST_F(SerialLinkTest, FullRingDropsTheChunkAndWaitsForTheBox) {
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

    // Until the box is closed nothing more is read, though there is room now.
    const auto late = Pattern(10, 4);
    ASSERT_TRUE(m_pty.WriteAll(late));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_link.Ring().Held(), 0);

    const int before = m_notifies.load();
    m_link.AcknowledgeBuffFull();
    ASSERT_TRUE(WaitFor([&] { return m_link.Ring().Held() == 10; }));
    EXPECT_EQ(DrainAll(m_link.Ring()), late);
    EXPECT_TRUE(WaitFor([&] { return m_notifies.load() > before; }));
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

// A measurement, run by hand:
//   novu_transport_tests --gtest_also_run_disabled_tests --gtest_filter='*MeasureIdle*'
TEST_F(SerialLinkTest, DISABLED_MeasureIdleWatchThread) {
    ASSERT_TRUE(OpenCom3());
    ASSERT_TRUE(WaitFor([&] { return m_link.WatchThreadTid() != 0; }));
    const pid_t tid = m_link.WatchThreadTid();
    const long before = test::ThreadCpuTicks(tid);
    const long long beforeNs = test::ThreadRunNs(tid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long used = test::ThreadCpuTicks(tid) - before;
    const long long usedNs = test::ThreadRunNs(tid) - beforeNs;
    std::printf("idle watch thread in 10 s: %ld clock ticks (%ld per second), %lld us run time\n",
                used, sysconf(_SC_CLK_TCK), beforeNs < 0 ? -1 : usedNs / 1000);
}

} // namespace
} // namespace novu
