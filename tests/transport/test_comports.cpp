// COM names and the port probe, with ports mapped to pseudo-terminals and to
// paths that are no serial device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "test_serial_helpers.h"
#include "transport/ComPorts.h"

namespace novu {
namespace {

// Checks how a COM number or port name becomes a device path, and how a path is recognised as a
// terminal. The port entries live in a memory store, slave ends of pseudo-terminals play the ports
// that are present, and a regular file plays a path that exists but is no terminal. The probe
// fixture first points all names at missing paths, and each test then overrides the few it needs.
struct PathCase {
    int n;
    const char* mapped; // nullptr: no entry
    const char* expected;
};

// GoogleTest finds this by the argument's type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << "COM" << c.n << (c.mapped ? " mapped" : "");
}

class ComDevicePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(ComDevicePathTest, MappingOrOnBoardUart) {
    const PathCase& c = GetParam();
    test::MemoryStore store;
    if (c.mapped) {
        store.SetText("Ports", "COM" + std::to_string(c.n), c.mapped);
    }
    // A lookup that is off by one would find this entry: with n = 1 and no mapping, COM2 is set
    // here and COM1 must still give /dev/ttyS0.
    store.SetText("Ports", "COM" + std::to_string(c.n + 1), "/dev/ttyUSB7"); // a neighbour
    EXPECT_EQ(ComDevicePath(store, c.n), c.expected);
}

// COM names count from 1 and the UART devices from 0, so COM10 without an entry becomes
// /dev/ttyS9. COM0 has no device and gives an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComDevicePathTest,
    ::testing::Values(PathCase{1, nullptr, "/dev/ttyS0"}, PathCase{10, nullptr, "/dev/ttyS9"},
                      PathCase{30, nullptr, "/dev/ttyS29"},
                      PathCase{3, "/dev/ttyUSB0", "/dev/ttyUSB0"},
                      PathCase{12, "/dev/serial/by-id/x", "/dev/serial/by-id/x"},
                      PathCase{0, nullptr, ""}));

TEST(ResolvePortNameTest, ComNamesAreMappedOtherNamesKept) {
    test::MemoryStore store;
    store.SetText("Ports", "COM3", "/dev/pts/9");
    EXPECT_EQ(ResolvePortName(&store, "COM3"), "/dev/pts/9");
    EXPECT_EQ(ResolvePortName(&store, "COM10"), "/dev/ttyS9");
    // A null store is allowed and means that there are no mappings.
    EXPECT_EQ(ResolvePortName(nullptr, "COM1"), "/dev/ttyS0");
    EXPECT_EQ(ResolvePortName(&store, "/dev/ttyACM0"), "/dev/ttyACM0");
    // Only digits may follow COM. This name is kept whole although COM3 has an entry.
    EXPECT_EQ(ResolvePortName(&store, "COM3x"), "COM3x");
}

class ComProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_ptyA.Ok());
        ASSERT_TRUE(m_ptyB.Ok());
        ASSERT_GE(mkstemp(m_regularFile), 0);
        // Every name is mapped, so that the machine's own UARTs play no part.
        for (int n = 1; n <= MaxComPorts; ++n) {
            m_store.SetText("Ports", "COM" + std::to_string(n),
                            "/nonexistent/novu-tty" + std::to_string(n));
        }
    }
    void TearDown() override { unlink(m_regularFile); }

    test::PtyPair m_ptyA, m_ptyB;
    test::MemoryStore m_store;
    // A writable array, because mkstemp puts the final name in place of the X characters.
    char m_regularFile[32] = "/tmp/novu-comprobe-XXXXXX";
};

TEST_F(ComProbeTest, FindsTerminalsInProbeOrder) {
    m_store.SetText("Ports", "COM7", m_ptyB.SlavePath());
    m_store.SetText("Ports", "COM3", m_ptyA.SlavePath());
    m_store.SetText("Ports", "COM5", m_regularFile);
    // The same terminal as COM3: the probe reports names and does not drop a second name for one
    // device.
    m_store.SetText("Ports", "COM30", m_ptyA.SlavePath());
    // The order is by number, neither the order of the entries above nor that of text, which would
    // put COM30 before COM7. COM5 is left out as a regular file.
    EXPECT_EQ(ProbeComPorts(m_store), (std::vector<std::string>{"COM3", "COM7", "COM30"}));
}

TEST_F(ComProbeTest, NothingPresentGivesAnEmptyList) {
    m_store.SetText("Ports", "COM1", m_regularFile);
    EXPECT_TRUE(ProbeComPorts(m_store).empty());
}

TEST_F(ComProbeTest, ProbeClosesWhatItOpened) {
    // One path is accepted and one rejected, so a descriptor left open in either case would change
    // the count.
    m_store.SetText("Ports", "COM2", m_ptyA.SlavePath());
    m_store.SetText("Ports", "COM9", m_regularFile);
    const int before = test::OpenDescriptorCount();
    ASSERT_EQ(ProbeComPorts(m_store).size(), 1u);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST(SerialDeviceExistsTest, OnlyTerminalsCount) {
    test::PtyPair pty;
    ASSERT_TRUE(pty.Ok());
    EXPECT_TRUE(SerialDeviceExists(pty.SlavePath()));
    EXPECT_FALSE(SerialDeviceExists("/dev/null")); // opens, but is no terminal
    EXPECT_FALSE(SerialDeviceExists("/nonexistent/tty"));
    EXPECT_FALSE(SerialDeviceExists(""));
}

} // namespace
} // namespace novu
