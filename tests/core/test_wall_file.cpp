// The wall file: the walls a site drives by name. What it accepts, and that
// every fault refuses the whole file with the line it is on.
#include <gtest/gtest.h>

#include "formats/WallFile.h"

using namespace novu;

namespace {

// Three sections cover both kinds of link, a full set of optional keys and a bare minimum. The
// text ends without a line break, so the last section must be completed by the end of the text
// too.
TEST(WallFile, WallsInTheFilesOrderWithTheirLinks) {
    const WallFile f = ParseWallFile("# site walls\n"
                                     "[lobby]\n"
                                     "lan = 127.0.0.1:4001\n"
                                     "size = 4x3   ; twelve units\n"
                                     "retries = 5\n"
                                     "delay = 60\n"
                                     "gap = 8\n"
                                     "timing = nominal\n"
                                     "\n"
                                     "[hall]\n"
                                     "serial = /dev/ttyUSB0\n"
                                     "size = 10X10\n"
                                     "[foyer]\n"
                                     "lan = localhost\n"
                                     "size = 1x1",
                                     "walls.ini");
    // Checked first because a refused file has no walls to index, and the comparison prints the
    // parser's message when it fails.
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.walls.size(), 3u);
    const WallEntry& lobby = f.walls[0];
    EXPECT_EQ(lobby.name, "lobby");
    EXPECT_EQ(lobby.link, WallEntry::Link::Lan);
    EXPECT_EQ(lobby.host, "127.0.0.1");
    EXPECT_EQ(lobby.port, 4001);
    // Both numbers in one check: 4x3 gives 4 * 10 + 3 = 43, while swapped columns and rows would
    // give 34.
    EXPECT_EQ(lobby.columns * 10 + lobby.rows, 43);
    EXPECT_EQ(lobby.retries, 5);
    EXPECT_EQ(lobby.delay, 60);
    EXPECT_EQ(lobby.gap, 8);
    EXPECT_TRUE(lobby.nominalTiming);
    EXPECT_EQ(f.walls[1].link, WallEntry::Link::Serial);
    EXPECT_EQ(f.walls[1].device, "/dev/ttyUSB0");
    // Keys left out must not pick up the values of the section before, where lobby sets retries,
    // gap and timing.
    EXPECT_FALSE(f.walls[1].retries);
    EXPECT_FALSE(f.walls[1].gap);
    EXPECT_FALSE(f.walls[1].nominalTiming);
    EXPECT_EQ(f.walls[2].host, "localhost");
    // A host without a port gets the default port.
    EXPECT_EQ(f.walls[2].port, WallFileDefaultPort);
    // The result points into f.walls, so it is valid only while f lives and its vector is
    // unchanged. An unknown name gives a null pointer, which callers have to check.
    EXPECT_EQ(FindWall(f, "hall"), &f.walls[1]);
    EXPECT_EQ(FindWall(f, "attic"), nullptr);
}

// The first wall sets each of the service keys and the second sets none, so the second also shows
// that nothing carries over from one section to the next.
TEST(WallFile, TheServicesTimerAndFramePort) {
    const WallFile f = ParseWallFile("[lobby]\n"
                                     "lan = 127.0.0.1\n"
                                     "size = 2x2\n"
                                     "power-on = 07:30, 12:00\n"
                                     "power-off = 22:00\n"
                                     "timer-mode = daily\n"
                                     "timer-changes = api\n"
                                     "frame-port = 127.0.0.9:9000\n"
                                     "frame-socket = /run/novu/lobby.sock\n"
                                     "poll = 5m\n"
                                     "frame-group = novu\n"
                                     "frame-users = everyone\n"
                                     "[hall]\n"
                                     "lan = 127.0.0.1\n"
                                     "size = 1x1\n",
                                     "walls.ini");
    ASSERT_EQ(f.error, "");
    const WallEntry& lobby = f.walls[0];
    // Times stay as text in the order of the file, and the blank after the comma is dropped.
    EXPECT_EQ(lobby.powerOn, (std::vector<std::string>{"07:30", "12:00"}));
    EXPECT_EQ(lobby.powerOff, (std::vector<std::string>{"22:00"}));
    EXPECT_TRUE(lobby.timerDaily);
    EXPECT_TRUE(lobby.timerApi);
    EXPECT_EQ(lobby.frameHost, "127.0.0.9");
    EXPECT_EQ(lobby.framePort, 9000);
    EXPECT_EQ(lobby.frameSocket, "/run/novu/lobby.sock");
    // The period is stored in seconds whatever its unit: 5m is 5 * 60 = 300.
    EXPECT_EQ(lobby.pollSeconds, 300);
    EXPECT_EQ(lobby.frameGroup, "novu");
    EXPECT_TRUE(lobby.frameEveryone);
    // Without the keys: no timer, once, and the default port on the default address.
    const WallEntry& hall = f.walls[1];
    EXPECT_TRUE(hall.powerOn.empty());
    EXPECT_FALSE(hall.timerDaily);
    EXPECT_FALSE(hall.timerApi);
    EXPECT_EQ(hall.frameHost, "");
    EXPECT_EQ(hall.framePort, WallFileDefaultPort);
    // Zero stands for no polling, the result when the key is left out.
    EXPECT_EQ(hall.pollSeconds, 0);
    EXPECT_EQ(hall.frameGroup, "");
    EXPECT_FALSE(hall.frameEveryone);
}

// The rules of every INI file: ';' comments with or without a blank before
// them, quoted values, '#' comment lines.
TEST(WallFile, CommentsAndQuotesAsInEveryIniFile) {
    const WallFile f = ParseWallFile("# site\n"
                                     "[lobby]   ; by the door\n"
                                     "lan = 127.0.0.1:9000;no blank before it\n"
                                     "size = 2x2 ; two by two\n"
                                     "frame-socket = \"/run/novu/lobby; east.sock\"\n",
                                     "walls.ini");
    ASSERT_EQ(f.error, "");
    ASSERT_EQ(f.walls.size(), 1u);
    EXPECT_EQ(f.walls[0].host, "127.0.0.1");
    EXPECT_EQ(f.walls[0].port, 9000);
    EXPECT_EQ(f.walls[0].columns, 2);
    // Inside quotes a semicolon belongs to the value, and the quotes themselves are removed.
    // Without them the path would end at lobby.
    EXPECT_EQ(f.walls[0].frameSocket, "/run/novu/lobby; east.sock");
}

// The last field is a piece of the message, not all of it, so the rest of the wording can change
// without touching the row. Where the piece begins with w.ini and a number, the reported line is
// checked as well.
struct RefusedCase {
    const char* name;
    const char* text;
    const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class WallFileRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WallFileRefused, WholeWithTheLine) {
    const WallFile f = ParseWallFile(GetParam().text, "w.ini");
    // A fault also discards the walls before it: in WallTwice the first [a] is complete, and the
    // result is still empty.
    EXPECT_TRUE(f.walls.empty());
    EXPECT_NE(f.error.find(GetParam().says), std::string::npos) << f.error;
}

INSTANTIATE_TEST_SUITE_P(
    Core, WallFileRefused,
    ::testing::Values(
        RefusedCase{"TooManyUnits", "[a]\nlan = h\nsize = 15x15\n", "w.ini:3: 'size' takes CxR"},
        RefusedCase{"NoSize", "[a]\nlan = h\n[b]\nlan = h\nsize = 1x1\n",
                    "w.ini:3: [a] needs size"},
        RefusedCase{"NoLinkAtTheEnd", "[a]\nsize = 2x2\n", "[a] needs lan = HOST[:PORT]"},
        RefusedCase{"BothLinks", "[a]\nlan = h\nserial = /dev/ttyS0\n", "w.ini:3: [a] gives both"},
        RefusedCase{"KeyTwice", "[a]\nsize = 1x1\nsize = 2x2\n", "'size' is given twice"},
        RefusedCase{"WallTwice", "[a]\nlan = h\nsize = 1x1\n[a]\n", "w.ini:4: the wall [a]"},
        RefusedCase{"UnknownKey", "[a]\nlan = h\nsize = 1x1\nretry = 3\n", "unknown key 'retry'"},
        RefusedCase{"Port", "[a]\nlan = h:0\n", "the port of 'lan' must be 1..65535"},
        RefusedCase{"Retries", "[a]\nretries = 0\n", "'retries' takes 1..100"},
        RefusedCase{"Delay", "[a]\ndelay = 20\n", "'delay' takes 40..1000, not '20'"},
        // Below the floor a bus has no time to turn around.
        RefusedCase{"GapBelowTheFloor", "[a]\ngap = 4\n", "'gap' takes 5..1000 ms, not '4'"},
        RefusedCase{"Timing", "[a]\ntiming = fast\n", "'timing' takes nominal or on-answer"},
        RefusedCase{"KeyOutside", "lan = h\n", "w.ini:1: a key before the first"},
        RefusedCase{"AllIsReserved", "[all]\n", "'all' names every wall"},
        RefusedCase{"NotAKey", "[a]\nlan h\n", "a line is KEY = VALUE"},
        RefusedCase{"OpenHeader", "[a]\nlan = h\n[b\n", "w.ini:3: a section is [NAME]"},
        RefusedCase{"HashAfterAValue", "[a]\nlan = wall-7 # east\n", "w.ini:2: 'lan' takes HOST"},
        RefusedCase{"TimerNoTime", "[a]\npower-on = 7:30\n", "w.ini:2: 'power-on' takes times"},
        RefusedCase{"TimerHour", "[a]\npower-off = 24:00\n", "not '24:00'"},
        RefusedCase{"TimerTwice", "[a]\npower-on = 07:00,07:00\n", "gives 07:00 twice"},
        RefusedCase{"TimerEleven",
                    "[a]\npower-on = 00:01,00:02,00:03,00:04,00:05,00:06,00:07,00:08,00:09,"
                    "00:10,00:11\n",
                    "takes at most 10 times"},
        RefusedCase{"TimerMode", "[a]\ntimer-mode = weekly\n", "'timer-mode' takes once or daily"},
        RefusedCase{"TimerChanges", "[a]\ntimer-changes = yes\n",
                    "'timer-changes' takes file or api"},
        // The frame port has no password: it must not be reachable from elsewhere.
        RefusedCase{"FramePortBeyondLoopback", "[a]\nframe-port = lobby-pc.example:9761\n",
                    "a loopback address"},
        RefusedCase{"FramePortNumber", "[a]\nframe-port = 127.0.0.1:70000\n", "'frame-port'"},
        RefusedCase{"FrameSocketRelative", "[a]\nframe-socket = lobby.sock\n", "an absolute path"},
        RefusedCase{"PollUnit", "[a]\npoll = 5\n", "w.ini:2: 'poll' takes off or a period"},
        RefusedCase{"PollShort", "[a]\npoll = 9s\n", "not '9s'"},
        RefusedCase{"PollLong", "[a]\npoll = 25h\n", "not '25h'"},
        RefusedCase{"FrameGroupBlank", "[a]\nframe-group = no vu\n", "'frame-group' takes"},
        RefusedCase{"FrameUsersWord", "[a]\nframe-users = all\n", "'frame-users' takes"}),
    [](const auto& info) { return info.param.name; });

} // namespace
