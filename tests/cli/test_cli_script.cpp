// The lines of a script and the walls of a wall file, as novu-cli turns them
// into runs: what a line may hold, which walls a --wall list names, and how
// the monitor's input comes in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CliBench.h"
#include "tools/cli/CliScript.h"
#include "tools/cli/CliWalls.h"

using namespace novu;
using namespace novu::cli;
using novu::cli::test::Words;

namespace {

// The field says is searched for in the error text. An empty piece is found in any string, so the
// rows that are not refused check only the kind.
struct LineCase {
    const char* text;
    ScriptLine::Kind kind;
    const char* says; // a piece of the refusal
};

TEST(CliScript, WhatALineMayHold) {
    Request outer;
    outer.json = true;
    RunSettings settings;
    settings.columns = 2;
    settings.rows = 2;
    using K = ScriptLine::Kind;
    for (const LineCase& c : {
             LineCase{"   ", K::Blank, ""},
             LineCase{"# --unit 1 power on", K::Blank, ""},
             LineCase{"sleep 1.5", K::Sleep, ""},
             LineCase{"sleep soon", K::Refused, "'sleep' takes SECONDS"},
             LineCase{"sleep -1", K::Refused, "'sleep' takes SECONDS"},
             LineCase{"--unit 3 power on", K::Command, ""},
             LineCase{"--unit 5 power on", K::Refused, "unit 5 is not on a wall of 2x2"},
             LineCase{"--lan 127.0.0.1 info", K::Refused, "names no link or wall"},
             LineCase{"--wall a info", K::Refused, "names no link or wall"},
             LineCase{"monitor", K::Refused, "does not run inside a script"},
             LineCase{"script other.txt", K::Refused, "does not run inside a script"},
             LineCase{"--help", K::Refused, "do not run in a script"},
             LineCase{"power sideways", K::Refused, "'power' takes on|off"},
             // An empty first word is a word all the same, not a comment.
             LineCase{"\"\" power on", K::Refused, ""},
             LineCase{"\"\"", K::Refused, ""},
             LineCase{"\"#\" power on", K::Blank, ""},
         }) {
        const ScriptLine line = ReadScriptLine(c.text, outer, settings);
        EXPECT_EQ(line.kind, c.kind) << c.text;
        EXPECT_NE(line.error.find(c.says), std::string::npos) << c.text << ": " << line.error;
    }
    const ScriptLine sleep = ReadScriptLine("sleep 1.5", outer, settings);
    EXPECT_EQ(sleep.sleepMs, 1500);
    const ScriptLine own = ReadScriptLine("--size 3x1 --retries 4 --unit 3 info", outer, settings);
    ASSERT_EQ(own.kind, K::Command) << own.error;
    EXPECT_TRUE(own.request.json); // the script's --json holds for its lines
    EXPECT_EQ(own.settings.columns, 3);
    EXPECT_EQ(own.settings.retries, 4);
    EXPECT_EQ(LineWords("--unit 1 \"a b\"  c"),
              (std::vector<std::string>{"--unit", "1", "a b", "c"}));
}

// The order of the sections matters to the tests: lobby is first in the file, hall second. Only
// lobby is reached by a host name that needs resolving.
constexpr const char* Walls = "[lobby]\nlan = wall-host:4001\nsize = 4x3\nretries = 5\n"
                              "[hall]\nserial = /dev/ttyS1\nsize = 2x2\n";

TEST(CliWalls, TheNamedWallsInTheOrderAskedFor) {
    int lookups = 0;
    // Stands in for a real name lookup and counts its calls. Failure is an empty string with the
    // reason left in error.
    const HostResolver resolve = [&](const std::string& host, std::string& error) {
        ++lookups;
        if (host == "wall-host") {
            return std::string("127.0.0.1");
        }
        error = "unknown host";
        return std::string();
    };
    // The walls are named in the reverse of the file's order, so taking them in file order would
    // fail the checks below.
    Parsed p = ParseArguments(Words("--wall hall --wall lobby --delay 60 info"));
    ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
    WallSelection s = SelectWalls(p.request, Walls, "walls.ini", resolve);
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.walls.size(), 2u);
    EXPECT_EQ(s.walls[0].name, "hall");
    EXPECT_EQ(s.walls[0].settings.portName, "/dev/ttyS1");
    EXPECT_EQ(s.walls[1].settings.host, "127.0.0.1"); // resolved once, here
    EXPECT_EQ(s.walls[1].settings.port, 4001);
    EXPECT_EQ(s.walls[1].settings.retries, 5);
    EXPECT_EQ(s.walls[1].settings.delay, 60); // the option wins over the file's default
    // hall is on a serial port and needs no lookup, so the one call is for lobby.
    EXPECT_EQ(lookups, 1);

    // With all, the walls come in the file's order instead, so lobby is first.
    p = ParseArguments(Words("--wall all info"));
    s = SelectWalls(p.request, Walls, "walls.ini", resolve);
    ASSERT_EQ(s.walls.size(), 2u);
    EXPECT_EQ(s.walls[0].name, "lobby");

    struct Refused {
        const char* args;
        const char* file;
        const char* says;
    };
    for (const Refused& r : {
             Refused{"--wall attic info", Walls,
                     "no wall 'attic' in walls.ini; its walls are lobby, hall"},
             Refused{"--wall all --wall hall info", Walls, "give it alone"},
             Refused{"--wall lobby info", "[lobby]\nlan = nowhere\nsize = 1x1\n",
                     "wall lobby: cannot resolve 'nowhere': unknown host"},
             Refused{"--wall lobby info", "[lobby]\nsize = 1x1\n",
                     "walls.ini:3: [lobby] needs lan"},
         }) {
        p = ParseArguments(Words(r.args));
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
        s = SelectWalls(p.request, r.file, "walls.ini", resolve);
        // A refusal returns no walls at all, so a caller cannot go on with part of the list.
        EXPECT_TRUE(s.walls.empty()) << r.args;
        EXPECT_NE(s.error.find(r.says), std::string::npos) << s.error;
    }
    // These conflicts show in the command line alone, so the parser already refuses them and no
    // wall file is needed. Naming all beside another wall is different: it passes the parser and
    // is refused by SelectWalls above.
    for (const char* args : {"--wall a --wall a info", "--wall a --lan 127.0.0.1 info",
                             "--wall a --size 2x2 info", "--wall a monitor"}) {
        EXPECT_EQ(ParseArguments(Words(args)).outcome, ParseOutcome::Error) << args;
    }
}

TEST(CliWalls, ReadTimingFromTheFileAndTheOptions) {
    const std::string file = "[lobby]\nlan = 127.0.0.1\nsize = 1x1\ngap = 40\n"
                             "[hall]\nlan = 127.0.0.1\nsize = 1x1\ntiming = nominal\n";
    const HostResolver resolve = [](const std::string& host, std::string&) { return host; };
    struct Case {
        const char* args;
        ReadPacing lobby, hall;
    };
    for (const Case& c : {
             Case{"--wall all status", {true, 40}, {false, DefaultReadGapMs}},
             Case{"--wall all --gap 10 status", {true, 10}, {false, 10}}, // the option wins
             Case{"--wall all --nominal-timing status", {false, 40}, {false, DefaultReadGapMs}},
         }) {
        const Parsed p = ParseArguments(Words(c.args));
        ASSERT_EQ(p.outcome, ParseOutcome::Run) << p.text;
        const WallSelection s = SelectWalls(p.request, file, "walls.ini", resolve);
        ASSERT_EQ(s.walls.size(), 2u) << s.error;
        EXPECT_EQ(s.walls[0].settings.pacing, c.lobby) << c.args;
        EXPECT_EQ(s.walls[1].settings.pacing, c.hall) << c.args;
    }
}

// Waits until fd has something to read (or its end); only a fault waits long.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 10000) == 1;
}

// The monitor's input on a pipe that a script fills at its own pace: a read
// that finds nothing yet keeps the input open, lines come whole however the
// writes cut them, and the pipe's end ends the input, its last line with it,
// although the read before saw EAGAIN and the end's read leaves errno so.
TEST(CliInput, APipeFilledSlowlyGivesWholeLinesThenItsEnd) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    InputLines input;
    EXPECT_TRUE(input.Read(fds[0])); // nothing written yet
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_TRUE(input.Lines().empty());
    for (const char* piece : {"power on --unit 1\nsta", "tus --", "all\n", "power off"}) {
        ASSERT_EQ(write(fds[1], piece, std::strlen(piece)), ssize_t(std::strlen(piece)));
        ASSERT_TRUE(Readable(fds[0]));
        EXPECT_TRUE(input.Read(fds[0])) << piece;
    }
    EXPECT_EQ(input.Lines(), (std::deque<std::string>{"power on --unit 1", "status --all"}));
    // The writer pauses, as the link's socket reads in the program also leave errno EAGAIN.
    EXPECT_TRUE(input.Read(fds[0]));
    EXPECT_FALSE(input.Ended());
    close(fds[1]);
    ASSERT_TRUE(Readable(fds[0]));
    EXPECT_FALSE(input.Read(fds[0]));
    EXPECT_TRUE(input.Ended());
    EXPECT_EQ(input.Lines(),
              (std::deque<std::string>{"power on --unit 1", "status --all", "power off"}));
    close(fds[0]);
}

// A read that fails for another reason than "nothing yet" ends the input
// too: the monitor must not watch a descriptor it cannot read.
TEST(CliInput, AReadErrorEndsTheInput) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    InputLines input;
    EXPECT_FALSE(input.Read(fds[1])); // the write end: EBADF
    EXPECT_TRUE(input.Ended());
    EXPECT_TRUE(input.Lines().empty());
    close(fds[0]);
    close(fds[1]);
}

} // namespace
